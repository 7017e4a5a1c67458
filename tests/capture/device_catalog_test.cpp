/*
 * Checks how DeviceCatalog labels displays, lists cameras and microphones, resolves a saved device
 * id, and finds or removes the voice sample file. The fake platform reads the shared
 * FakeCaptureState and FakeDeviceState on each call. So a test can change that state after the
 * platform is built, and the next listing reflects the change.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "capture/device_catalog.h"
#include "dubbing/engine/service_settings.h"
#include "platform/fake_capture_devices.h"
#include "platform/fake_capture_platform.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using DeviceCatalog::DisplayInfo;
using DeviceCatalog::Entry;

TEST(DeviceCatalog, DisplayNamesAndIdentifiers)
{
    struct Case {
        CaptureDisplay display;
        std::optional<DisplayInfo> expected;
    };
    // The label's size is points times scale: 1512×2 gives 3024 and 982×2 gives 1964. Fractional
    // points are cut down (100.6 becomes 100), no scale counts as 1, and a display with id 0 gets
    // no info.
    const std::vector<Case> cases = {
        {{7, "Office", 1512, 982, {}, 2.0}, DisplayInfo{7, "Office \u00B7 3024\u00D71964"}},
        {{8, "HDMI-1", 100.6, 50.9, {}, 1.0}, DisplayInfo{8, "HDMI-1 \u00B7 100\u00D750"}},
        {{9, "DP-1", 1280, 720, {}, std::nullopt}, DisplayInfo{9, "DP-1 \u00B7 1280\u00D7720"}},
        {{0, "no number", 1280, 720, {}, 1.0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceCatalog::displayInfo(c.display), c.expected) << c.display.name;

    auto state = std::make_shared<FakeCaptureState>();
    ShareableContent content;
    for (const auto& c : cases) content.displays.push_back(c.display);
    state->content = content;
    auto platform = fakeCapturePlatform(state);
    const auto listed = DeviceCatalog::displays(*platform.content);
    ASSERT_EQ(listed.size(), 3u) << "a display without a number is left out, the others keep their order";
    EXPECT_EQ(listed[0].id, 7u);
    EXPECT_EQ(listed[2].id, 9u);
    // A content source that fails yields an empty list, not an error the caller must handle.
    state->content = fail("Zorvella.X11", 1, "no display");
    EXPECT_TRUE(DeviceCatalog::displays(*platform.content).empty());
}

TEST(DeviceCatalog, ListsAndLookup)
{
    auto log = std::make_shared<FakeCaptureState>();
    auto devices = std::make_shared<FakeDeviceState>();
    CapturePlatform platform;
    installFakeDevices(platform, devices, log);
    auto& directory = *platform.devices;
    EXPECT_TRUE(DeviceCatalog::cameras(directory).empty());
    EXPECT_TRUE(DeviceCatalog::microphones(directory).empty());
    // With no devices at all, a lookup finds nothing even though a fallback would otherwise apply.
    EXPECT_FALSE(DeviceCatalog::device("anything", CaptureMediaType::video, directory));

    devices->cameras = {{"id-a", "Same Name", "/dev/video0"}, {"id-b", "Same Name", "/dev/video2"}};
    devices->microphones = {{"mic-a", "Desk Mic", "mic-a"}};
    EXPECT_EQ(DeviceCatalog::cameras(directory), (std::vector<Entry>{{"id-a", "Same Name"}, {"id-b", "Same Name"}}))
        << "same names stay two entries, in order";
    EXPECT_EQ(DeviceCatalog::microphones(directory), (std::vector<Entry>{{"mic-a", "Desk Mic"}}));
    // Entry equality compares both the id and the name, so either one differing makes two entries
    // unequal.
    EXPECT_NE((Entry{"x", "A"}), (Entry{"x", "B"}));
    EXPECT_NE((Entry{"x", "A"}), (Entry{"y", "A"}));

    // A known camera id is found as itself. An unknown, empty or absent id, or a microphone's id
    // in a video lookup, falls back to the first camera listed.
    const std::vector<std::pair<std::optional<std::string>, std::string>> lookups = {
        {"id-b", "id-b"}, {"unplugged", "id-a"}, {"", "id-a"}, {std::nullopt, "id-a"}, {"mic-a", "id-a"}};
    for (const auto& [id, expected] : lookups) {
        auto found = DeviceCatalog::device(id, CaptureMediaType::video, directory);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->uniqueID, expected) << id.value_or("(none)");
    }
}

TEST(DeviceCatalog, VoiceSample)
{
    zv::testing::TempDir home;
    // Points the voice sample path into the temporary home. The override is cleared at the end so
    // later tests use the real home again.
    DubbingEngine::overrideHomeFolder(home.path());
    EXPECT_EQ(DeviceCatalog::voiceSamplePath(), home / ".zorvella" / "voice_sample_en.m4a");
    EXPECT_FALSE(DeviceCatalog::voiceSampleExists());
    DeviceCatalog::deleteVoiceSample();  // nothing there: nothing happens
    std::filesystem::create_directories(home / ".zorvella");
    std::ofstream(home / ".zorvella" / "voice_sample_en.m4a") << "sample";
    EXPECT_TRUE(DeviceCatalog::voiceSampleExists());
    DeviceCatalog::deleteVoiceSample();
    EXPECT_FALSE(DeviceCatalog::voiceSampleExists());
    DubbingEngine::overrideHomeFolder(std::nullopt);
}

}  // namespace
}  // namespace zv
