#include "platform/x11_content_source.h"

#include <algorithm>
#include <cstdlib>

#include <xcb/randr.h>
#include <xcb/xcb_ewmh.h>

#include "platform/xcb_support.h"

namespace zv {

uint32_t displayIDForName(const std::string& outputName)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : outputName) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash == 0 ? 1u : hash;
}

namespace {

std::string atomName(xcb_connection_t* c, xcb_atom_t atom)
{
    XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()), static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::vector<CaptureDisplay> randrMonitors(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<CaptureDisplay> displays;
    XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 5)) return displays;
    XcbReply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors) return displays;
    size_t primaryIndex = SIZE_MAX;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        CaptureDisplay d;
        d.name = atomName(c, m->name);
        d.displayID = displayIDForName(d.name);
        d.width = m->width;
        d.height = m->height;
        d.frame = CaptureRect{static_cast<double>(m->x), static_cast<double>(m->y), static_cast<double>(m->width),
                              static_cast<double>(m->height)};
        d.backingScale = 1.0;
        if (m->primary && primaryIndex == SIZE_MAX) primaryIndex = displays.size();
        displays.push_back(std::move(d));
    }
    if (primaryIndex != SIZE_MAX && primaryIndex > 0)
        std::rotate(displays.begin(), displays.begin() + static_cast<long>(primaryIndex),
                    displays.begin() + static_cast<long>(primaryIndex) + 1);
    return displays;
}

void ewmhWindows(xcb_connection_t* c, xcb_window_t root, ShareableContent& content)
{
    xcb_ewmh_connection_t ewmh{};
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr)) return;
    xcb_ewmh_get_windows_reply_t list{};
    if (xcb_ewmh_get_client_list_stacking_reply(&ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, 0), &list, nullptr) ||
        xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, 0), &list, nullptr)) {
        for (uint32_t i = 0; i < list.windows_len; ++i) {
            const xcb_window_t w = list.windows[i];
            XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            if (!geometry) continue;
            XcbReply<xcb_translate_coordinates_reply_t> at(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
            CaptureWindow window;
            window.windowID = w;
            window.frame = CaptureRect{at ? static_cast<double>(at->dst_x) : geometry->x,
                                       at ? static_cast<double>(at->dst_y) : geometry->y,
                                       static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
            uint32_t pid = 0;
            if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, w), &pid, nullptr)) {
                window.owningProcessID = static_cast<int>(pid);
                const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                               [&](const CaptureApplication& a) { return a.processID == static_cast<int>(pid); });
                if (!known) content.applications.push_back(CaptureApplication{static_cast<int>(pid)});
            }
            content.windows.push_back(window);
        }
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    xcb_ewmh_connection_wipe(&ewmh);
}

}  // namespace

Result<ShareableContent> X11ContentSource::shareableContent()
{
    // Under Wayland the X display (XWayland) holds only X programs: a grab would record black
    // where every other window is.
    if (const char* session = std::getenv("XDG_SESSION_TYPE"); session && std::string(session) == "wayland")
        return fail(kX11Domain, 1, "Recording needs an X11 session; this is a Wayland session");
    auto display = openXcbDisplay(display_);
    if (!display) return fail(display.error());
    xcb_connection_t* c = display->connection.get();
    const xcb_window_t root = display->screen->root;
    ShareableContent content;
    content.rootWidth = display->screen->width_in_pixels;
    content.rootHeight = display->screen->height_in_pixels;
    content.displays = randrMonitors(c, root);
    if (content.displays.empty()) {
        // A server without RandR monitors shows one display: the whole screen.
        CaptureDisplay d;
        d.name = "screen";
        d.displayID = displayIDForName(d.name);
        d.width = content.rootWidth;
        d.height = content.rootHeight;
        d.frame = CaptureRect{0, 0, content.rootWidth, content.rootHeight};
        d.backingScale = 1.0;
        content.displays.push_back(d);
    }
    ewmhWindows(c, root, content);
    if (xcb_connection_has_error(c)) return fail(kX11Domain, 3, "The X display could not be read");
    return content;
}

}  // namespace zv
