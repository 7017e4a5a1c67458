/*
 * Opens an X connection with its screen, and lets a thread waiting on that connection be woken
 * from outside: PollWaker's eventfd counter is raised by wake and drained by reset, and
 * waitForXcbInput polls it beside the connection's socket.
 */
#include "platform/xcb_support.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zv {

Result<XcbDisplay> openXcbDisplay(const std::string& display)
{
    int screenNumber = 0;
    XcbConnectionPtr connection(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        return fail(kX11Domain, 1, "Cannot open the X display " + (display.empty() ? std::string("$DISPLAY") : display));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // xcb_connect set screenNumber from the display name; stepping that many roots and finding
    // none left is reported as no screen.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem || !it.data) return fail(kX11Domain, 2, "The X display has no screen");
    XcbDisplay d;
    d.screen = it.data;
    d.connection = std::move(connection);
    return d;
}

// Non-blocking, so reset on a waker never woken returns at once instead of blocking.
PollWaker::PollWaker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PollWaker::~PollWaker()
{
    if (fd_ >= 0) close(fd_);
}

void PollWaker::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

void PollWaker::reset()
{
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(fd_, &value, sizeof value);
}

bool waitForXcbInput(xcb_connection_t* connection, const PollWaker& waker)
{
    for (;;) {
        if (xcb_connection_has_error(connection)) return false;
        pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {waker.fd(), POLLIN, 0}};
        // A failed poll (such as EINTR) loops back, so a broken connection is still noticed first.
        const int n = poll(fds, 2, 200);
        if (n < 0) continue;
        // Checked before the connection, so a wake wins even when X input is waiting too.
        if (fds[1].revents) return false;
        // Also on a time-out: events read by another request's reply wait in XCB's queue.
        return true;
    }
}

}  // namespace zv
