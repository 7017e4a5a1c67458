#pragma once
// Colour texts of the interface ("#" and six hexadecimal digits) and back.

#include <string>
#include <string_view>

#include <QColor>

namespace zv {

// The colour of a stored text; black when it holds no hexadecimal digits.
QColor colorFromHex(std::string_view text);
// "#RRGGBB" in upper case from the colour's sRGB form, each channel rounded and kept in 0...255.
std::string hexString(const QColor& color);

}  // namespace zv
