// The window tests run on a private Xvfb through Qt's xcb platform (the test environment
// defaults to offscreen). Listing the tests needs no display.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <xcb/xcb.h>

#include <QApplication>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"
#include "support/child_process.h"
#include "support/private_display.h"
#include "support/temp_dir.h"
#include "window_test_support.h"

namespace zv::testing {

XvfbServer* display = nullptr;
bool windowManagerStarted = false;

}  // namespace zv::testing

namespace {

// Waits (a minute at most) until a window manager has announced itself on the root window, so
// that no test maps a window while it is still starting.
bool windowManagerAnswers(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool found = false;
    if (xcb_connection_has_error(c) == 0) {
        static const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (atom && !found && std::chrono::steady_clock::now() < deadline) {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return found;
}

// Waits (a minute at most) until the window manager frames a window mapped now. It announces
// itself before it has read its menus and entered its event loop, and drops a request to map a
// window that comes in that time: the window is never shown. A small window of its own is asked
// for until it is reparented into a frame (the request again each second, as long as it was
// dropped), then destroyed.
bool windowManagerFramesWindows(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool framed = false;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto askAgain = std::chrono::steady_clock::now();
        while (!framed && std::chrono::steady_clock::now() < deadline) {
            if (std::chrono::steady_clock::now() >= askAgain) {
                xcb_map_window(c, probe);
                xcb_flush(c);
                askAgain = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            }
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
            framed = tree && tree->parent != screen->root;
            std::free(tree);
            if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xcb_destroy_window(c, probe);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    }
    xcb_disconnect(c);
    return framed;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto server = zv::testing::startPrivateDisplay(argc, argv, 1400, 1000);
    zv::testing::display = server.get();
    // A window manager from the start, as on a desktop: where the window lands is its doing.
    zv::testing::TempDir wmHome;
    pid_t wm = -1;
    if (server)
        wm = zv::testing::spawnChild({"openbox", "--sm-disable"}, {},
                                     {"DISPLAY=" + server->display(), "HOME=" + wmHome.path().string(),
                                      "XDG_CONFIG_HOME=" + (wmHome.path() / "config").string()});
    zv::testing::windowManagerStarted =
        wm > 0 && windowManagerAnswers(server->display()) && windowManagerFramesWindows(server->display());

    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    if (wm > 0) zv::testing::endChild(wm);
    return result;
}
