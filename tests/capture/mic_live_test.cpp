// The meter and the recorder against a private PulseAudio daemon whose default source is a sine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "base/dispatch.h"
#include "capture/mic_level_meter.h"
#include "capture/voice_sample_recorder.h"
#include "media/media_asset.h"
#include "support/child_process.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// Processes Qt events in rounds of up to 20 ms until done turns true, so reports queued for the
// main thread are delivered while waiting; returns false once more than ms milliseconds (30 s by
// default) pass first.
bool spinUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Record streams the daemon has open now.
int sourceOutputs(const zv::testing::PulseServer& pulse)
{
    // The short listing prints one line per record stream, so counting newlines counts streams; an
    // empty listing gives 0 and a failed popen gives -1.
    const std::string command = "PULSE_SERVER=" + pulse.serverString() + " pactl list short source-outputs 2>/dev/null";
    FILE* p = popen(zv::testing::inCLocale(command).c_str(), "r");
    if (!p) return -1;
    int lines = 0;
    for (int c; (c = std::fgetc(p)) != EOF;)
        if (c == '\n') ++lines;
    pclose(p);
    return lines;
}

TEST(MicLive, MeterReportsTheSineOnTheMainThreadWithOneStream)
{
    // The test is skipped, with the reason, when the private daemon cannot be started.
    zv::testing::PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    int argc = 0;
    // With a QCoreApplication present, level reports are expected on the main thread, and they
    // arrive only while spinUntil processes events.
    QCoreApplication app(argc, nullptr);
    std::vector<double> levels;
    bool offMain = false;
    {
        MicLevelMeter meter;
        meter.onLevel = [&](double level) {
            offMain |= !isMainThread();
            levels.push_back(level);
        };
        meter.start(std::nullopt);
        meter.start(std::string("no-such-source"));  // an unknown id meters the default microphone
        ASSERT_TRUE(spinUntil([&] { return levels.size() >= 5; }));
        EXPECT_FALSE(offMain);
        for (double l : levels) EXPECT_GT(l, 0.5) << "the sine source is loud";
        EXPECT_TRUE(spinUntil([&] { return sourceOutputs(pulse) == 1; })) << "two starts leave one stream";
        meter.stop();
        EXPECT_TRUE(spinUntil([&] { return sourceOutputs(pulse) == 0; }));
        // A second stop, with the stream already closed, must leave the count at 0.
        meter.stop();
    }
    // After the meter is destroyed, the daemon still has no record stream.
    EXPECT_EQ(sourceOutputs(pulse), 0);
}

TEST(MicLive, NoServerMeansNoLevelAndNoSample)
{
    zv::testing::TempDir dir;
    // The server address is a socket path in an empty temporary folder, so every connection
    // attempt fails.
    setenv("PULSE_SERVER", ("unix:" + (dir / "none").string()).c_str(), 1);
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    int reports = 0;
    {
        MicLevelMeter meter;
        meter.onLevel = [&](double) { ++reports; };
        meter.start(std::nullopt);
        // Nothing ends this wait early: it runs events for 500 ms so that any report would have
        // time to arrive.
        spinUntil([] { return false; }, 500);
    }
    EXPECT_EQ(reports, 0);

    const auto sample = dir / ".zorvella" / "voice_sample_en.m4a";
    std::filesystem::create_directories(sample.parent_path());
    // These three bytes must survive the failed start, which the size check at the end confirms.
    std::ofstream(sample) << "old";
    VoiceSampleRecorder recorder(systemMicInputs(), sample);
    Status s = recorder.start(std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, 1);
    EXPECT_EQ(s.error().description, "找不到麦克风设备");
    EXPECT_EQ(std::filesystem::file_size(sample), 3u);
}

TEST(MicLive, ThreeSecondVoiceSample)
{
    zv::testing::PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    zv::testing::TempDir dir;
    const auto sample = dir / ".zorvella" / "voice_sample_en.m4a";
    VoiceSampleRecorder recorder(systemMicInputs(), sample);
    // No application here: reports run on the microphone's thread.
    std::atomic<double> recorded{0};
    recorder.onDuration = [&](double d) { recorded = d; };
    ASSERT_TRUE(recorder.start(std::nullopt));
    // Waits at most 30 s (3000 × 10 ms) for the reported duration to reach 3 s.
    for (int i = 0; i < 3000 && recorded.load() < 3.0; ++i) std::this_thread::sleep_for(10ms);
    const double seconds = recorder.stop();
    EXPECT_GE(seconds, 2.9);
    auto asset = MediaAsset::open(sample);
    ASSERT_TRUE(asset) << asset.error().description;
    // The duration read back from the written file must match what stop returned.
    EXPECT_NEAR((*asset)->duration().seconds(), seconds, 1e-6);
    // Once stopped, the recorder leaves no stream open on the daemon.
    EXPECT_EQ(sourceOutputs(pulse), 0);
}

}  // namespace
}  // namespace zv
