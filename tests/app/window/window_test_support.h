#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include "capture/x_test_driver.h"
#include "platform/xcb_support.h"
#include "support/x_server.h"

namespace zv::testing {

// The private X server of this test process; null when Xvfb could not start.
extern XvfbServer* display;
// Whether openbox was started on it for the whole program.
extern bool windowManagerStarted;

// Runs the event loop until `done` holds (a minute at most, for a loaded machine).
inline bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Where a window is on the screen now, as the X server has it (the toolkit learns a managed
// window's place from the window manager only later); empty while the window is not viewable.
inline QRect serverRect(XTestDriver& driver, const QWidget& widget)
{
    xcb_connection_t* c = driver.connection();
    const auto window = static_cast<xcb_window_t>(widget.winId());
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, driver.root(), 0, 0), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !at) return {};
    return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
}

// The take's first fragment is on disk: it has its first picture, the time origin of its
// events (the movie's header waits for that fragment).
inline bool holdsAFragment(const std::filesystem::path& movie)
{
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.find("moof") != std::string::npos;
}

}  // namespace zv::testing
