#pragma once
// Text laid out and drawn into images with Qt (fontconfig fonts, with Qt's per-script fallback so
// that CJK, Devanagari and Arabic text finds glyphs).
//
// Units: font sizes, widths and heights are pixels of the target image (one point is one pixel).
// Drawing rectangles are canvas coordinates (bottom-left origin); text starts at the rectangle's top.
// Needs a QGuiApplication (the font database); callable from any thread once it exists.

#include "imaging/image.h"

#include <QFont>
#include <QSizeF>
#include <memory>
#include <optional>
#include <string>

class QTextLayout;

namespace zv {

enum class FontWeight { regular, medium, semibold, bold, heavy };

// The system's sans-serif interface font at `pixelSize`.
QFont systemFont(double pixelSize, FontWeight weight = FontWeight::regular);

// The installed font named `name` at `pixelSize`: a family name ("Noto Serif"), or a family and a
// style joined by "-" or " " ("NotoSans-Bold", "Noto Sans Bold"); case and the spaces inside the
// family name do not matter. None when nothing matches.
std::optional<QFont> namedFont(const std::string& name, double pixelSize);

// The pixel size of a font made by systemFont or namedFont.
double fontPixelSize(const QFont& font);

struct TextShadow {
    Color color = Color::black();
    double blurRadius = 0;  // pixels; the shadow's Gaussian deviation is half of it
    double dx = 0;          // offset, canvas coordinates: negative dy moves the shadow down
    double dy = 0;
};

struct TextStyle {
    QFont font;
    Color color = Color::white();
    // Outline width in percent of the font size, the usual text-attribute convention: a positive
    // width strokes the glyphs without filling them, a negative one strokes and fills, 0 fills only.
    double strokeWidth = 0;
    Color strokeColor = Color::black();
    std::optional<TextShadow> shadow;
    bool centered = true;  // each line centred in the drawing rectangle; else left-aligned
};

// A piece of text laid out once: wrapped at word boundaries (inside words when one is too long) to
// `maxWidth` (≤ 0: only at line breaks), keeping only the lines that fit within `maxHeight` (≤ 0: all),
// then measured and drawn as often as needed. Empty text has no lines and measures 0 × 0.
class TextBlock {
public:
    TextBlock(const std::string& text, const TextStyle& style, double maxWidth = 0, double maxHeight = 0);
    ~TextBlock();
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Width of the widest line and the height of all lines (each line's ascent, descent and leading).
    QSizeF size() const { return size_; }
    int lineCount() const;

    // Draws the text into `image` inside `rect`: fill, outline and shadow as the style says.
    void draw(Image& image, const RectF& rect) const;

private:
    TextStyle style_;
    double pixelSize_ = 0;
    std::unique_ptr<QTextLayout> layout_;
    QSizeF size_;
    int lines_ = 0;
};

// The text drawn on its own at its natural size into an image of ceil(width) × ceil(height)
// pixels at (0, 0); null when either side is not above 1 pixel. Wrapped at `maxWidth` and cut
// after the lines that fit `maxHeight` as TextBlock does (≤ 0: no limit).
Image renderText(const std::string& text, const TextStyle& style, double maxWidth = 0, double maxHeight = 0);

}  // namespace zv
