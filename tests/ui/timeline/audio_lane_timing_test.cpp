// The audio lane's waveform stands under the voice it shows: a voice file shorter or longer
// than the recording, or started later or earlier on the microphone's clock, is neither
// stretched nor squeezed over the recording. Each case is a project whose voice file has tone
// bursts at known seconds with a line (chip) at each; the first loud bar of each burst, as the
// lane's painter lays the bars out, must stand within one of the file's bins of its chip.
#include <span>

#include "base/file_io.h"
#include "dubbing/pipeline/units_files.h"
#include "model/mic_clock.h"
#include "model/slice_times.h"
#include "timeline_harness.h"
#include "ui/timeline/lanes_snapshot.h"
#include "ui/timeline/waveform_shape.h"

namespace zv {
namespace {

using testing::TimelineHarness;
using testing::ToneBurst;
using testing::waitUntil;
using K = TimelineV3TrackKind;
namespace fs = std::filesystem;

constexpr double kLaneWidth = 2000;  // points
constexpr float kLoud = 0.5f;

enum class Voice { dub, microphone, narration };

struct Case {
    const char* name;
    Voice voice;
    double recordingSeconds;
    double auxOffset;
    double voiceSeconds;              // length of the voice file
    std::vector<ToneBurst> bursts;    // seconds of the voice file
    std::vector<testing::FixtureCut> cuts;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<DubUnit> unitsAt(const std::vector<ToneBurst>& bursts)
{
    std::vector<DubUnit> units;
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        DubUnit u;
        u.i = static_cast<int>(i);
        u.srcStart = bursts[i].start;
        u.srcEnd = bursts[i].end;
        u.srcText = "line " + std::to_string(i);
        u.tgtText = "línea " + std::to_string(i);
        u.translated = true;
        u.placedStart = bursts[i].start;
        u.tgtDuration = bursts[i].end - bursts[i].start;
        u.slot = u.tgtDuration;
        units.push_back(u);
    }
    return units;
}

// A project whose voice file holds the case's bursts, with a line at each burst: dub units,
// the transcript (on the microphone's clock) or, for the narration, none.
fs::path makeCaseProject(const fs::path& dir, const Case& c)
{
    testing::ProjectFixtureRecipe recipe;
    recipe.width = 160;
    recipe.height = 90;
    recipe.seconds = c.recordingSeconds;
    recipe.auxOffset = c.auxOffset;
    recipe.cuts = c.cuts;
    recipe.clicks = {};
    if (c.voice == Voice::microphone) {
        recipe.micBursts = c.bursts;
        for (const ToneBurst& b : c.bursts) recipe.subtitles.push_back({b.start, b.end, "word"});
    }
    const fs::path folder = dir / "rec_voice";
    EXPECT_TRUE(testing::makeProjectFixture(folder, recipe));

    testing::MovieRecipe voice;
    voice.video = false;
    voice.seconds = c.voiceSeconds;
    voice.toneBursts = c.bursts;
    voice.toneHz = 660;
    switch (c.voice) {
    case Voice::dub:
        EXPECT_FALSE(testing::makeMovie(folder / "dub_es_fx.m4a", voice).empty());
        EXPECT_TRUE(writeFileAtomically(folder / "dub_es_fx.json", R"({"v":"6","provider":"fish","voice":"auto"})"));
        EXPECT_TRUE(DubPipeline::writeUnitsFile(folder / "dub_es.units.json", unitsAt(c.bursts)));
        break;
    case Voice::microphone:
        EXPECT_FALSE(testing::makeMovie(folder / "mic_only.m4a", voice).empty());
        break;
    case Voice::narration:
        EXPECT_FALSE(testing::makeMovie(folder / "dub_narration.m4a", voice).empty());
        break;
    }
    return folder;
}

// The x of each bar that starts a loud run, over the lane's waveform blocks in time order,
// placed as the painter places the bars of a block (waveformBars in the block's rectangle).
std::vector<double> burstOnsets(const LaneContents& lane, const std::vector<float>& peaks, double d)
{
    std::vector<double> onsets;
    bool loud = false;
    for (const LaneItem& item : lane.items) {
        if (item.kind != LaneItemKind::waveform) continue;
        const std::span<const float> values(peaks.data() + item.lo, static_cast<std::size_t>(item.hi - item.lo));
        const auto bars = waveformBars(values, QRectF(item.x(kLaneWidth, d), 0, item.width(kLaneWidth, d), 30));
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (values[k] > kLoud && !loud) onsets.push_back(bars[k].left());
            loud = values[k] > kLoud;
        }
    }
    return onsets;
}

class AudioLaneTiming : public ::testing::TestWithParam<Case> {};

TEST_P(AudioLaneTiming, EveryBurstStandsWithinOneBinOfItsLine)
{
    const Case& c = GetParam();
    testing::TempDir fixtures;
    TimelineHarness h(makeCaseProject(fixtures.path(), c));
    ASSERT_TRUE(h.open());
    const char* language = c.voice == Voice::dub ? "es" : c.voice == Voice::narration ? "narration" : "original";
    h.state->setAudioLanguage(language);
    ASSERT_EQ(h.state->audioLanguage(), language);
    const std::string key = c.voice == Voice::dub ? "dub_es" : c.voice == Voice::narration ? "dub_narration" : "mic";
    ASSERT_TRUE(waitUntil([&] { return h.state->waveformKey == key && !h.state->waveformSamples().peaks.empty(); }));

    const PlaybackEngine::Waveform wave = h.state->waveformSamples();
    ASSERT_NEAR(wave.seconds, c.voiceSeconds, 0.05);
    const LanesSnapshot snap = makeLanesSnapshot(*h.state, kTimelineSpacing);
    const double bin = wave.seconds / static_cast<double>(wave.peaks.size()) / snap.d * kLaneWidth;
    const std::vector<double> onsets = burstOnsets(snap.lanes[static_cast<std::size_t>(snap.trackOf(K::audio))], wave.peaks, snap.d);

    // Where each line stands: its chip, or (the narration has no lines) where the composition
    // plays the burst's start.
    std::vector<double> lines;
    if (c.voice == Voice::narration) {
        for (const ToneBurst& b : c.bursts)
            lines.push_back(outputTime(h.state->effectiveSlices(), micToScreen(b.start, c.auxOffset)) / snap.d * kLaneWidth);
    } else {
        const K chips = c.voice == Voice::dub ? K::dubbing : K::captions;
        for (const LaneItem& item : snap.lanes[static_cast<std::size_t>(snap.trackOf(chips))].items)
            if (item.kind == LaneItemKind::subtitleChip) lines.push_back(item.x(kLaneWidth, snap.d));
    }
    ASSERT_EQ(lines.size(), c.bursts.size());
    ASSERT_EQ(onsets.size(), lines.size()) << "one loud run per burst";
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NEAR(onsets[i], lines[i], bin) << "burst " << i << " (one bin: " << bin << " pt)";
}

INSTANTIATE_TEST_SUITE_P(
    Voices, AudioLaneTiming,
    ::testing::Values(
        // The dub ends at its last line, well before the recording does.
        Case{"DubShorterThanTheRecording", Voice::dub, 8.0, 0, 6.0, {{0.3, 0.6}, {2.0, 2.3}, {4.1, 4.4}, {5.5, 5.8}}, {}},
        Case{"DubShorterWithACut", Voice::dub, 8.0, 0, 6.0, {{0.3, 0.6}, {4.1, 4.4}, {5.5, 5.8}}, {{0, 2.8}, {3.5, 8}}},
        // Its last line's tail runs past the recording's end.
        Case{"DubLongerThanTheRecording", Voice::dub, 5.0, 0, 7.0, {{0.4, 0.7}, {2.2, 2.5}, {4.0, 4.3}}, {}},
        // The microphone started 0.6 s after the screen: its lines are on its own clock.
        Case{"MicrophoneStartedLater", Voice::microphone, 6.0, 0.6, 5.4, {{0.4, 0.7}, {2.0, 2.3}, {3.9, 4.2}}, {}},
        Case{"NarrationWithTheMicrophoneStartedFirst", Voice::narration, 6.0, -0.4, 4.0, {{1.0, 1.3}, {2.5, 2.8}}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
