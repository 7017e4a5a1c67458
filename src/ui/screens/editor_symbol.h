#pragma once
// A bundled symbol as a pixmap for the editor's labels and buttons.
//
// Main thread.

#include <string>

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace zv {

// `name` drawn `size` logical pixels high in `color`, at the device pixel ratio `dpr`; a null
// pixmap for a name the set does not hold.
QPixmap symbolPixmap(const std::string& name, double size, QColor color, double dpr = 1);
QIcon symbolIcon(const std::string& name, double size, QColor color, double dpr = 1);

}  // namespace zv
