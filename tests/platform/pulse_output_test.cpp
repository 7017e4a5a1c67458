// The PulseAudio output on its own, under a private sound server with a null sink.
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/pulse_output.h"
#include "support/pulse_server.h"

namespace zv {
namespace {

std::vector<float> tone(double seconds)
{
    const auto frames = static_cast<size_t>(seconds * 48000);
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = 0.1f * static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / 48000));
    return samples;
}

bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.ok()) << server_.problem();
        server_.exportServer();
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }
    testing::PulseServer server_;
};

// The clock is the heard sample: it stands until the stream is started, never runs ahead of
// what was written, reaches the end of a drained stream; a stream played to its end without
// running dry counts no underrun.
TEST_F(PulseOutputTest, DrainedStreamClockReachesTheEndWithoutUnderrun)
{
    PulseOutput output;
    auto stream = output.open(48000, 2);
    ASSERT_TRUE(stream) << stream.error().description;
    EXPECT_EQ((*stream)->playedSeconds(), 0);
    std::stop_source stop;
    std::thread writer([&] { EXPECT_TRUE((*stream)->write(tone(0.6), stop.get_token())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ((*stream)->playedSeconds(), 0);  // opened paused: nothing heard yet
    (*stream)->start();
    writer.join();
    EXPECT_LE((*stream)->playedSeconds(), 0.6);
    ASSERT_TRUE((*stream)->drain({}));
    EXPECT_NEAR((*stream)->playedSeconds(), 0.6, 0.03);
    EXPECT_EQ((*stream)->underruns(), 0);
}

TEST_F(PulseOutputTest, RunningDryWhilePlayingIsAnUnderrunAndAFlushIsNot)
{
    PulseOutput output;
    auto dry = output.open(48000, 2);
    ASSERT_TRUE(dry);
    (*dry)->start();
    ASSERT_TRUE((*dry)->write(tone(0.4), {}));
    // Nothing more comes: the server reports the stream ran dry once the 0.4 s are heard.
    EXPECT_TRUE(waitFor([&] { return (*dry)->underruns() >= 1; }));

    auto flushed = output.open(48000, 2);
    ASSERT_TRUE(flushed);
    (*flushed)->start();
    ASSERT_TRUE((*flushed)->write(tone(0.4), {}));
    ASSERT_TRUE(waitFor([&] { return (*flushed)->playedSeconds() > 0.05; }));
    (*flushed)->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ((*flushed)->underruns(), 0);
    EXPECT_LT((*flushed)->playedSeconds(), 0.4);
}

TEST_F(PulseOutputTest, AStoppedWriterReturnsAtOnce)
{
    PulseOutput output;
    auto stream = output.open(48000, 2);
    ASSERT_TRUE(stream);
    (*stream)->start();
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // Far more than the stream buffers: the write blocks until the stop.
    EXPECT_TRUE((*stream)->write(tone(30), stop.get_token()));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_LT((*stream)->playedSeconds(), 20);
}

// Playback that reaches its end pauses while the stream drains: the drain is left unfinished
// and the stream closed at once. The server still answers that drain, on the connection the
// next stream uses; the answer must not reach the closed stream.
TEST_F(PulseOutputTest, AStreamClosedDuringAStoppedDrainLeavesTheConnectionWorking)
{
    PulseOutput output;
    for (int round = 0; round < 3; ++round) {
        auto stream = output.open(48000, 2);
        ASSERT_TRUE(stream) << stream.error().description;
        (*stream)->start();
        ASSERT_TRUE((*stream)->write(tone(0.5), {}));
        std::stop_source stop;
        stop.request_stop();
        (void)(*stream)->drain(stop.get_token());
        stream->reset();
    }
    // A whole play on the same connection, after the answers to the drains above came in.
    auto last = output.open(48000, 2);
    ASSERT_TRUE(last) << last.error().description;
    (*last)->start();
    ASSERT_TRUE((*last)->write(tone(0.2), {}));
    EXPECT_TRUE((*last)->drain({}));
    EXPECT_NEAR((*last)->playedSeconds(), 0.2, 0.03);
}

}  // namespace
}  // namespace zv
