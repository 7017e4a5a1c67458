/*
 * Tests the audio mix parameters and renderAudio. AudioMixInputParameters turns volume points and
 * ramps into a level at any time, and AudioMix finds the parameters for a track id. renderAudio
 * renders a Composition to 48 kHz stereo PCM, applying the ramps, placing segments at their target
 * times, keeping pitch in scaled segments, and reporting cancellation, truncated sources and
 * vanished sources as errors. Each rendering test makes its tones with makeTone in the fixture's
 * TempDir and measures the result with rmsBetween and toneFrequency against kToneRms.
 */
#include <gtest/gtest.h>

#include "media/audio_mix.h"
#include "media/audio_renderer.h"
#include "media/media_error.h"
#include "pcm_probe.h"
#include "support/media_fixtures.h"
#include "time_shorthand.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::rmsBetween;
using testing::toneFrequency;


// lavfi's sine source plays at amplitude 1/8.
constexpr double kToneRms = 0.125 / 1.4142135623730951;

TEST(AudioMix, LevelHoldsBetweenPointsAndStartsAtOne)
{
    // The 7 is the track id that mix.parameters looks the parameters up by below.
    AudioMixInputParameters p(7);
    p.setVolumeRamp(1.0f, 0.0f, r(8, 2));  // added out of order on purpose
    p.setVolume(0.5f, t(2));
    // Expected levels: 1 before any point; 0.5 from 2 s until the ramp at 4 s; then 0 to 1 over
    // [4, 5), giving 0.5 at 4.5; 1 held until 8 s; then 1 to 0 over [8, 10), giving 0.5 at 9; and
    // 0 held after that.
    p.setVolumeRamp(0.0f, 1.0f, r(4, 1));
    const std::vector<std::pair<double, float>> expected = {
        {0, 1.0f}, {1.99, 1.0f}, {2, 0.5f}, {3.9, 0.5f}, {4, 0.0f}, {4.5, 0.5f}, {5, 1.0f}, {7, 1.0f}, {9, 0.5f}, {10, 0.0f}, {20, 0.0f},
    };
    for (const auto& [time, level] : expected) EXPECT_NEAR(p.volumeAt(time), level, 1e-6) << "at " << time;

    AudioMix mix;
    mix.inputParameters.push_back(p);
    // The lookup returns a pointer into inputParameters for a matching id and null for an id with
    // no entry.
    EXPECT_EQ(mix.parameters(7), &mix.inputParameters[0]);
    EXPECT_EQ(mix.parameters(8), nullptr);
}

class AudioRenderTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(AudioRenderTest, MixRampsShapeTheRenderedLevel)
{
    auto asset = MediaAsset::open(testing::makeTone(dir / "tone.wav", 4.0)).value();
    Composition composition;
    // Track id 3 matches the AudioMixInputParameters(3) below, so the mix applies to this track.
    CompositionTrack* track = composition.addMutableTrack(MediaType::audio, 3);
    ASSERT_TRUE(track->insertTimeRange(r(0, 4), *asset->firstTrack(MediaType::audio), t(0)));
    AudioMixInputParameters params(3);
    // Level ramps 0 to 1 over the first second, holds 1 until 0.5 at 2 s, then ramps 0.5 to 0 over
    // [3, 4). That gives 0.5 at 0.5 s, 1 in 1.2 to 1.8, 0.5 in 2.2 to 2.8, and 0.25 at 3.5 s, the
    // windows checked below.
    params.setVolumeRamp(0, 1, r(0, 1));
    params.setVolume(0.5f, t(2));
    params.setVolumeRamp(0.5f, 0, r(3, 1));
    AudioMix mix{{params}};

