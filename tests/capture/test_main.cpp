// Settings go to a private file so that a developer's own settings (the interface language)
// never change a result. No Qt application: main-thread calls run at once, on the caller.
#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "support/temp_dir.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    zv::testing::TempDir settings;
    zv::SettingsStore::useSharedFile(settings / "settings.json");
    return RUN_ALL_TESTS();
}
