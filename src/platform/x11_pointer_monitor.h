#pragma once
// Global pointer monitoring on X11: XInput 2 raw button and motion events on the root window,
// which arrive whichever client has the pointer (also during another client's grab).
//
// Buttons 1 (left) and 3 (right) are presses; 2 (middle) and the wheel (4 to 7) are not. Raw
// motion counts while no button is held or only the left one is (a drag). Raw events carry only
// device motion: a pointer warped to an absolute position (XTest absolute moves, XWarpPointer)
// makes none.
//
// Raw events also come for presses on this process's own windows (the recording indicator, the
// tray menu, the chooser), which a take must not hold: at each press the monitor follows the
// windows under the pointer from the root down and drops the press when one of them carries
// this process's id (_NET_WM_PID, which Qt sets on every window it makes).
//
// Threads: handlers run on the monitor's own thread ("capture.pointer").

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pointer_monitor.h"
#include "platform/xcb_support.h"

namespace zv {

class X11PointerMonitor final : public PointerMonitor {
public:
    explicit X11PointerMonitor(std::string display = {}) : display_(std::move(display)) {}
    ~X11PointerMonitor() override;

    Status start(Handlers handlers) override;
    void stop() override;
    ScreenPoint location() override;

private:
    void run();
    // True when the pointer is over a window of this process.
    bool overOwnWindow();

    std::string display_;
    Handlers handlers_;
    XcbDisplay events_;
    uint8_t xiOpcode_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    std::mutex queryMutex_;
    XcbDisplay query_;  // a second connection for position queries from any thread
    PollWaker waker_;
    std::thread thread_;
};

}  // namespace zv
