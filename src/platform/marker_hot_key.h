#pragma once
// The marker hot key of a take: Alt+Z anywhere on the desktop, whichever window has the focus.

#include <functional>

#include "base/error.h"
#include "platform/pointer_monitor.h"

namespace zv {

class MarkerHotKey {
public:
    virtual ~MarkerHotKey() = default;
    // Grabs the key; `onPressed` runs on the hot key's own thread with `t` the capture clock
    // (capture_clock.h) at receipt and `at` the pointer's position when the key went down, once
    // per physical press: the auto-repeat of a held key is no new press.
    virtual Status install(std::function<void(double t, ScreenPoint at)> onPressed) = 0;
    // Releases the grab; when it returns no call is running and none will follow.
    virtual void uninstall() = 0;
};

}  // namespace zv
