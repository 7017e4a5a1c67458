#pragma once
// Global pointer monitoring for a take: button presses and movement anywhere on the screen,
// whichever window has them, and the pointer's current position.

#include <functional>

#include "base/error.h"

namespace zv {

// A position on the screen in points, origin at the BOTTOM left of the root window, y growing
// upwards (so that a tracker flips it once with the height it is given).
struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

class PointerMonitor {
public:
    struct Handlers {
        // Left or right button pressed (never the middle button or the wheel), on any window
        // but this program's own: a press on the program's own windows is the user working the
        // program, not the recorded work. `at` is where the press happened.
        std::function<void(double t, ScreenPoint at)> onDown;
        // Pointer moved with no button held, or with the left button held (a drag), to `at`.
        std::function<void(double t, ScreenPoint at)> onMove;
    };

    virtual ~PointerMonitor() = default;
    // Starts watching. Handlers run on the monitor's own thread, one at a time, with `t` the
    // capture clock (capture_clock.h) at receipt. A monitor that cannot start fails; no handler
    // then runs.
    virtual Status start(Handlers handlers) = 0;
    // When it returns, no handler is running and none will run. Safe to call more than once.
    virtual void stop() = 0;
    // The pointer's position now (for events that carry none, the marker key's). Any thread.
    virtual ScreenPoint location() = 0;
    // True when the press handed to onDown as (t, at) turned out to be on one of this
    // program's own windows after all: the program read it only after the monitor had judged
    // it. A list of the take's events taken later leaves such a press out. Any thread.
    virtual bool claimedLater(double /*t*/, ScreenPoint /*at*/) { return false; }
};

}  // namespace zv
