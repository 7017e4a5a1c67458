// Coalesced settings writes: a burst of changes reaches the file without any change lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "base/settings_store.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// What a fresh store reading the file sees for `key`.
std::optional<double> onDisk(const std::filesystem::path& file, const std::string& key)
{
    SettingsStore reader(file);
    return reader.doubleValue(key);
}

TEST(SettingsCoalescing, ABurstReachesTheFileWithItsLastValues)
{
    testing::TempDir dir;
    const auto file = dir / "settings.json";
    {
        SettingsStore store(file);
        store.setCoalescing(100ms);
        for (int i = 0; i <= 200; ++i) ASSERT_TRUE(store.set("zorvella.inspectorWidth", 280.0 + i).has_value());
        ASSERT_TRUE(store.set("zorvella.timelineScaleY", 1.3).has_value());
        // Read back at once from memory; the file follows within the delay.
        EXPECT_EQ(store.doubleValue("zorvella.inspectorWidth"), 480);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (onDisk(file, "zorvella.inspectorWidth") != 480.0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(onDisk(file, "zorvella.inspectorWidth"), 480);
        EXPECT_EQ(onDisk(file, "zorvella.timelineScaleY"), 1.3);

        // Changes still within the delay are written by the store's end.
        ASSERT_TRUE(store.set("zorvella.inspectorWidth", 333.0).has_value());
        ASSERT_TRUE(store.remove("zorvella.timelineScaleY").has_value());
    }
    EXPECT_EQ(onDisk(file, "zorvella.inspectorWidth"), 333);
    EXPECT_FALSE(onDisk(file, "zorvella.timelineScaleY"));
}

TEST(SettingsCoalescing, FlushWritesNowAndNonFiniteValuesStillFail)
{
    testing::TempDir dir;
    const auto file = dir / "settings.json";
    SettingsStore store(file);
    store.setCoalescing(std::chrono::hours(1));
    ASSERT_TRUE(store.set("zorvella.inspectorWidth", 400.0).has_value());
    EXPECT_FALSE(onDisk(file, "zorvella.inspectorWidth"));
    ASSERT_TRUE(store.flush().has_value());
    EXPECT_EQ(onDisk(file, "zorvella.inspectorWidth"), 400);
    EXPECT_FALSE(store.set("zorvella.inspectorWidth", std::nan("")).has_value());
    EXPECT_EQ(store.doubleValue("zorvella.inspectorWidth"), 400);
}

}  // namespace
}  // namespace zv
