#pragma once
// Colour texts ("#" and six hexadecimal digits) for the interface, both ways.
//
// Pure functions; any thread.

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

namespace zv {

// Never fails: spaces and tabs around the text are ignored, one "#" is dropped, the longest
// hexadecimal number at the start is read (an optional "0x" allowed) and its low 24 bits are the
// colour; nothing readable gives black. Opacity 1.
QColor colorFromHex(std::string_view text);
QColor colorFromHex(const QString& text);

// "#RRGGBB" in upper case from the colour's sRGB components, each × 255 rounded half away from
// zero. A colour outside sRGB (extended components below 0 or above 1) is clamped to 0…255, so
// the text always holds exactly six digits.
std::string hexString(const QColor& color);

}  // namespace zv
