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
    zv::testing::windowManagerStarted = wm > 0 && windowManagerAnswers(server->display());

    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    if (wm > 0) zv::testing::endChild(wm);
    return result;
}
