#pragma once
// What a take can record: the monitors of the X screen, the top-level windows and the
// applications that own them, and the content a user picked in the window chooser.
//
// Units and coordinates: X11 has one pixel per point (scale 1), so every rectangle is in
// pixels of the X root window, origin at its top left, y growing downwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace zv {

struct CaptureRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const CaptureRect&) const = default;
};

struct CaptureDisplay {
    // A stable 32-bit hash of the output name (never 0), so a saved choice survives a restart
    // and a re-ordering of the monitors.
    uint32_t displayID = 0;
    std::string name;   // RandR output name ("HDMI-1", "screen")
    double width = 0;   // points
    double height = 0;
    CaptureRect frame;  // position and size on the root window
    // Pixels per point of the screen showing this display; none when no screen matches
    // (never on X11, where every monitor has scale 1).
    std::optional<double> backingScale;

    bool operator==(const CaptureDisplay&) const = default;
};

struct CaptureApplication {
    int processID = 0;
    bool operator==(const CaptureApplication&) const = default;
};

struct CaptureWindow {
    uint32_t windowID = 0;
    std::optional<int> owningProcessID;  // _NET_WM_PID; none when the window does not say
    CaptureRect frame;

    bool operator==(const CaptureWindow&) const = default;
};

// The shareable content: displays with the primary one first, then the others in RandR order;
// windows in the window manager's stacking order; applications in order of first window.
struct ShareableContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureApplication> applications;
    std::vector<CaptureWindow> windows;
    double rootWidth = 0;   // size of the X root window, points
    double rootHeight = 0;
};

enum class ContentStyle { display, window, application };

// A content choice made in the window chooser: what it shows and where. X11 cannot leave
// windows out of a grab: whatever lies in the recorded rectangle is recorded.
struct ContentFilter {
    ContentStyle style = ContentStyle::display;
    CaptureRect contentRect;     // root coordinates at the moment of the choice
    double pointPixelScale = 1;  // pixels per point of the chosen content
    // The chosen window (style window) or application (style application). When set and still
    // present when the take starts, the rectangle is taken afresh then: the window's own, or
    // the one around all of the application's windows.
    std::optional<uint32_t> windowID;
    std::optional<int> processID;

    bool operator==(const ContentFilter&) const = default;
};

// A choice of a style and a rectangle, without a window or application to follow.
inline ContentFilter pickedContent(ContentStyle style, CaptureRect rect, double pointPixelScale)
{
    ContentFilter f;
    f.style = style;
    f.contentRect = rect;
    f.pointPixelScale = pointPixelScale;
    return f;
}

// The displays, windows and applications of the running session.
// Threads: any thread; each call opens and reads the display afresh.
class ShareableContentSource {
public:
    virtual ~ShareableContentSource() = default;
    // Fails when the X display cannot be opened or read (no X server, or a Wayland session
    // without XWayland access).
    virtual Result<ShareableContent> shareableContent() = 0;
};

// A stable, non-zero 32-bit FNV-1a hash of a display's output name.
uint32_t displayIDForName(const std::string& outputName);

}  // namespace zv
