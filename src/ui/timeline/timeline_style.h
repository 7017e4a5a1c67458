#pragma once
// The timeline's fixed colours and sizes, and its semantic colours read from the palette at
// paint time (a theme switch is a repaint).

#include <QColor>
#include <QFont>
#include <QPalette>

namespace zv::timeline_style {

inline QColor playheadColour()
{
    return QColor(0xFF, 0xD6, 0x0A);  // "#FFD60A"
}
inline constexpr double kPlayheadLineWidth = 2;
inline constexpr double kBladeLineWidth = 1.5;
inline constexpr double kBladeBandOpacity = 0.14;
inline constexpr double kBladeBadgeSize = 12;  // the 8-point scissors with 2 points around
inline constexpr double kGroundOpacity = 0.035;
inline constexpr double kGroundRadius = 4;

inline QColor primary(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}
inline QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}
inline QColor secondary(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.55);
}
inline QColor tertiary(const QPalette& palette)
{
    return withAlpha(primary(palette), 0.3);
}
inline QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

// A system font `pixels` high (points of the layout are pixels at scale 1).
inline QFont font(double pixels, bool monospaced = false, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    if (monospaced) {
        f.setFamily("DejaVu Sans Mono");
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(static_cast<int>(pixels));
    f.setWeight(weight);
    return f;
}

}  // namespace zv::timeline_style
