#include "ui/kit/hex_color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/hex_color.h"

namespace zv {

QColor colorFromHex(std::string_view text) { return nsColorFromHex(text); }

QColor colorFromHex(const QString& text) { return colorFromHex(std::string_view(text.toStdString())); }

namespace {

int component(float value)
{
    // NaN gives 0, like any unreadable component; the rest rounds half away from zero.
    if (!std::isfinite(value)) return value > 0 ? 255 : 0;
    const long rounded = std::lround(static_cast<double>(value) * 255.0);
    return static_cast<int>(std::clamp(rounded, 0L, 255L));
}

}  // namespace

std::string hexString(const QColor& color)
{
    // Extended RGB keeps components outside 0…1 (a wide-gamut colour converted to sRGB).
    const QColor rgb = color.isValid() ? color.toExtendedRgb() : QColor(Qt::black);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()),
                  component(rgb.blueF()));
    return text;
}

}  // namespace zv
