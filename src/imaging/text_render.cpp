#include "imaging/text_render.h"

#include "imaging/compositing.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zv {

namespace {

// Fonts are sized in points; on a 72-dpi device one point is one pixel, which keeps fractional
// pixel sizes exact (QFont's own pixel size is a whole number).
const QImage& dpi72Device()
{
    thread_local const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        image.setDotsPerMeterX(2835);  // 72.009 dpi, reported as 72
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    }
    return QFont::Normal;
}

void prepareFont(QFont& font, double pixelSize)
{
    font.setPointSizeF(pixelSize > 0 && std::isfinite(pixelSize) ? pixelSize : 12.0);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
}

QString withoutSpaces(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

// Family names match regardless of case, and of spaces as PostScript names drop them ("NotoSans").
QString findFamily(const QString& wanted)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (family.compare(wanted, Qt::CaseInsensitive) == 0) return family;
    const QString squeezed = withoutSpaces(wanted);
    for (const QString& family : families)
        if (withoutSpaces(family).compare(squeezed, Qt::CaseInsensitive) == 0) return family;
    return {};
}

QString findStyle(const QString& family, const QString& wanted)
{
    for (const QString& style : QFontDatabase::styles(family))
        if (style.compare(wanted, Qt::CaseInsensitive) == 0) return style;
    return {};
}

QString systemFamily()
{
    static const QString family = [] {
        for (const char* candidate : {"Noto Sans", "DejaVu Sans"}) {
            const QString found = findFamily(QString::fromLatin1(candidate));
            if (!found.isEmpty()) return found;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// The colour emoji font, when installed: emoji are drawn from it whatever the text's own font,
// since other fonts (DejaVu, symbol fonts) carry flat outline versions of some emoji that font
// fallback would otherwise pick first.
const QString& colourEmojiFamily()
{
    static const QString family = findFamily(QStringLiteral("Noto Color Emoji"));
    return family;
}

bool isEmojiBase(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) ||  // pictographs, emoticons, transport, flags, ...
           (c >= 0x2600 && c <= 0x27BF) ||    // miscellaneous symbols and dingbats
           (c >= 0x2B00 && c <= 0x2BFF) || c == 0x203C || c == 0x2049 || (c >= 0x2190 && c <= 0x21FF) ||
           (c >= 0x2300 && c <= 0x23FF) || c == 0x00A9 || c == 0x00AE || c == 0x2122 || c == 0x3030 ||
           c == 0x303D || c == 0x3297 || c == 0x3299;
}

// Characters that join or modify an emoji into one picture.
bool isEmojiJoiner(char32_t c)
{
    return c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// Whether the code point at `i` starts an emoji drawn as a picture: the pictograph planes
// always; the older symbol blocks (which also hold plain text symbols) only when a
// variation selector 16 asks for the picture.
bool startsEmoji(const std::u32string& text, size_t i)
{
    const char32_t c = text[i];
    if (c >= 0x1F000 && c <= 0x1FAFF && !(c >= 0x1F3FB && c <= 0x1F3FF)) return true;
    return isEmojiBase(c) && i + 1 < text.size() && text[i + 1] == 0xFE0F;
}

// The emoji sequences of `text` as ranges of UTF-16 positions, each set in the colour emoji
// font at the text's size.
QList<QTextLayout::FormatRange> emojiRanges(const QString& text, const QFont& font)
{
    QList<QTextLayout::FormatRange> ranges;
    if (colourEmojiFamily().isEmpty()) return ranges;
    const std::u32string points = text.toStdU32String();
    QFont emoji(colourEmojiFamily());
    emoji.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : 12.0);
    emoji.setHintingPreference(QFont::PreferNoHinting);
    QTextCharFormat format;
    format.setFont(emoji, QTextCharFormat::FontPropertiesAll);
    int utf16 = 0;
    auto width = [](char32_t c) { return c > 0xFFFF ? 2 : 1; };
    for (size_t i = 0; i < points.size();) {
        if (!startsEmoji(points, i)) {
            utf16 += width(points[i]);
            ++i;
            continue;
        }
        const int start = utf16;
        // The pictograph, its modifiers, and further pictographs joined to it by ZWJ; a pair of
        // regional indicators (a flag) counts as one.
        utf16 += width(points[i]);
        const bool regional = points[i] >= 0x1F1E6 && points[i] <= 0x1F1FF;
        ++i;
        if (regional && i < points.size() && points[i] >= 0x1F1E6 && points[i] <= 0x1F1FF) {
            utf16 += width(points[i]);
            ++i;
        }
        while (i < points.size()) {
            if (isEmojiJoiner(points[i])) {
                const bool zwj = points[i] == 0x200D;
                utf16 += width(points[i]);
                ++i;
                if (zwj && i < points.size() && (isEmojiBase(points[i]) || (points[i] >= 0x1F000 && points[i] <= 0x1FAFF))) {
                    utf16 += width(points[i]);
                    ++i;
                }
                continue;
            }
            break;
        }
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = utf16 - start;
        range.format = format;
        ranges.push_back(range);
    }
    return ranges;
}

// Line breaks of any convention become Qt's line separator, so one layout holds every line.
QString layoutText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}

void drawShadow(Image& image, const QPainterPath& path, const QPen* pen, const TextShadow& shadow)
{
    const int w = image.width(), h = image.height();
    QImage alpha(w, h, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(shadow.dx, -shadow.dy);  // canvas y points up, buffer rows down
        p.fillPath(path, Qt::black);
        if (pen) p.strokePath(path, *pen);
    }
    cv::Mat mask(h, w, CV_8UC1, alpha.bits(), static_cast<size_t>(alpha.bytesPerLine()));
    const double sigma = shadow.blurRadius / 2;
    if (sigma > 0.05 && std::isfinite(sigma)) cv::GaussianBlur(mask, mask, cv::Size(0, 0), sigma, sigma);
    Image layer(image.extent());
    const auto c = shadow.color.premultiplied8();
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = mask.ptr<uint8_t>(y);
        uint8_t* d = layer.buffer().row(y);
        for (int x = 0; x < w; ++x, d += 4)
            for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>((c[k] * m[x] + 127) / 255);
    }
    sourceOver(image, layer);
}

}  // namespace

