#pragma once
// Symbols of the rail and the blade badge, by their symbol names.

#include <string>

#include <QIcon>
#include <QString>

namespace zv {

// The icon of a symbol name; a null icon when there is none.
QIcon timelineSymbolIcon(const std::string& name);
// A one-character stand-in drawn where the icon set has no picture for the name.
QString timelineSymbolGlyph(const std::string& name);

}  // namespace zv