    std::vector<double> reports;
    auto pcm = renderAudio(composition, &mix, TimeRange::invalid(), {}, [&](double f) { reports.push_back(f); });
    ASSERT_TRUE(pcm) << pcm.error().description;
    EXPECT_EQ(pcm->sampleRate, 48000);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_EQ(pcm->frames(), 4 * 48000);
    const std::vector<std::tuple<double, double, double>> windows = {
        {0.45, 0.55, 0.5}, {1.2, 1.8, 1.0}, {2.2, 2.8, 0.5}, {3.45, 3.55, 0.25},
    };
    for (const auto& [from, to, level] : windows)
        EXPECT_NEAR(rmsBetween(*pcm, from, to), level * kToneRms, 0.04 * kToneRms) << from << ".." << to;
    // The ramp starts at 0, so the first 20 ms are nearly silent.
    EXPECT_LT(rmsBetween(*pcm, 0.0, 0.02), 0.03 * kToneRms);
    ASSERT_FALSE(reports.empty());
    // Progress reports must never go backwards and must end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST_F(AudioRenderTest, SegmentsLandAtTheirTargetTimesWithSilenceBetween)
{
    auto low = MediaAsset::open(testing::makeTone(dir / "low.wav", 2.0, 300, 44100)).value();
    auto high = MediaAsset::open(testing::makeTone(dir / "high.m4a", 2.0, 1200)).value();
    Composition composition;
    CompositionTrack* a = composition.addMutableTrack(MediaType::audio);
    CompositionTrack* b = composition.addMutableTrack(MediaType::audio);
    // Source [0.5, 1.5) of the 44.1 kHz tone lands at 1 s, and one second of the 1200 Hz tone
    // lands at 2.5 s, so the render lasts 3.5 s.
    ASSERT_TRUE(a->insertTimeRange(r(0.5, 1), *low->firstTrack(MediaType::audio), t(1)));
    ASSERT_TRUE(b->insertTimeRange(r(0, 1), *high->firstTrack(MediaType::audio), t(2.5)));
    auto pcm = renderAudio(composition, nullptr);
    ASSERT_TRUE(pcm) << pcm.error().description;
    EXPECT_NEAR(pcm->seconds(), 3.5, 1e-9);
    // Time with no segment renders as exact zeros, not just as a low level.
    EXPECT_EQ(rmsBetween(*pcm, 0, 0.99), 0.0);
    EXPECT_NEAR(toneFrequency(*pcm, 1.05, 1.95), 300, 6);  // resampled from 44.1 kHz, pitch unchanged
    EXPECT_EQ(rmsBetween(*pcm, 2.01, 2.49), 0.0);
    EXPECT_NEAR(toneFrequency(*pcm, 2.6, 3.4), 1200, 12);
    EXPECT_NEAR(rmsBetween(*pcm, 2.6, 3.4), kToneRms, 0.05 * kToneRms);
}

TEST_F(AudioRenderTest, ScaledSegmentKeepsItsPitch)
{
    auto asset = MediaAsset::open(testing::makeTone(dir / "tone.wav", 1.0, 440)).value();
    Composition composition;
    CompositionTrack* track = composition.addMutableTrack(MediaType::audio);
    ASSERT_TRUE(track->insertTimeRange(r(0, 1), *asset->firstTrack(MediaType::audio), t(0)));
    // Stretching the one-second segment to two seconds doubles the frame count, while the
    // frequency measured stays at 440 Hz.
    ASSERT_TRUE(track->scaleTimeRange(r(0, 1), t(2)));
    auto pcm = renderAudio(composition, nullptr);
    ASSERT_TRUE(pcm) << pcm.error().description;
    EXPECT_EQ(pcm->frames(), 2 * 48000);
    EXPECT_NEAR(toneFrequency(*pcm, 0.2, 1.8), 440, 9);
    EXPECT_GT(rmsBetween(*pcm, 1.5, 1.9), 0.5 * kToneRms);  // the tone lasts into the second second
}

TEST_F(AudioRenderTest, CancelledAndBrokenSourcesGiveErrors)
{
    auto asset = MediaAsset::open(testing::makeTone(dir / "tone.wav", 1.0)).value();
    Composition composition;
    ASSERT_TRUE(composition.addMutableTrack(MediaType::audio)->insertTimeRange(r(0, 1), *asset->firstTrack(MediaType::audio), t(0)));
    std::stop_source stop;
    // The stop is requested before rendering starts, so the render reports cancellation.
    stop.request_stop();
    auto cancelled = renderAudio(composition, nullptr, TimeRange::invalid(), stop.get_token());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, static_cast<int>(MediaErrorCode::cancelled));

    // An intact index in front of samples cut short: the render reports it, it does not
    // pass silence off as the missing audio.
    testing::makeTone(dir / "long.m4a", 3.0);
    // Faststart moves the index to the front, so truncating the copy cuts samples that the index
    // still lists.
    ASSERT_TRUE(testing::runFfmpeg({"-i", (dir / "long.m4a").string(), "-c", "copy", "-movflags", "+faststart",
                                    (dir / "front.m4a").string()}));
    auto cut = MediaAsset::open(testing::truncatedCopy(dir / "front.m4a", dir / "cut.m4a", 0.5));
    ASSERT_TRUE(cut) << cut.error().description;
    Composition truncated;
    ASSERT_TRUE(truncated.addMutableTrack(MediaType::audio)->insertTimeRange(r(0, 3), *(*cut)->firstTrack(MediaType::audio), t(0)));
    auto damaged = renderAudio(truncated, nullptr);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().code, static_cast<int>(MediaErrorCode::decodeFailed));

    // The source is opened again at render time, so deleting it after it was probed makes the
    // render fail with openFailed.
    std::filesystem::remove(dir / "tone.wav");  // the source vanished after it was probed
    auto missing = renderAudio(composition, nullptr);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, static_cast<int>(MediaErrorCode::openFailed));
}

}  // namespace
}  // namespace zv
