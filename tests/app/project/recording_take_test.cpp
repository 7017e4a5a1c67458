// A whole take through the state with the program's real engine and device catalogue, on a
// private X server and sound server.

#include <thread>

#include "app/capture_engine_session.h"
#include "app/system_device_catalog.h"
#include "capture/x_test_driver.h"
#include "project_harness.h"
#include "support/pulse_server.h"
#include "support/x_server.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppState::Phase;

TEST(RecordingTake, ARealTakeCountsClicksAndOpensItsFolder)
{
    XvfbServer x(640, 480);
    // If either private server can't start, the test is skipped instead of failed; the reason the
    // server gives is reported.
    if (!x.ok()) GTEST_SKIP() << x.problem();
    PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    // Both servers are exported before the catalogue and recording session are made below, so that
    // both run against them.
    x.exportDisplay();
    pulse.exportServer();
    XTestDriver driver(x.display());
    ASSERT_TRUE(driver.ok());

    ProjectHarness h;
    SystemDeviceCatalog catalog;
    h.devices = &catalog;
    h.makeRecordingSession = [] { return std::make_shared<CaptureEngineSession>(); };
    auto& s = h.make();
    // With the camera off, the device check needs only the private server's single display and at
    // least one microphone.
    s.recordCamera = false;
    s.refreshDevices();
    EXPECT_EQ(s.availableDisplays().size(), 1u);
    EXPECT_FALSE(s.availableMics().empty());

    s.startCountdown();
    // The manual clock is stepped three times by 900 ms to run the countdown out, but the phase
    // change itself comes later, so it is awaited rather than read at once.
    for (int k = 0; k < 3; ++k) h.clock.advance(900ms);
    ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::countdown; }));
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    const fs::path folder = s.currentProject().value_or(fs::path{});
    EXPECT_TRUE(folder.filename().string().starts_with("rec_")) << folder;

    // The pointer hook comes up with the take; click until it counts, then once more.
    ASSERT_TRUE(waitFor(
        [&] {
            // Each try warps, clicks and waits 100 ms, so clicks made before the pointer hook is
            // up are simply repeated, for up to 30 s.
            driver.warpTo(100, 100);
            driver.click(1);
            std::this_thread::sleep_for(100ms);
            return s.clickCount() > 0;
        },
        30s));
    const int before = s.clickCount();
    driver.warpTo(300, 200);
    driver.click(1);
    ASSERT_TRUE(waitFor([&] { return s.clickCount() > before; }, 30s));
    // The take runs a further second after the second counted click before it is stopped.
    std::this_thread::sleep_for(1s);

    s.stopRecording();
    // Stopping passes through the finishing phase; the take must end recorded, in the same rec_
    // folder, with raw.mov in it.
    ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::finishing; }));
    ASSERT_EQ(s.phase(), Phase::recorded) << s.errorMessage().value_or("");
    EXPECT_EQ(s.currentProject(), folder);
    EXPECT_TRUE(fs::exists(folder / "raw.mov"));
}

}  // namespace
}  // namespace zv::testing
