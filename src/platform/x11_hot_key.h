#pragma once
// The marker hot key on X11: a passive grab of Alt+Z on the root window, also with Caps Lock
// and Num Lock on (X matches modifiers exactly), released at uninstall.
//
// One press of the key is one call, however long it is held: a press of the key while it is
// down is its auto-repeat. With XKB's detectable auto-repeat the server sends a held key's
// repeats as presses without releases; a server without it sends release-press pairs of one
// time stamp, and such a pair is read as a repeat too.
//
// A press carries the pointer's position at the moment the server took the key in, so a marker
// read late, after the pointer has moved on, still marks where the pointer was.
//
// Threads: presses are reported on the hot key's own thread ("capture.hotkey").

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/marker_hot_key.h"
#include "platform/xcb_support.h"

namespace zv {

class X11HotKey final : public MarkerHotKey {
public:
    explicit X11HotKey(std::string display = {}) : display_(std::move(display)) {}
    ~X11HotKey() override;

    Status install(std::function<void(double t, ScreenPoint at)> onPressed) override;
    void uninstall() override;

private:
    void run();

    std::string display_;
    std::function<void(double, ScreenPoint)> onPressed_;
    XcbDisplay x_;
    std::vector<xcb_keycode_t> keycodes_;
    std::vector<uint16_t> modifierSets_;
    bool detectableRepeat_ = false;
    PollWaker waker_;
    std::thread thread_;
};

}  // namespace zv
