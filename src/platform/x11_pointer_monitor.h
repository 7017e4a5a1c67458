#pragma once
// Global pointer monitoring on X11 through the RECORD extension: the server hands over every
// core pointer event it processes (presses, releases, motion), whichever client has the
// pointer and also during another client's grab, in the order it processed them.
//
// Each event carries the pointer's position at the moment the server took it in. A press is
// recorded where it happened even when this process reads it late, after the pointer has moved
// on (a loaded machine, a pointer driven faster than the monitor thread is scheduled).
//
// Buttons 1 (left) and 3 (right) are presses; 2 (middle) and the wheel (4 to 7) are not.
// Motion counts while no button is held or only the left one is (a drag); the server's own
// moves of the pointer (another client warping it) move the picture's pointer too, and count.
//
// Presses on this process's own windows (the recording indicator, the tray menu, the chooser)
// are no part of a take: for each press the monitor follows the windows that contain the
// press's position from the root down and drops the press when one of them carries this
// process's id (_NET_WM_PID, which Qt sets on every window it makes). A window may be gone by
// the time a late press is judged (the pill hides on its stop button's click): a press that
// this process's windows received is dropped whatever the walk finds (own_window_presses.h).
// The log is asked again after the walk: a window of ours that went while the walk ran went
// because the program read the press (and its release), so the press is in the log by then.
// A press that the program reads later still (its window went for another reason) was handed
// over already: `claimedLater` tells, and the take's event list leaves it out.
//
// Stopping disables the recording context first, so every event the server took in before
// the stop is still judged and handed over; then the thread ends.
//
// Threads: handlers run on the monitor's own thread ("capture.pointer").

#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    bool claimedLater(double t, ScreenPoint at) override;

private:
    void run();
    // Hands over the core events of one block of recorded data.
    void handle(const uint8_t* data, size_t length);
    // True when the position (root window, top-left origin) lies on a window of this process.
    bool onOwnWindow(int16_t x, int16_t y);
    ScreenPoint flipped(int16_t x, int16_t y) const;

    // A press handed to onDown, as the server had it.
    struct Handed {
        double t;
        ScreenPoint at;
        uint32_t time;
        int16_t x;
        int16_t y;
    };

    std::string display_;
    Handlers handlers_;
    XcbDisplay data_;  // the recorded data; no other requests on it while recording
    unsigned int enableSequence_ = 0;
    uint32_t context_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    std::mutex queryMutex_;
    XcbDisplay query_;  // position queries, the own-window walk and the recording's control
    PollWaker waker_;
    std::mutex handedMutex_;
    std::vector<Handed> handed_;  // one per recorded click, for the take's life
    std::thread thread_;
};

}  // namespace zv
