// The editor's tests run on a private Xvfb through Qt's xcb platform; the shared
// settings (read by the export code) live in a private file. Listing needs no display.

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace zv::testing {

XvfbServer* display = nullptr;

}  // namespace zv::testing

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;

    std::unique_ptr<zv::testing::XvfbServer> server;
    if (!listing) {
        server = std::make_unique<zv::testing::XvfbServer>(1400, 1000);
        if (server->ok()) {
            server->exportDisplay();
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            zv::testing::display = server.get();
        }
    }
    if (!zv::testing::display) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    zv::testing::TempDir settingsDir;
    zv::SettingsStore::useSharedFile(settingsDir / "shared-settings.json");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    return result;
}
