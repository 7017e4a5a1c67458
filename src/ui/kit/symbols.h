#pragma once
// The interface's symbols, drawn from the SVG set in resources/symbols (compiled into the
// program by the imaging layer) and tinted.
//
// A symbol's artwork is black with white cut-outs. Monochrome drawing turns black into the tint
// and white into transparency; palette drawing (two colours) turns white into the first colour and
// black into the second, as the record symbol's white dot on a red disc needs.
//
// Thread: main thread (pixmaps).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zv {

// Whether the set holds `name` ("globe", "sun.max").
bool hasSymbol(const QString& name);

// `name` drawn `size` logical pixels square at `devicePixelRatio`, in `tint`; an unknown name
// gives a transparent pixmap. Cached by name, size, ratio and colours.
QPixmap symbolPixmap(const QString& name, int size, const QColor& tint, double devicePixelRatio = 1.0);
// Palette drawing: white parts in `first`, black parts in `second`.
QPixmap symbolPixmap(const QString& name, int size, const QColor& first, const QColor& second,
                     double devicePixelRatio);

// The symbol as an icon in `tint` (for menus and tool buttons).
QIcon symbolIcon(const QString& name, const QColor& tint, int size = 16);

}  // namespace zv