QFont systemFont(double pixelSize, FontWeight weight)
{
    QFont font(systemFamily());
    font.setWeight(qtWeight(weight));
    prepareFont(font, pixelSize);
    return font;
}

std::optional<QFont> namedFont(const std::string& name, double pixelSize)
{
    const QString wanted = QString::fromStdString(name).trimmed();
    if (wanted.isEmpty()) return std::nullopt;
    QString family = findFamily(wanted);
    QFont font;
    if (!family.isEmpty()) {
        font = QFont(family);
    } else {
        // "Family-Style" or "Family Style": try each split point from the right.
        bool found = false;
        for (qsizetype i = wanted.size() - 1; i > 0 && !found; --i) {
            if (wanted[i] != QLatin1Char('-') && wanted[i] != QLatin1Char(' ')) continue;
            family = findFamily(wanted.left(i));
            if (family.isEmpty()) continue;
            const QString style = findStyle(family, wanted.mid(i + 1));
            if (style.isEmpty()) continue;
            font = QFontDatabase::font(family, style, 12);
            found = true;
        }
        if (!found) return std::nullopt;
    }
    prepareFont(font, pixelSize);
    return font;
}

double fontPixelSize(const QFont& font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

TextBlock::TextBlock(const std::string& text, const TextStyle& style, double maxWidth, double maxHeight)
    : style_(style), pixelSize_(fontPixelSize(style.font)),
      layout_(std::make_unique<QTextLayout>(layoutText(text), style.font, &dpi72Device()))
{
    QTextOption option;
    const bool wrap = maxWidth > 0 && std::isfinite(maxWidth);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout_->setTextOption(option);
    layout_->setFormats(emojiRanges(layout_->text(), style.font));
    layout_->setCacheEnabled(true);
    double y = 0, width = 0;
    const bool limited = maxHeight > 0 && std::isfinite(maxHeight);
    bool full = false;
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLeadingIncluded(true);
        if (wrap) line.setLineWidth(maxWidth);
        else line.setLineWidth(1e7);
        line.setPosition(QPointF(0, y));
        if (full || (limited && y + line.height() > maxHeight)) {
            full = true;  // laid out to consume the text, but neither measured nor drawn
            continue;
        }
        y += line.height();
        width = std::max(width, line.naturalTextWidth());
        ++lines_;
    }
    layout_->endLayout();
    if (text.empty()) {
        lines_ = 0;
        y = width = 0;
    }
    size_ = QSizeF(width, y);
}

