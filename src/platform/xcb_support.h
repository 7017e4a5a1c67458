#pragma once
// Small owning handles and helpers for XCB, shared by the X11 adapters.

#include <cstdlib>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include "base/error.h"

namespace zv {

inline constexpr const char* kX11Domain = "Zorvella.X11";

struct XcbConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbConnectionDeleter>;

// Replies and errors are malloc'ed by XCB.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

struct XcbDisplay {
    XcbConnectionPtr connection;
    xcb_screen_t* screen = nullptr;  // owned by the connection
};

// Connects to `display` (empty: $DISPLAY) and finds its default screen.
Result<XcbDisplay> openXcbDisplay(const std::string& display);

// Wakes a thread that waits in poll() on an X connection, for a clean stop.
class PollWaker {
public:
    PollWaker();
    ~PollWaker();
    PollWaker(const PollWaker&) = delete;
    PollWaker& operator=(const PollWaker&) = delete;
    int fd() const { return fd_; }
    void wake();
    // Clears a wake-up, so the waker can serve a later run.
    void reset();

private:
    int fd_ = -1;
};

// Waits (at most 0.2 s) until `connection` has input or the waker fires; false when woken (or
// the connection broke), true when events may be read: call xcb_poll_for_event until it is empty.
bool waitForXcbInput(xcb_connection_t* connection, const PollWaker& waker);

}  // namespace zv
