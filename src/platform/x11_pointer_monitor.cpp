#include "platform/x11_pointer_monitor.h"

#include <pthread.h>
#include <unistd.h>

#include <xcb/xinput.h>

#include "platform/capture_clock.h"

namespace zv {

X11PointerMonitor::~X11PointerMonitor() { stop(); }

Status X11PointerMonitor::start(Handlers handlers)
{
    if (thread_.joinable()) return fail(kX11Domain, 6, "The pointer monitor is already running");
    auto events = openXcbDisplay(display_);
    if (!events) return fail(events.error());
    auto query = openXcbDisplay(display_);
    if (!query) return fail(query.error());
    xcb_connection_t* c = events->connection.get();
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present) return fail(kX11Domain, 6, "The X server has no XInput extension");
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2) return fail(kX11Domain, 6, "The X server has no XInput 2");

    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    XcbReply<xcb_generic_error_t> err(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, events->screen->root, 1, &mask.head)));
    if (err) return fail(kX11Domain, 6, "Cannot watch the pointer");

    XcbReply<xcb_intern_atom_reply_t> pid(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr));
    pidAtom_ = pid ? pid->atom : xcb_atom_t{XCB_ATOM_NONE};
    xiOpcode_ = xi->major_opcode;
    handlers_ = std::move(handlers);
    events_ = std::move(*events);
    {
        std::lock_guard lock(queryMutex_);
        query_ = std::move(*query);
    }
    thread_ = std::thread([this] { run(); });
    return {};
}

void X11PointerMonitor::stop()
{
    if (thread_.joinable()) {
        waker_.wake();
        thread_.join();
        waker_.reset();
    }
    events_ = XcbDisplay{};
}

ScreenPoint X11PointerMonitor::location()
{
    std::lock_guard lock(queryMutex_);
    if (!query_.connection) return {};
    xcb_connection_t* c = query_.connection.get();
    XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, query_.screen->root), nullptr));
    if (!p) return {};
    // Bottom-left origin, as the tracker flips it.
    return ScreenPoint{static_cast<double>(p->root_x),
                       static_cast<double>(query_.screen->height_in_pixels) - static_cast<double>(p->root_y)};
}

bool X11PointerMonitor::overOwnWindow()
{
    if (pidAtom_ == XCB_ATOM_NONE) return false;
    xcb_connection_t* c = events_.connection.get();
    const uint32_t self = static_cast<uint32_t>(getpid());
    // Root, then a window manager's frame, then the client window and its children: a handful
    // of levels; the bound only guards against a tree that changes under the walk.
    xcb_window_t window = events_.screen->root;
    for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
        const auto pidCookie = xcb_get_property(c, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
        const auto pointerCookie = xcb_query_pointer(c, window);
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pidCookie, nullptr));
        XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, pointerCookie, nullptr));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) == self)
            return true;
        if (!pointer || !pointer->same_screen) return false;
        window = pointer->child;
    }
    return false;
}

void X11PointerMonitor::run()
{
    pthread_setname_np(pthread_self(), "capture.pointer");
    xcb_connection_t* c = events_.connection.get();
    // Buttons held, from the raw presses and releases seen since the start (bit n = button n).
    uint32_t held = 0;
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            XcbReply<xcb_generic_event_t> event(raw);
            if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
            if (ge->extension != xiOpcode_) continue;
            const double t = captureClockSeconds();
            if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
                auto* b = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event.get());
                const uint32_t button = b->detail;
                if (button < 1 || button > 3) continue;
                if (ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
                    held &= ~(1u << button);
                    continue;
                }
                held |= 1u << button;
                if ((button == 1 || button == 3) && handlers_.onDown && !overOwnWindow()) handlers_.onDown(t);
            } else if (ge->event_type == XCB_INPUT_RAW_MOTION) {
                if ((held & ~(1u << 1)) == 0 && handlers_.onMove) handlers_.onMove(t);
            }
        }
        if (!waitForXcbInput(c, waker_)) break;
    }
}

}  // namespace zv
