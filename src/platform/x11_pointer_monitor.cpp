#include "platform/x11_pointer_monitor.h"

#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include <xcb/record.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include "platform/capture_clock.h"
#include "platform/own_window_presses.h"

namespace zv {
namespace {

// The categories of recorded data (the RECORD protocol's numbers; XCB names none of them).
constexpr uint8_t kFromServer = 0;
constexpr uint8_t kStartOfData = 4;
constexpr uint8_t kEndOfData = 5;

}  // namespace

X11PointerMonitor::~X11PointerMonitor() { stop(); }

Status X11PointerMonitor::start(Handlers handlers)
{
    if (thread_.joinable()) return fail(kX11Domain, 6, "The pointer monitor is already running");
    auto data = openXcbDisplay(display_);
    if (!data) return fail(data.error());
    auto query = openXcbDisplay(display_);
    if (!query) return fail(query.error());
    xcb_connection_t* c = query->connection.get();
    const xcb_query_extension_reply_t* record = xcb_get_extension_data(c, &xcb_record_id);
    if (!record || !record->present) return fail(kX11Domain, 6, "The X server has no RECORD extension");
    XcbReply<xcb_record_query_version_reply_t> version(xcb_record_query_version_reply(
        c, xcb_record_query_version(c, XCB_RECORD_MAJOR_VERSION, XCB_RECORD_MINOR_VERSION), nullptr));
    if (!version) return fail(kX11Domain, 6, "The X server has no RECORD extension");

    // Core pointer events only: their positions are the server's own at the time of the event.
    xcb_record_range_t range{};
    range.device_events.first = XCB_BUTTON_PRESS;
    range.device_events.last = XCB_MOTION_NOTIFY;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    const xcb_record_context_t context = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> err(
        xcb_request_check(c, xcb_record_create_context_checked(c, context, 0, 1, 1, &clients, &range)));
    if (err) return fail(kX11Domain, 6, "Cannot watch the pointer");

    // The first answer to the enable says the recording runs: from then on no press is missed.
    xcb_connection_t* d = data->connection.get();
    const xcb_record_enable_context_cookie_t enable = xcb_record_enable_context(d, context);
    XcbReply<xcb_record_enable_context_reply_t> started(xcb_record_enable_context_reply(d, enable, nullptr));
    if (!started || started->category != kStartOfData) {
        xcb_record_free_context(c, context);
        xcb_flush(c);
        return fail(kX11Domain, 6, "Cannot watch the pointer");
    }

    if (const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id); xi && xi->present)
        watchOwnWindowPresses(xi->major_opcode);
    XcbReply<xcb_intern_atom_reply_t> pid(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr));
    pidAtom_ = pid ? pid->atom : xcb_atom_t{XCB_ATOM_NONE};
    context_ = context;
    enableSequence_ = enable.sequence;
    handlers_ = std::move(handlers);
    data_ = std::move(*data);
    {
        std::lock_guard lock(queryMutex_);
        query_ = std::move(*query);
    }
    thread_ = std::thread([this] { run(); });
    return {};
}

void X11PointerMonitor::stop()
{
    if (!thread_.joinable()) return;
    {
        // The server answers the disable with the rest of the recorded data and its end, which
        // ends the thread; without an answer the thread is woken instead.
        std::lock_guard lock(queryMutex_);
        xcb_connection_t* c = query_.connection.get();
        XcbReply<xcb_generic_error_t> err(xcb_request_check(c, xcb_record_disable_context_checked(c, context_)));
        if (err || xcb_connection_has_error(c)) waker_.wake();
    }
    thread_.join();
    waker_.reset();
    {
        std::lock_guard lock(queryMutex_);
        xcb_connection_t* c = query_.connection.get();
        xcb_record_free_context(c, context_);
        xcb_flush(c);
    }
    data_ = XcbDisplay{};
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

bool X11PointerMonitor::claimedLater(double t, ScreenPoint at)
{
    std::lock_guard lock(handedMutex_);
    for (const Handed& h : handed_)
        if (h.t == t && h.at == at) return ownWindowPressed(h.time, h.x, h.y);
    return false;
}

ScreenPoint X11PointerMonitor::flipped(int16_t x, int16_t y) const
{
    return ScreenPoint{static_cast<double>(x), static_cast<double>(data_.screen->height_in_pixels) - static_cast<double>(y)};
}

bool X11PointerMonitor::onOwnWindow(int16_t x, int16_t y)
{
    if (pidAtom_ == XCB_ATOM_NONE) return false;
    std::lock_guard lock(queryMutex_);
    xcb_connection_t* c = query_.connection.get();
    const xcb_window_t root = query_.screen->root;
    const uint32_t self = static_cast<uint32_t>(getpid());
    // Root, then a window manager's frame, then the client window and its children: a handful
    // of levels; the bound only guards against a tree that changes under the walk.
    xcb_window_t window = root;
    for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
        const auto pidCookie = xcb_get_property(c, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
        const auto childCookie = xcb_translate_coordinates(c, root, window, x, y);
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pidCookie, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> child(xcb_translate_coordinates_reply(c, childCookie, nullptr));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) == self)
            return true;
        if (!child || !child->same_screen) return false;
        window = child->child;
    }
    return false;
}

void X11PointerMonitor::handle(const uint8_t* data, size_t length)
{
    // Core events, 32 bytes each; presses, releases and motion share the layout of a press.
    for (size_t at = 0; at + sizeof(xcb_button_press_event_t) <= length; at += sizeof(xcb_button_press_event_t)) {
        xcb_button_press_event_t e;
        std::memcpy(&e, data + at, sizeof e);
        const double t = captureClockSeconds();
        switch (e.response_type & 0x7f) {
        case XCB_BUTTON_PRESS: {
            if ((e.detail != 1 && e.detail != 3) || !handlers_.onDown) break;
            // The log again after the walk: the walk may find a window of ours gone that the
            // program took down on this very press, read while the walk ran.
            if (ownWindowPressed(e.time, e.root_x, e.root_y) || onOwnWindow(e.root_x, e.root_y) ||
                ownWindowPressed(e.time, e.root_x, e.root_y))
                break;
            const ScreenPoint at = flipped(e.root_x, e.root_y);
            {
                std::lock_guard lock(handedMutex_);
                handed_.push_back(Handed{t, at, e.time, e.root_x, e.root_y});
            }
            handlers_.onDown(t, at);
            break;
        }
        case XCB_MOTION_NOTIFY:
            // The state holds the buttons down during the motion: a drag with the middle or the
            // right button moves nothing.
            if ((e.state & (XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) == 0 && handlers_.onMove)
                handlers_.onMove(t, flipped(e.root_x, e.root_y));
            break;
        default:
            break;
        }
    }
}

void X11PointerMonitor::run()
{
    pthread_setname_np(pthread_self(), "capture.pointer");
    xcb_connection_t* c = data_.connection.get();
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        while (xcb_poll_for_reply(c, enableSequence_, &reply, &error)) {
            XcbReply<xcb_record_enable_context_reply_t> block(static_cast<xcb_record_enable_context_reply_t*>(reply));
            XcbReply<xcb_generic_error_t> failed(error);
            if (!block || block->category == kEndOfData) return;
            if (block->category == kFromServer)
                handle(xcb_record_enable_context_data(block.get()),
                       static_cast<size_t>(xcb_record_enable_context_data_length(block.get())));
            reply = nullptr;
            error = nullptr;
        }
        if (!waitForXcbInput(c, waker_)) return;
    }
}

}  // namespace zv
