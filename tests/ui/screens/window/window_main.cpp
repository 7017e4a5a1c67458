// The window tests run the real program's window on a private Xvfb through Qt's xcb platform,
// as a new user: HOME is an empty folder of the test's own. Listing the tests needs no display.

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/x_server.h"
#include "window_support.h"

namespace zv::testing {

XvfbServer* display = nullptr;
std::filesystem::path home;

}  // namespace zv::testing

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;

    // A fresh user: nothing in HOME, no XDG folders set elsewhere.
    zv::testing::TempDir homeDir;
    zv::testing::home = homeDir.path();
    setenv("HOME", homeDir.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR"}) unsetenv(name);

    std::unique_ptr<zv::testing::XvfbServer> server;
    if (!listing) {
        server = std::make_unique<zv::testing::XvfbServer>(1600, 1100);
        if (server->ok()) {
            server->exportDisplay();
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            zv::testing::display = server.get();
        }
    }
    if (!zv::testing::display) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvella"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    return result;
}
