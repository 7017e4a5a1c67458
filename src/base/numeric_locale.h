#pragma once
// Numbers in the C library's own notation, whatever the desktop's locale.

namespace zv {

// Qt's application object applies the desktop's locale to the C library, so on a Portuguese
// or Spanish desktop printf writes "2,5" and strtod stops at the point of "2.35". The program's
// number texts, the numbers it reads back from its own files and the option strings FFmpeg
// parses all use the point, so every program calls this right after making its application
// object. Only numbers go back to "C": system messages keep the desktop's language.
void keepPointDecimalNumbers();

}  // namespace zv
