#include "ui/screens/editor_style.h"

#include <QPalette>
#include <QWidget>

namespace zv {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

EditorColors editorColors(const QWidget& widget)
{
    const QPalette& p = widget.palette();
    const bool dark = p.color(QPalette::Window).lightness() < 128;
    EditorColors c;
    c.primary = p.color(QPalette::WindowText);
    c.secondary = withAlpha(c.primary, 0.62);
    c.tertiary = withAlpha(c.primary, 0.35);
    c.separator = withAlpha(c.primary, dark ? 0.18 : 0.14);
    c.windowBackground = p.color(QPalette::Window);
    c.controlBackground = dark ? QColor(0x26, 0x26, 0x2A) : QColor(0xF5, 0xF5, 0xF7);
    c.material = dark ? QColor(0x32, 0x32, 0x37, 235) : QColor(0xFF, 0xFF, 0xFF, 230);
    c.accent = p.color(QPalette::Highlight);
    c.green = dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x28, 0xA7, 0x45);
    c.orange = dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    c.blue = dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    c.red = dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    return c;
}

QFont calloutFont(bool semibold)
{
    QFont font;
    font.setPixelSize(12);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

QFont captionFont(bool medium)
{
    QFont font;
    font.setPixelSize(10);
    if (medium) font.setWeight(QFont::Medium);
    return font;
}

QFont monospacedDigits(QFont font)
{
    // The bundled sans fonts draw their digits at one width already; Qt 6.4 cannot ask for
    // tabular figures, so this only keeps the font from changing them.
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

}  // namespace zv
