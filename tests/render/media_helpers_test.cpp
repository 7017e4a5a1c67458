/*
 * Unit tests for the PlaybackEngine helpers: the debug log writer, the volume envelope builder,
 * the non-empty track lookup and the track-list resume result. Each test builds its own temporary
 * folder or composition, calls one helper and checks the outcome. The envelope cases are
 * table-driven. The log tests read the file back through lines(), so they depend on it dropping
 * the empty piece after a final line feed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "render/media_helpers.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace PE = PlaybackEngine;

// Splits with getline, so a trailing line feed adds no empty last element: "a\nb\n" gives two
// lines, not three.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TEST(DebugLog, AppendsTimeStampedLinesAndCreatesTheFile)
{
    testing::TempDir dir;
    PE::debugLog(dir.path(), "Start");
    // An empty message still writes a line holding only the 11-character stamp, which is the
    // second line checked below.
    PE::debugLog(dir.path(), "");
    PE::debugLog(dir.path(), "配音轨已加载 a\nb");
    const std::string text = dir.read("dub_debug.log");
    const std::regex stamp(R"(\[\d\d:\d\d:\d\d\] )");
    const auto all = lines(text);
    // Three calls give four lines because the third message carries its own line feed.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(std::regex_match(all[0].substr(0, 11), stamp));
    EXPECT_EQ(all[0].substr(11), "Start");
    EXPECT_EQ(all[1].size(), 11u);  // "[HH:mm:ss] " and nothing else
    EXPECT_EQ(all[1].back(), ' ');
    EXPECT_EQ(all[2].substr(11), "配音轨已加载 a");
    EXPECT_EQ(all[3], "b");  // an inner line feed is kept, with no second stamp
    EXPECT_EQ(text.back(), '\n');

    // The folder does not exist, so the write has nowhere to go, and the check below shows
    // debugLog creates no folder either.
    PE::debugLog(dir / "missing-folder", "dropped");  // never throws, writes nothing
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(DebugLog, ParallelWritersLoseNoLine)
{
    testing::TempDir dir;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    {
        // Each jthread joins when the vector is destroyed at the end of this block, so the file is
        // read only after all 1600 lines are written.
        std::vector<std::jthread> writers;
        for (int w = 0; w < kThreads; ++w)
            writers.emplace_back([&, w] {
                for (int i = 0; i < kLines; ++i) PE::debugLog(dir.path(), "writer " + std::to_string(w) + " line " + std::to_string(i));
            });
    }
    const auto all = lines(dir.read("dub_debug.log"));
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> seen;
    for (const std::string& line : all) {
        ASSERT_GE(line.size(), 11u);
        seen.insert(line.substr(11));
    }
    // Every message is distinct, so 1600 distinct suffixes means no line was lost, duplicated or
    // spliced into another.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

struct EnvelopeCase {
    const char* name;
    double start, end, fadeIn, fadeOut;
    std::vector<VolumePoint> expected;
};

// set is a zero-length point at one level; ramp goes from one level to another over a length; both
// use a timescale of 600.
TimeRange r600(double start, double duration) { return TimeRange::fromSeconds(start, duration, 600); }
VolumePoint set(double at, float v) { return VolumePoint{r600(at, 0), v, v}; }
VolumePoint ramp(double start, double length, float from, float to) { return VolumePoint{r600(start, length), from, to}; }

TEST(ApplyVolumeEnvelope, FadesFollowTheTable)
{
    const double nan = std::nan("");
    // Each fade is expected to be limited to half the span: span 1 with fades 5 and 5 gives two
    // 0.5 s ramps meeting at 4.5, and fade-in 10 on a 6 s span ramps over 0 to 3. Fades of 0.01 or
    // less, negative or NaN count as none, and spans of 0.05 or less get only a level.
    const std::vector<EnvelopeCase> cases = {
        {"span 10 with fades 2 and 3", 0, 10, 2, 3, {ramp(0, 2, 0, 0.8f), ramp(7, 3, 0.8f, 0)}},
        {"span 1 with fades 5 and 5 meet in the middle", 4, 5, 5, 5, {ramp(4, 0.5, 0, 0.8f), ramp(4.5, 0.5, 0.8f, 0)}},
        {"no fades sets the level", 0, 10, 0, 0, {set(0, 0.8f)}},
        {"fades of 0.01 or less are dropped", 0, 10, 0.01, 0.005, {set(0, 0.8f)}},
        {"negative and NaN fades count as none", 2, 6, -1, nan, {set(2, 0.8f)}},
        {"span of 0.05 only sets the level", 1, 1.05, 2, 2, {set(1, 0.8f)}},
        {"span of 0.04 only sets the level", 0, 0.04, 2, 2, {set(0, 0.8f)}},
        {"fade-in 10 on a 6 s span lasts 3 s", 0, 6, 10, 0, {ramp(0, 3, 0, 0.8f)}},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixInputParameters params(2);
        PE::applyVolumeEnvelope(params, MediaTime::fromSeconds(c.start), MediaTime::fromSeconds(c.end), 0.8f, c.fadeIn, c.fadeOut);
        ASSERT_EQ(params.points().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(params.points()[i].range.start, c.expected[i].range.start) << i;
            EXPECT_EQ(params.points()[i].range.duration, c.expected[i].range.duration) << i;
            EXPECT_FLOAT_EQ(params.points()[i].startVolume, c.expected[i].startVolume) << i;
            EXPECT_FLOAT_EQ(params.points()[i].endVolume, c.expected[i].endVolume) << i;
        }
    }
    AudioMixInputParameters nanSpan(1);
    // An invalid end leaves no span to fade over, so only the level point at the start is
    // expected.
    PE::applyVolumeEnvelope(nanSpan, MediaTime::fromSeconds(1), MediaTime::invalid(), 0.5f, 1, 1);
    ASSERT_EQ(nanSpan.points().size(), 1u);
    EXPECT_EQ(nanSpan.points()[0].range.start, MediaTime::fromSeconds(1));
}

TEST(NonEmptyTrackID, OnlyTracksWithSegments)
{
    testing::TempDir dir;
    auto asset = MediaAsset::open(testing::makeTone(dir / "tone.wav", 1.0, 440, 8000)).value();
    Composition composition;
    CompositionTrack* track = composition.addMutableTrack(MediaType::audio, 4);
    // A track with no segment yields no ID, the same as a null pointer; after one 1 s insert, the
    // ID 4 given to addMutableTrack comes back.
    EXPECT_EQ(PE::nonEmptyTrackID(track), std::nullopt);
    EXPECT_EQ(PE::nonEmptyTrackID(nullptr), std::nullopt);
    ASSERT_TRUE(track->insertTimeRange(TimeRange::fromSeconds(0, 1), *asset->firstTrack(MediaType::audio), MediaTime::zero()));
    EXPECT_EQ(PE::nonEmptyTrackID(track), 4);
}

TEST(ResumeWithTracks, ErrorWinsAndAbsentListIsEmpty)
{
    testing::TempDir dir;
    auto asset = MediaAsset::open(testing::makeTone(dir / "tone.wav", 1.0, 440, 8000)).value();
    const auto list = asset->tracksWithMediaType(MediaType::audio);
    const Error error{"Test", 5, "load failed"};
    // The error is passed through even when a list is present; with neither a list nor an error
    // the result is an empty list.
    EXPECT_EQ(PE::resumeWithTracks(list, error).error(), error);
    EXPECT_EQ(PE::resumeWithTracks(std::nullopt, std::nullopt).value().size(), 0u);
    EXPECT_EQ(PE::resumeWithTracks(list, std::nullopt).value(), list);
}

}  // namespace
}  // namespace zv
