// The editor's tests run on a private Xvfb through Qt's xcb platform; the shared
// settings (read by the export code) live in a private file. Listing needs no display.

#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"
#include "base/settings_store.h"
#include "support/private_display.h"
#include "support/temp_dir.h"

namespace zv::testing {

XvfbServer* display = nullptr;

}  // namespace zv::testing

int main(int argc, char** argv)
{
    const auto server = zv::testing::startPrivateDisplay(argc, argv, 1400, 1000);
    zv::testing::display = server.get();

    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    zv::testing::TempDir settingsDir;
    zv::SettingsStore::useSharedFile(settingsDir / "shared-settings.json");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    zv::testing::display = nullptr;
    return result;
}
