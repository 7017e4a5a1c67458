/*
 * Opens its own xcb connection and keysym table on the given display, then feeds the server input
 * through XTest as a user's devices would. Each event, pointer warp and painted window ends with
 * sync(), a round trip that returns only after the server has handled every earlier request, so
 * callers can check the effect at once. Button and key events go through fake(), which also pauses
 * 5 ms after each one. If the display cannot be opened, ok() is false and callers must stop,
 * because the other methods use the connection and the screen without checking them.
 */
#pragma once
// Drives a test X server like a user: XTest button presses, relative pointer moves and key
// presses, on a connection of its own.

#include <chrono>
#include <string>
#include <thread>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "platform/xcb_support.h"

namespace zv::testing {

class XTestDriver {
public:
    // On failure x_ keeps its default state with no connection, and no keysym table is allocated.
    explicit XTestDriver(const std::string& display)
    {
        auto d = openXcbDisplay(display);
        if (d) x_ = std::move(*d);
        if (x_.connection) symbols_ = xcb_key_symbols_alloc(x_.connection.get());
    }
    ~XTestDriver()
    {
        if (symbols_) xcb_key_symbols_free(symbols_);
    }
    bool ok() const { return x_.connection != nullptr; }
    xcb_connection_t* connection() const { return x_.connection.get(); }
    xcb_window_t root() const { return x_.screen->root; }

    void button(int n, bool press) { fake(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(n)); }
    void click(int n)
    {
        button(n, true);
        button(n, false);
    }
    // Device motion, relative to where the pointer is.
    void moveBy(int dx, int dy)
    {
        // Detail 1 asks XTest for relative motion; dx and dy are narrowed to 16 bits.
        xcb_test_fake_input(c(), XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, static_cast<int16_t>(dx),
                            static_cast<int16_t>(dy), 0);
        sync();
    }
    void warpTo(int x, int y)
    {
        // With no source window and the root as destination, x and y are absolute root
        // coordinates.
        xcb_warp_pointer(c(), XCB_NONE, root(), 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
        sync();
    }
    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        // Takes the first keycode mapped to the keysym. A keysym with no keycode yields
        // XCB_NO_SYMBOL, and key() then sends nothing.
        XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols_, keysym));
        return codes ? codes.get()[0] : XCB_NO_SYMBOL;
    }
    void key(xcb_keysym_t keysym, bool press)
    {
        const xcb_keycode_t code = keycode(keysym);
        if (code != XCB_NO_SYMBOL) fake(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code);
    }
    void tap(xcb_keysym_t keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    // The pointer's position on the root window (top-left origin).
    std::pair<int, int> pointer()
    {
        XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c(), xcb_query_pointer(c(), root()), nullptr));
        // Returns -1,-1 when the query gets no reply.
        return p ? std::pair<int, int>{p->root_x, p->root_y} : std::pair<int, int>{-1, -1};
    }
    void sync()
    {
        // The reply is discarded; waiting for it is what guarantees that the earlier requests have
        // been handled.
        XcbReply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr));
    }
    // A mapped window of one solid colour (0xRRGGBB), top-level, no window manager needed.
    xcb_window_t paintWindow(int x, int y, int w, int h, uint32_t rgb)
    {
        const xcb_window_t win = xcb_generate_id(c());
        // The values follow the mask's bit order: the background pixel, which is rgb used as is,
        // then override-redirect set, which keeps a window manager from moving or decorating the
        // window.
        const uint32_t values[] = {rgb, 1};
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, win, root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          x_.screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c(), win);
        // A width and height of zero clear the whole window, so it shows its background colour at
        // once.
        xcb_clear_area(c(), 0, win, 0, 0, 0, 0);
        sync();
        return win;
    }

private:
    xcb_connection_t* c() const { return x_.connection.get(); }
    void fake(uint8_t type, uint8_t detail)
    {
        xcb_test_fake_input(c(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    XcbDisplay x_;
    xcb_key_symbols_t* symbols_ = nullptr;
};

}  // namespace zv::testing
