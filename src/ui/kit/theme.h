#pragma once
// The interface's one theme: the window palettes of the two colour schemes extended with the
// named colours, materials and text styles the screens draw with. Painters ask it at paint time,
// so switching the state's theme repaints everything in the other scheme.
//
// The platform's translucent materials have no counterpart on X11 (no window blur is
// guaranteed), so each material is an opaque colour of its scheme.
//
// Text sizes are logical pixels (never points), so a screen lays out the same at any DPI setting.
//
// Thread: main thread.

#include <QColor>
#include <QFont>

#include "app/app_state.h"

namespace zv {

enum class ColorRole {
    windowBackground,   // the window's own background
    controlBackground,  // fields and pop-up buttons
    textBackground,     // text boxes
    separator,          // hairlines and outlines
    primary,            // text and symbols
    secondary,          // secondary text
    tertiary,           // chevrons and faint marks
    accent,
    red,
    orange,
    green,
    white,
    sidebarMaterial,    // the home screen's backdrop
    regularMaterial,    // panels
    ultraThinMaterial,  // strips over the backdrop
};

enum class TextStyle { title, title2, title3, headline, body, callout, caption, caption2 };

class Theme {
public:
    // The state whose `theme` chooses the scheme; none: dark.
    static void attach(const AppState* state);
    static ColorScheme scheme();

    static QColor color(ColorRole role);
    static QColor color(ColorRole role, ColorScheme scheme);
    // `role` at `opacity` (0…1) of its own alpha.
    static QColor color(ColorRole role, double opacity);

    // The text style's font: title 22, title-2 17, title-3 15, headline 13 semibold, body 13,
    // callout 12, captions 10 (pixels).
    static QFont font(TextStyle style);
    static int pixelSize(TextStyle style);
    // The interface font at `pixels` with `weight`.
    static QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal);
};

}  // namespace zv
