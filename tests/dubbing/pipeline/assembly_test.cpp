/*
 * Tests assemble and layClips. They lay each unit's speech clip on one track at its placement
 * start, apply its stretch, write the track, and record the start, stretch and slot into the
 * DubUnit. soundingSpans decodes the result and finds where there is sound, so starts and lengths
 * can be checked after encoding. A unit with no clip, or with a clip lacking audio, is left
 * untouched, and the skip is logged. A clip that cannot be opened ends the run with its own error,
 * and nothing to lay gives v5Error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "dubbing/pipeline/assembly.h"
#include "dubbing/pipeline/speech_requests.h"
#include "media/audio_reader.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv::DubPipeline {
namespace {

namespace fs = std::filesystem;
using DubTimingReconciler::Placement;

// The sounding spans (seconds) of a file's audio, mono at 48 kHz: runs of samples above a
// small level, joined across gaps shorter than 20 ms.
std::vector<std::pair<double, double>> soundingSpans(const fs::path& file)
{
    constexpr int rate = 48000;
    auto reader = AudioReader::open(file, -1, rate, 1);
    EXPECT_TRUE(reader) << file;
    if (!reader) return {};
    std::vector<float> samples;
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk);
        EXPECT_TRUE(got);
        if (!got || *got == 0) break;
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + *got);
    }
    std::vector<std::pair<double, double>> spans;
    // 0.02 · 48000 = 960 samples, the longest quiet run that still joins two loud samples.
    const auto gap = static_cast<size_t>(0.02 * rate);
    size_t lastLoud = 0;
    bool open = false;
    for (size_t k = 0; k < samples.size(); ++k) {
        // Samples below an amplitude of 0.02 count as silence.
        if (std::abs(samples[k]) < 0.02) continue;
        // A loud sample within the gap of the last one extends the open span instead of starting a
        // new one.
        if (open && k - lastLoud <= gap) {
            lastLoud = k;
            continue;
        }
        // The earlier span ends one sample past its last loud sample. A tone laid from 0.5 s for
        // 1.8 s gives about (0.5, 2.3).
        if (open) spans.back().second = double(lastLoud + 1) / rate;
        spans.push_back({double(k) / rate, 0});
        open = true;
        lastLoud = k;
    }
    // Closes the final span, which no later loud sample ended.
    if (open) spans.back().second = double(lastLoud + 1) / rate;
    return spans;
}

class AssemblyTest : public ::testing::Test {
protected:
    fs::path tone(const std::string& name, double seconds, double hz = 440) const
    {
        return testing::makeTone(dir / name, seconds, hz);
    }
    std::string log() const
    {
        auto text = readFileBytes(dir / "dub_debug.log");
        return text ? *text : std::string();
    }
    static std::vector<DubUnit> units(size_t n)
    {
        std::vector<DubUnit> list(n);
        // Setting `i` to the index makes the units distinct, so comparing with a fresh units(3)[1]
        // detects any write.
        for (size_t k = 0; k < n; ++k) list[k].i = int64_t(k);
        return list;
    }
    testing::TempDir dir;
};

TEST_F(AssemblyTest, ClipsLieAtTheirStartsAndAStretchOf0Point9ShortensTheirSound)
{
    auto list = units(3);
    const ClipList clips = {tone("a.m4a", 2.0), std::nullopt, tone("b.m4a", 1.0, 660)};
    ASSERT_TRUE(clips[0] && !clips[0]->empty() && clips[2] && !clips[2]->empty());
    // The 2 s clip at stretch 0.9 should sound for 1.8 s from 0.5 s, ending near 2.3 s. The third
    // clip, unstretched, sounds for 1 s from 3.0 s. The middle placement has no clip, so the track
    // holds two spans separated by more than the 20 ms gap.
    const std::vector<Placement> placements = {{0.5, 0.9, "", 2.0}, {1.0, 0.5, "tooLong", 1.0}, {3.0, 1.0, "", 1.5}};
    // An earlier track is replaced.
    dir.write("dub_ja_fx.m4a", "an earlier track");

    // The track is written as dub_<language>_fx.m4a in the given folder.
    auto track = assemble(list, clips, placements, dir.path(), "ja");
    ASSERT_TRUE(track) << track.error().description;
    EXPECT_EQ(*track, dir / "dub_ja_fx.m4a");
    const auto spans = soundingSpans(*track);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].first, 0.5, 0.02);
    EXPECT_NEAR(spans[0].second - spans[0].first, 1.8, 0.03);
    EXPECT_NEAR(spans[1].first, 3.0, 0.02);
    EXPECT_NEAR(spans[1].second - spans[1].first, 1.0, 0.03);

    EXPECT_EQ(list[0].placedStart, 0.5);
    EXPECT_EQ(list[0].stretch, 0.9);
    EXPECT_EQ(list[0].slot, 2.0);
    // A unit with no clip is left exactly as it was.
    EXPECT_EQ(list[1], units(3)[1]);  // no clip: untouched
    EXPECT_EQ(list[2].placedStart, 3.0);
}

TEST_F(AssemblyTest, NearlyOneIsNotAppliedAndANegativeStartLaysAtZero)
{
    auto list = units(2);
    const ClipList clips = {tone("a.m4a", 1.0), tone("b.m4a", 1.0)};
    // A stretch of 1.0005 and a NaN stretch are both laid unstretched, with target length equal to
    // source length. A start of -0.2 is laid at zero, while the units still record the values as
    // given.
    const std::vector<Placement> placements = {{-0.2, 1.0005, "", 1.0}, {2.0, std::nan(""), "", 1.0}};
    auto composition = layClips(list, clips, placements, dir.path());
    ASSERT_TRUE(composition) << composition.error().description;
    // Empty segments are gaps between clips, so only the non-empty ones are the laid clips.
    const auto& segments = (*composition)->tracks().front()->segments();
    std::vector<const CompositionSegment*> laid;
    for (const CompositionSegment& s : segments)
        if (!s.isEmpty()) laid.push_back(&s);
    ASSERT_EQ(laid.size(), 2u);
    EXPECT_EQ(laid[0]->targetRange.start, MediaTime::zero());
    EXPECT_EQ(laid[0]->targetRange.duration, laid[0]->sourceRange.duration);
    EXPECT_EQ(laid[1]->targetRange.start, MediaTime::fromSeconds(2.0));
    EXPECT_EQ(laid[1]->targetRange.duration, laid[1]->sourceRange.duration);
    EXPECT_EQ(list[0].placedStart, -0.2);
    EXPECT_EQ(list[0].stretch, 1.0005);
}

TEST_F(AssemblyTest, ClipsWithoutSoundAreSkippedWithAWarningAndNoneIsAnError)
{
    testing::MovieRecipe silent;
    silent.audio = false;
    // A movie without audio stands in as a clip that has no audio track.
    const fs::path video = testing::makeMovie(dir / "video.mp4", silent);
    ASSERT_FALSE(video.empty());

    auto list = units(3);
    const std::vector<Placement> placements = {{0, 1, "", 1}, {1, 1, "", 1}, {2, 1, "", 1}};
    auto composition = layClips(list, {tone("a.m4a", 0.5), video, tone("c.m4a", 0.5)}, placements, dir.path());
    ASSERT_TRUE(composition);
    // Each skipped unit gets a warning in dub_debug.log, numbered from 1.
    EXPECT_NE(log().find("⚠️ 第 2 段拼装时读不到音轨,跳过\n"), std::string::npos) << log();
    EXPECT_EQ(list[1], units(3)[1]);

    // Removing the log makes the following checks see only messages from the next call.
    fs::remove(dir / "dub_debug.log");
    // Clips with no sound, plus one missing clip, leave nothing to lay, which is an error rather
    // than an empty track.
    auto none = layClips(list, {video, video, std::nullopt}, placements, dir.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), v5Error("配音拼装为空"));
    EXPECT_NE(log().find("第 1 段拼装时读不到音轨"), std::string::npos);
    EXPECT_NE(log().find("第 2 段拼装时读不到音轨"), std::string::npos);

    auto empty = assemble(list, {}, {}, dir.path(), "ja");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), v5Error("配音拼装为空"));

    // A clip that cannot be opened ends the assembly with its own error.
    auto broken = layClips(list, {dir.write("bad.m4a", "not audio"), std::nullopt, std::nullopt}, placements,
                           dir.path());
    // The domain differs from kV5Domain, so the clip's own opening error is returned, not the
    // empty-assembly error.
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().domain, kV5Domain);
}

}  // namespace
}  // namespace zv::DubPipeline
