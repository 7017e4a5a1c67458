// The compositor draws text, which needs a QGuiApplication; the tests run without a display.
// Settings go to a private file so that a developer's own settings never change a result.
#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "base/numeric_locale.h"
#include "base/settings_store.h"
#include "support/temp_dir.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    zv::keepPointDecimalNumbers();  // as the programs do
    ::testing::InitGoogleTest(&argc, argv);
    zv::testing::TempDir settings;
    zv::SettingsStore::useSharedFile(settings / "settings.json");
    return RUN_ALL_TESTS();
}
