#include "imaging/text_render.h"

#include "imaging/compositing.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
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
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            bool needsBitmap = false;
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                QPainterPath outline = font.pathForGlyph(glyphs[g]);
                if (outline.isEmpty()) {
                    if (!font.boundingRect(glyphs[g]).isEmpty()) needsBitmap = true;
                    continue;
                }
                outline.translate(positions[g] + offset);
                path.addPath(outline);
            }
            if (needsBitmap) bitmapRuns.push_back({run, offset});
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

Image renderText(const std::string& text, const TextStyle& style)
{
    TextBlock block(text, style, 0);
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
