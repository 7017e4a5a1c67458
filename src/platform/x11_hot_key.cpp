#include "platform/x11_hot_key.h"

#include <algorithm>
#include <pthread.h>

#include <xcb/xcb_keysyms.h>
// The XKB header names a field `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include "platform/capture_clock.h"

namespace zv {
namespace {

constexpr xcb_keysym_t kKeysymZ = 0x007a;
constexpr xcb_keysym_t kKeysymNumLock = 0xff7f;

// The modifier bit that Num Lock sets on this server (Mod2 on most), 0 when it has none.
uint16_t numLockMask(xcb_connection_t* c, xcb_key_symbols_t* symbols)
{
    XcbReply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols, kKeysymNumLock));
    if (!numLock) return 0;
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < perModifier; ++i)
            for (const xcb_keycode_t* k = numLock.get(); *k != XCB_NO_SYMBOL; ++k)
                if (codes[mod * perModifier + i] == *k && *k != 0) return static_cast<uint16_t>(1u << mod);
    return 0;
}

// Asks the server to send a held key's repeats as presses without releases, for this client
// only; false when it cannot.
bool enableDetectableRepeat(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present) return false;
    XcbReply<xcb_xkb_use_extension_reply_t> use(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!use || !use->supported) return false;
    constexpr uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    return flags && (flags->value & flag) != 0;
}

}  // namespace

X11HotKey::~X11HotKey() { uninstall(); }

Status X11HotKey::install(std::function<void(double t, ScreenPoint at)> onPressed)
{
    if (thread_.joinable()) return fail(kX11Domain, 7, "The hot key is already installed");
    auto x = openXcbDisplay(display_);
    if (!x) return fail(x.error());
    xcb_connection_t* c = x->connection.get();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return fail(kX11Domain, 7, "Cannot read the keyboard map");
    std::vector<xcb_keycode_t> keycodes;
    if (XcbReply<xcb_keycode_t> codes{xcb_key_symbols_get_keycode(symbols, kKeysymZ)})
        for (const xcb_keycode_t* k = codes.get(); *k != XCB_NO_SYMBOL; ++k) keycodes.push_back(*k);
    const uint16_t numLock = numLockMask(c, symbols);
    xcb_key_symbols_free(symbols);
    if (keycodes.empty()) return fail(kX11Domain, 7, "The keyboard has no Z key");

    std::vector<uint16_t> sets;
    for (uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
        const uint16_t set = static_cast<uint16_t>(XCB_MOD_MASK_1 | extra);
        if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
    }
    bool grabbed = false;
    for (xcb_keycode_t key : keycodes)
        for (uint16_t set : sets) {
            XcbReply<xcb_generic_error_t> err(xcb_request_check(
                c, xcb_grab_key_checked(c, 1, x->screen->root, set, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
            grabbed = grabbed || !err;
        }
    if (!grabbed) return fail(kX11Domain, 7, "Alt+Z is taken by another program");
    detectableRepeat_ = enableDetectableRepeat(c);
    x_ = std::move(*x);
    keycodes_ = std::move(keycodes);
    modifierSets_ = std::move(sets);
    onPressed_ = std::move(onPressed);
    thread_ = std::thread([this] { run(); });
    return {};
}

void X11HotKey::uninstall()
{
    if (thread_.joinable()) {
        waker_.wake();
        thread_.join();
        waker_.reset();
    }
    if (x_.connection) {
        xcb_connection_t* c = x_.connection.get();
        for (xcb_keycode_t key : keycodes_)
            for (uint16_t set : modifierSets_) xcb_ungrab_key(c, key, x_.screen->root, set);
        xcb_flush(c);
        XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    x_ = XcbDisplay{};
    keycodes_.clear();
    modifierSets_.clear();
}

void X11HotKey::run()
{
    pthread_setname_np(pthread_self(), "capture.hotkey");
    xcb_connection_t* c = x_.connection.get();
    auto ours = [this](xcb_keycode_t key) { return std::find(keycodes_.begin(), keycodes_.end(), key) != keycodes_.end(); };
    // The key is down: a press seen, its release not yet. The grab makes the server send this
    // client the release as well, whichever modifier went up first.
    bool down = false;
    // A release held back until the next event shows whether it was half of a repeat pair.
    XcbReply<xcb_generic_event_t> pending;
    for (;;) {
        while (xcb_generic_event_t* raw = pending ? pending.release() : xcb_poll_for_event(c)) {
            XcbReply<xcb_generic_event_t> event(raw);
            const uint8_t type = event->response_type & 0x7f;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) continue;
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.get());
            if (!ours(key->detail)) continue;
            if (type == XCB_KEY_RELEASE) {
                if (!detectableRepeat_) {
                    // Both halves of a repeat pair are sent together: the press is already here.
                    XcbReply<xcb_generic_event_t> next(xcb_poll_for_queued_event(c));
                    if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
                        auto* press = reinterpret_cast<xcb_key_press_event_t*>(next.get());
                        if (press->detail == key->detail && press->time == key->time) continue;  // a repeat
                    }
                    pending = std::move(next);
                }
                down = false;
                continue;
            }
            if (down) continue;  // the held key's auto-repeat
            down = true;
            const double t = captureClockSeconds();
            // Bottom-left origin, as the tracker flips it.
            const ScreenPoint at{static_cast<double>(key->root_x),
                                 static_cast<double>(x_.screen->height_in_pixels) - static_cast<double>(key->root_y)};
            if (onPressed_) onPressed_(t, at);
        }
        if (!waitForXcbInput(c, waker_)) break;
    }
}

}  // namespace zv
