/*
 * Tests the settings store's file behavior. Each value is written through one store and read back
 * by a fresh store on the same path, so these checks cover what reached the file and not only the
 * store's memory. The tests also cover an unreadable file, which is moved aside and reported once,
 * and the refusal of a value that is not a finite number.
 */
#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

TEST(SettingsStore, KeepsValueTypesAcrossReload)
{
    testing::TempDir dir;
    // The cfg folder is not created here, so the writes below only succeed if the store makes it.
    const auto file = dir / "cfg" / "settings.json";
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.set("zorvella.flag", true).has_value());
        ASSERT_TRUE(store.set("zorvella.flagText", std::string("true")).has_value());
        ASSERT_TRUE(store.set("zorvella.count", int64_t{3}).has_value());
        ASSERT_TRUE(store.set("zorvella.ratio", 2.0).has_value());
        ASSERT_TRUE(store.set("zorvella.list", std::vector<std::string>{"a", "b"}).has_value());
        // The explicit length 9 keeps the embedded zero byte and the last byte; built from the
        // bare literal, the string would end at the zero byte.
        ASSERT_TRUE(store.set("zorvella.params", SettingsData{std::string("{\"a\":1}\0\xff", 9)}).has_value());
    }
    SettingsStore store(file);
    EXPECT_EQ(store.boolValue("zorvella.flag"), true);
    EXPECT_EQ(store.boolValue("zorvella.flagText"), std::nullopt);  // a text is not a Boolean
    EXPECT_EQ(store.stringValue("zorvella.flagText"), "true");
    EXPECT_EQ(store.intValue("zorvella.count"), 3);
    // An integer reads back as a double (next lines), but a double never reads back as an integer.
    EXPECT_EQ(store.intValue("zorvella.ratio"), std::nullopt);
    EXPECT_EQ(store.doubleValue("zorvella.ratio"), 2.0);
    EXPECT_EQ(store.doubleValue("zorvella.count"), 3.0);
    EXPECT_EQ(store.stringListValue("zorvella.list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.dataValue("zorvella.params"), std::string("{\"a\":1}\0\xff", 9));
    ASSERT_TRUE(store.remove("zorvella.count").has_value());
    // A second store on the same path shows that the removal reached the file and not just memory.
    EXPECT_EQ(SettingsStore(file).value("zorvella.count"), std::nullopt);
}

TEST(SettingsStore, CorruptFileIsKeptAsideAndReportedOnce)
{
    testing::TempDir dir;
    const auto file = dir.write("settings.json", "{ not json");
    SettingsStore store(file);
    auto problem = store.takeLoadProblem();
    ASSERT_TRUE(problem.has_value());
    // The problem is handed out once; a second take finds nothing.
    EXPECT_FALSE(store.takeLoadProblem().has_value());
    bool keptAside = false;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("settings.json.unreadable-")) keptAside = true;
    EXPECT_TRUE(keptAside);
    // After a corrupt load the store starts empty.
    EXPECT_FALSE(store.value("anything").has_value());
}

TEST(SettingsStore, RefusesNonFiniteNumbers)
{
    testing::TempDir dir;
    SettingsStore store(dir / "s.json");
    EXPECT_FALSE(store.set("zorvella.x", std::numeric_limits<double>::quiet_NaN()).has_value());
    // A refused number leaves no entry behind.
    EXPECT_FALSE(store.value("zorvella.x").has_value());
}

}  // namespace
}  // namespace zv
