// The meter rules against a fake meter; the same flow under a PulseAudio daemon needs the
// capture layer's meter.

#include <gtest/gtest.h>

#include "app_state_fixture.h"

namespace zv {
namespace {

using testing::AppStateHarness;

TEST(MicMeter, LevelsRiseWhileIdleAndTurningTheMicOffStopsAndZeroes)
{
    AppStateHarness h;
    auto& s = h.make();
    s.startMicMeter();
    EXPECT_TRUE(h.meter.starts.empty());  // started from a queued main-thread operation
    testing::drainMainQueue();
    ASSERT_EQ(h.meter.starts.size(), 1u);
    EXPECT_EQ(h.meter.starts[0], std::nullopt);  // the default microphone
    h.meter.report(0.25);
    h.meter.report(0.6);
    EXPECT_EQ(s.micLevel(), 0.6);

    s.recordMic = false;
    EXPECT_FALSE(h.meter.running);
    EXPECT_EQ(s.micLevel(), 0);
    EXPECT_EQ(h.settings->boolValue("zorvella.recordMic"), false);
    s.startMicMeter();  // does nothing with the microphone off
    testing::drainMainQueue();
    EXPECT_EQ(h.meter.starts.size(), 1u);

    s.recordMic = true;
    testing::drainMainQueue();
    ASSERT_EQ(h.meter.starts.size(), 2u);
    s.selectedMicID = "alsa_input.usb";
    testing::drainMainQueue();
    ASSERT_EQ(h.meter.starts.size(), 3u);
    EXPECT_EQ(h.meter.starts[2], "alsa_input.usb");
    EXPECT_EQ(h.settings->stringValue("zorvella.micID"), "alsa_input.usb");
}

TEST(MicMeter, WhileRecordingOnlyTheSettingsAreWritten)
{
    AppStateHarness h;
    auto& s = h.make();
    s.phase = AppState::Phase::recording;
    h.meter.running = true;  // the capture owns the microphone now
    s.micLevel = 0.4;
    s.recordMic = false;
    s.recordMic = true;
    s.selectedMicID = "other";
    testing::drainMainQueue();
    EXPECT_EQ(h.meter.stops, 0);
    EXPECT_TRUE(h.meter.starts.empty());
    EXPECT_EQ(s.micLevel(), 0.4);
    EXPECT_EQ(h.settings->boolValue("zorvella.recordMic"), true);
    EXPECT_EQ(h.settings->stringValue("zorvella.micID"), "other");
}

TEST(MicMeter, AStateGoneBeforeTheStartRunsStartsNothing)
{
    AppStateHarness h;
    auto& s = h.make();
    s.startMicMeter();
    h.state.reset();
    testing::drainMainQueue();
    EXPECT_TRUE(h.meter.starts.empty());
    h.meter.running = true;
    h.meter.report(0.5);  // a late level finds no handler
}

}  // namespace
}  // namespace zv