TextBlock::~TextBlock() = default;

int TextBlock::lineCount() const
{
    return lines_;
}

void TextBlock::draw(Image& image, const RectF& rect) const
{
    if (image.isNull()) return;
    const QRectF box = image.toBuffer(rect);
    QPainterPath path;
    // Glyphs without an outline (colour emoji are bitmaps) are drawn as pictures after the text.
    struct BitmapRun {
        QGlyphRun run;
        QPointF offset;
    };
    std::vector<BitmapRun> bitmapRuns;
    for (int i = 0; i < lines_; ++i) {
        const QTextLine line = layout_->lineAt(i);
        const QRectF natural = line.naturalTextRect();
        const double dx = style_.centered ? box.x() + (box.width() - natural.width()) / 2 - natural.x()
                                          : box.x() - natural.x();
        const QPointF offset(dx, box.y());
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont font = run.rawFont();
            // The colour emoji font has no outlines, and asking for one spoils the glyphs the
            // painter later draws from the same font engine: its runs go straight to pictures.
            if (!colourEmojiFamily().isEmpty() && font.familyName() == colourEmojiFamily()) {
                bitmapRuns.push_back({run, offset});
                continue;
            }
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            QList<quint32> bitmapGlyphs;
            QList<QPointF> bitmapPositions;
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                QPainterPath outline = font.pathForGlyph(glyphs[g]);
                if (outline.isEmpty()) {
                    if (!font.boundingRect(glyphs[g]).isEmpty()) {
                        bitmapGlyphs.push_back(glyphs[g]);
                        bitmapPositions.push_back(positions[g]);
                    }
                    continue;
                }
                outline.translate(positions[g] + offset);
                path.addPath(outline);
            }
            if (!bitmapGlyphs.isEmpty()) {
                QGlyphRun pictures = run;
                pictures.setGlyphIndexes(bitmapGlyphs);
                pictures.setPositions(bitmapPositions);
                bitmapRuns.push_back({pictures, offset});
            }
        }
    }
    path.setFillRule(Qt::WindingFill);

    const double strokePixels = std::abs(style_.strokeWidth) / 100.0 * pixelSize_;
    const bool stroke = style_.strokeWidth != 0 && strokePixels > 0 && std::isfinite(strokePixels);
    const bool fill = !(style_.strokeWidth > 0);
    QPen pen(style_.strokeColor.toQColor(), strokePixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    if (style_.shadow) drawShadow(image, path, stroke ? &pen : nullptr, *style_.shadow);

    QImage target = image.qimage();
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill) painter.fillPath(path, style_.color.toQColor());
    if (stroke) painter.strokePath(path, pen);
    painter.setPen(style_.color.toQColor());
    for (const BitmapRun& b : bitmapRuns) painter.drawGlyphRun(b.offset, b.run);
}

Image renderText(const std::string& text, const TextStyle& style, double maxWidth, double maxHeight)
{
    TextBlock block(text, style, maxWidth, maxHeight);
    const QSizeF size = block.size();
    if (!(size.width() > 1) || !(size.height() > 1)) return {};
    const int w = static_cast<int>(std::ceil(size.width()));
    const int h = static_cast<int>(std::ceil(size.height()));
    Image image(PixelRect{0, 0, w, h});
    if (image.isNull()) return {};
    block.draw(image, RectF{0, 0, size.width(), size.height()});
    return image;
}

}  // namespace zv
