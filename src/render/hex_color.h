#pragma once
// Readers of colour texts ("#" and six hexadecimal digits) for the renderer and the interface.
//
// Lenient by design, like the scanner the stored texts were written for: spaces and tabs around the
// text are ignored, one leading "#" is dropped, then the longest hexadecimal number at the start is
// read (an optional "0x" allowed); nothing readable gives 0 (black). The colour is the number's low
// 24 bits as RGB, so "#FFF" reads as 0x000FFF and eight digits keep their last six.

#include "imaging/image.h"

#include <QColor>
#include <cstdint>
#include <string_view>

namespace zv {

// The number read from a colour text (UINT64_MAX when it overflows 64 bits).
uint64_t hexColorNumber(std::string_view text);

// The colour for the renderer, alpha 1.
Color ciColorFromHex(std::string_view text);
// The same colour for the interface, alpha 1.
QColor nsColorFromHex(std::string_view text);

}  // namespace zv
