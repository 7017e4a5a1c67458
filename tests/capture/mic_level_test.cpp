// The level computation, the power of generated sound and the report throttle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "capture/mic_level.h"
#include "capture/mic_level_meter.h"

namespace zv {
namespace {

TEST(MicLevel, LoudestChannelMappedFromMinus60To0Decibels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> db;
        double level;
    };
    const Case cases[] = {
        {{-30}, 0.5},       {{-12}, 0.8},  {{-75}, 0},   {{3}, 1},  {{-40, -20}, 40.0 / 60.0},
        {{}, 0},            {{nan}, 0},    {{-inf}, 0},  {{0}, 1},  {{-60}, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(micLevel(c.db), c.level, 1e-9) << ::testing::PrintToString(c.db);
}

AudioSample block(int channels, int frames, const std::function<float(int frame, int channel)>& value)
{
    AudioSample s;
    s.channels = channels;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) s.interleaved.push_back(value(f, c));
    return s;
}

TEST(MicLevel, AveragePowerOfGeneratedSound)
{
    const double pi = std::acos(-1.0);
    // 480 frames hold whole periods of a 1 kHz tone at 48 kHz.
    const AudioSample square = block(1, 480, [](int f, int) { return (f / 24) % 2 ? -1.0f : 1.0f; });
    const AudioSample sine = block(1, 480, [&](int f, int) { return static_cast<float>(std::sin(2 * pi * 1000 * f / 48000.0)); });
    const AudioSample silence = block(1, 480, [](int, int) { return 0.0f; });
    EXPECT_NEAR(channelAveragePowers(square)[0], 0.0, 1e-6);
    EXPECT_NEAR(channelAveragePowers(sine)[0], -3.0103, 0.01);
    EXPECT_EQ(channelAveragePowers(silence)[0], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(micLevel(channelAveragePowers(silence)), 0);

    // Channels are measured apart: a quiet left and a half-scale right channel.
    const AudioSample stereo = block(2, 480, [](int f, int c) { return c == 0 ? 0.001f : ((f / 24) % 2 ? -0.5f : 0.5f); });
    const std::vector<double> powers = channelAveragePowers(stereo);
    ASSERT_EQ(powers.size(), 2u);
    EXPECT_NEAR(powers[0], -60.0, 1e-3);
    EXPECT_NEAR(powers[1], -6.0206, 1e-3);
    EXPECT_NEAR(micLevel(powers), (60 - 6.0206) / 60, 1e-4);
}

TEST(MicLevel, ReportsAtMostEvery66Milliseconds)
{
    double now = 1000.0;
    MicLevelMeter meter(nullptr, [&] { return now; });
    std::vector<double> reportedAt;
    meter.onLevel = [&](double) { reportedAt.push_back(now); };
    const double db[] = {-30};
    for (int i = 0; i < 100; ++i) {  // one buffer every 10 ms for a second
        meter.handleSample(db);
        now += 0.010;
    }
    // Without an application the report runs at once, on the caller.
    ASSERT_GE(reportedAt.size(), 14u);
    ASSERT_LE(reportedAt.size(), 15u);
    for (size_t i = 1; i < reportedAt.size(); ++i) EXPECT_NEAR(reportedAt[i] - reportedAt[i - 1], 0.070, 1e-6);

    meter.onLevel = nullptr;  // reports without an action are dropped
    now += 1;
    meter.handleSample(db);
    EXPECT_FALSE(meter.running());
    meter.stop();  // stopping when stopped does nothing
    EXPECT_FALSE(meter.running());
}

}  // namespace
}  // namespace zv
