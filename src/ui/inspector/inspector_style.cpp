/*
 * Turns the inspector's style requests into theme lookups and bundled symbol images. Each colour
 * and font is read from the theme by its role when called, so a theme switch shows up at the next
 * paint.
 */
#include "ui/inspector/inspector_style.h"

#include <QWidget>

#include "ui/kit/symbols.h"
#include "ui/kit/theme.h"

namespace zv::inspector_style {

QColor accent(const QWidget*) { return Theme::color(ColorRole::accent); }
QColor primary(const QWidget*) { return Theme::color(ColorRole::primary); }
QColor secondary(const QWidget*) { return Theme::color(ColorRole::secondary); }
QColor destructive() { return Theme::color(ColorRole::red); }

QFont calloutFont() { return Theme::font(TextStyle::callout); }
QFont captionFont() { return Theme::font(TextStyle::caption); }
QFont bodyFont() { return Theme::font(TextStyle::body); }

QFont monoDigitsFont(int pixelSize)
{
    // DejaVu Sans and Noto Sans draw their digits at one width already.
    QFont font = Theme::systemFont(pixelSize);
    // Only the families change; the pixel size set by systemFont stays.
    font.setFamilies({"DejaVu Sans", "Noto Sans"});
    return font;
}

QPixmap symbolPixmap(const std::string& name, const QColor& color, int pixelSize, qreal devicePixelRatio)
{
    const QString symbol = QString::fromStdString(name);
    // This check comes first so that an unknown name gives the null pixmap the header promises,
    // without reaching the kit's renderer.
    if (!hasSymbol(symbol)) return {};
    return zv::symbolPixmap(symbol, pixelSize, color, devicePixelRatio);
}

QIcon symbolIcon(const std::string& name, const QColor& color, int pixelSize)
{
    return zv::symbolIcon(QString::fromStdString(name), color, pixelSize);
}

}  // namespace zv::inspector_style
