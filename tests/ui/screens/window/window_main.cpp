// The window tests run the real program's window on a private Xvfb through Qt's xcb platform,
// as a new user: HOME is an empty folder of the test's own. Listing the tests needs no display.

#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"
#include "support/private_display.h"
#include "support/temp_dir.h"
#include "window_support.h"

namespace zv::testing {

XvfbServer* display = nullptr;
std::filesystem::path home;

}  // namespace zv::testing

int main(int argc, char** argv)
{
    // A fresh user: nothing in HOME, no XDG folders set elsewhere.
    zv::testing::TempDir homeDir;
    zv::testing::home = homeDir.path();
    setenv("HOME", homeDir.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR"}) unsetenv(name);

    const auto server = zv::testing::startPrivateDisplay(argc, argv, 1600, 1100);
    zv::testing::display = server.get();

    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    QApplication::setApplicationName(QStringLiteral("Zorvella"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    return result;
}
