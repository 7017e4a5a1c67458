#pragma once
// The bundled symbol set: simple line icons of our own drawing (resources/symbols/*.svg, compiled
// into the library), looked up by the dotted symbol names the interface and stickers use
// ("star.fill", "record.circle.fill", ...). Needs a QGuiApplication; any thread.

#include "imaging/image.h"

#include <string>
#include <vector>

namespace zv {

// Whether the set holds a symbol of that name. Names are lower-case letters, digits and dots;
// anything else names no symbol.
bool hasSymbol(const std::string& name);

// Every name in the set, sorted.
std::vector<std::string> symbolNames();

// The symbol drawn `pointSize` pixels high (its width follows the drawing's proportions) in
// `color`, placed at (0, 0); a null image for a name the set does not hold.
Image symbolImage(const std::string& name, double pointSize, const Color& color = Color::black());

}  // namespace zv
