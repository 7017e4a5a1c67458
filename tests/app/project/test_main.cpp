// Exports draw text and the recording hides the main window, so these tests need a
// QApplication (offscreen). The shared settings,
// which the dubbing and export code read, live in a private file for the whole program.

#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "base/numeric_locale.h"
#include "base/settings_store.h"
#include "support/temp_dir.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    zv::testing::TempDir settingsDir;
    zv::SettingsStore::useSharedFile(settingsDir / "shared-settings.json");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
