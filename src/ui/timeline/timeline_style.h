#pragma once
// The timeline's fixed colours and sizes; its semantic colours and fonts come from the theme
// at paint time (a theme switch is a repaint).

#include <QColor>
#include <QFont>

#include "ui/kit/hex_color.h"
#include "ui/kit/theme.h"

namespace zv::timeline_style {

inline QColor playheadColour()
{
    return colorFromHex(std::string_view("#FFD60A"));
}
inline constexpr double kPlayheadLineWidth = 2;
inline constexpr double kBladeLineWidth = 1.5;
inline constexpr double kBladeBandOpacity = 0.14;
inline constexpr double kBladeBadgeSize = 12;  // the 8-point scissors with 2 points around
inline constexpr double kGroundOpacity = 0.035;
inline constexpr double kGroundRadius = 4;

inline QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}
inline QColor primary(double opacity = 1)
{
    return Theme::color(ColorRole::primary, opacity);
}
inline QColor secondary()
{
    return Theme::color(ColorRole::secondary);
}
inline QColor tertiary()
{
    return Theme::color(ColorRole::tertiary);
}
inline QColor accent(double opacity = 1)
{
    return Theme::color(ColorRole::accent, opacity);
}

// The interface font `pixels` high; the ruler's monospaced design uses DejaVu Sans Mono.
inline QFont font(int pixels, bool monospaced = false, QFont::Weight weight = QFont::Normal)
{
    QFont f = Theme::systemFont(pixels, weight);
    if (monospaced) {
        f.setFamily("DejaVu Sans Mono");
        f.setStyleHint(QFont::Monospace);
    }
    return f;
}

}  // namespace zv::timeline_style
