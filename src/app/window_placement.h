#pragma once
// Where the main window sits: its normal rectangle and whether it is maximized, kept through a
// take (the window hides so that it is not in the pictures, and comes back where it was), saved
// at quit and restored at start. A saved place is only used on a screen that is there now: a
// window whose monitor is gone comes back on one that is present.
//
// Thread: main thread (widgets).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMargins>
#include <QRect>

class QWidget;

namespace zv {

struct WindowPlacement {
    // The window's content rectangle (without the window manager's frame) while neither
    // maximized nor full screen; when maximized, the rectangle it returns to.
    QRect normal;
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// "x y width height" and, when maximized, " maximized": the settings text.
std::string placementText(const WindowPlacement& placement);
// None for a text that is not one `placementText` writes, whose size is not positive, or whose
// position or size lies outside X11's coordinates (-32768...32767, sizes up to 32767).
std::optional<WindowPlacement> parsePlacement(std::string_view text);

// `normal` kept on the screens whose usable areas are `screens` (the first is the primary):
// with its frame `frame` around it, it is moved (and, when larger, shrunk) into the screen that
// holds its centre, else the one it overlaps most; a rectangle on no screen at all (its monitor
// is gone) is centred on the primary one. Unchanged when it already lies wholly on a screen, and
// also when there are no screens to go by.
QRect keepOnScreens(const QRect& normal, const QMargins& frame, const std::vector<QRect>& screens);

// Keeps the window's normal place from now on, as the X server shows it while the window is
// framed and neither maximized, full screen nor hidden, and none of those is asked for and still
// unanswered; whatever the order in which the window manager's configures and state changes
// arrive. `applyPlacement` starts keeping it too.
void keepPlacement(QWidget& window);

// The window's placement now: its kept normal place (the toolkit's geometry for a window whose
// place is not kept, or not known yet) and whether it is maximized.
WindowPlacement placementOf(const QWidget& window);
// The placement to save at quit: the window's, kept on the screens present now (with the frame
// the window manager gave it), so that no saved place lies off the screens.
WindowPlacement placementToSave(const QWidget& window);
// Puts the window at `placement`, shown or not: at the size the window will take (at least its
// minimum), kept on the screens present now with the window manager's frame around it (an
// assumed title bar until the window has been framed; a window not yet shown is checked again
// with its real frame once the window manager has framed it).
void applyPlacement(QWidget& window, const WindowPlacement& placement);

// Hides the window and returns where it was; `showWithPlacement` shows it there again. A plain
// hide and show lets the window manager choose a new place (on openbox, partly off the screen).
WindowPlacement hideKeepingPlacement(QWidget& window);
void showWithPlacement(QWidget& window, const WindowPlacement& placement);

}  // namespace zv
