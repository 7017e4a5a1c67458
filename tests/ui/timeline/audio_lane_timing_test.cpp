// The audio lane's waveform stands under the voice it shows: a voice file shorter or longer
// than the recording, or started later or earlier on the microphone's clock, is neither
// stretched nor squeezed over the recording. Each case is a project whose voice file has tone
// bursts at known seconds with a line (chip) at each; the first loud bar of each burst, as the
// lane's painter lays the bars out, must stand within one of the file's bins of its chip.
// The voice is the one that plays: the cloud dub when no fixed-voice dub is current, and a
// narration as soon as it is generated over a dub that played before.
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

enum class Voice {
    dub,
    microphone,
    narration,
    cloudDub,           // "dub_es.m4a" as the cloud dubbing left it, no fixed-voice dub
    generatedNarration  // generated while a Spanish dub (its bursts elsewhere) plays
};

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
// The Spanish dub that plays before a narration is generated: its bursts 1 s after the case's.
std::vector<ToneBurst> earlierDubBursts(const std::vector<ToneBurst>& bursts)
{
    std::vector<ToneBurst> moved;
    for (const ToneBurst& b : bursts) moved.push_back({b.start + 1.0, b.end + 1.0});
    return moved;
}

// Where the generator of a generated narration finds the file it "speaks".
fs::path spokenNarration(const fs::path& dir)
{
    return dir / "spoken_narration.m4a";
}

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
    case Voice::cloudDub:
        EXPECT_FALSE(testing::makeMovie(folder / "dub_es.m4a", voice).empty());
        EXPECT_TRUE(DubPipeline::writeUnitsFile(folder / "dub_es.units.json", unitsAt(c.bursts)));
        break;
    case Voice::generatedNarration: {
        EXPECT_FALSE(testing::makeMovie(spokenNarration(dir), voice).empty());
        testing::MovieRecipe dub = voice;
        dub.toneBursts = earlierDubBursts(c.bursts);
        EXPECT_FALSE(testing::makeMovie(folder / "dub_es_fx.m4a", dub).empty());
        EXPECT_TRUE(writeFileAtomically(folder / "dub_es_fx.json", R"({"v":"6","provider":"fish","voice":"auto"})"));
        EXPECT_TRUE(DubPipeline::writeUnitsFile(folder / "dub_es.units.json", unitsAt(dub.toneBursts)));
        break;
    }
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
    DubbingServices dubbing;
    dubbing.narrate = [spoken = spokenNarration(fixtures.path())](const fs::path& dir, const std::string&,
                                                                  const std::string&, const DubStepHandler&,
                                                                  std::stop_token) -> Status {
        std::error_code ec;
        if (!fs::copy_file(spoken, dir / "dub_narration.m4a", fs::copy_options::overwrite_existing, ec))
            return fail("Zorvella.Test", 1, ec.message());
        return {};
    };
    TimelineHarness h(makeCaseProject(fixtures.path(), c), dubbing);
    ASSERT_TRUE(h.open());
    const bool narration = c.voice == Voice::narration || c.voice == Voice::generatedNarration;
    const bool dub = c.voice == Voice::dub || c.voice == Voice::cloudDub;
    std::string key = dub ? "dub_es" : narration ? "dub_narration" : "mic";
    switch (c.voice) {
    case Voice::cloudDub:
        // No current dub to switch to: the state plays Spanish as it does after a run whose
        // cloud dub is all that is left of it.
        h.state->audioLanguage = "es";
        h.state->loadDubUnits();
        h.state->loadAudioTracks();
        key = "dub_es_cloud";
        ASSERT_EQ(h.state->waveformKey, key);
        break;
    case Voice::generatedNarration:
        h.state->setAudioLanguage("es");
        ASSERT_TRUE(waitUntil([&] { return h.state->waveformKey == "dub_es" && !h.state->waveformSamples().peaks.empty(); }));
        h.state->narrationScript = "Hello there.";
        h.state->generateNarrationFromScript();
        ASSERT_TRUE(waitUntil([&] { return h.state->dubStatus() != "working"; }));
        ASSERT_EQ(h.state->dubStatus(), "idle") << h.state->errorMessage().value_or("");
        // Right after the generation, not after switching away and back.
        EXPECT_EQ(h.state->waveformKey, key);
        {
            const LanesSnapshot shown = makeLanesSnapshot(*h.state, kTimelineSpacing);
            ASSERT_GE(shown.trackOf(K::captions), 0);
            EXPECT_TRUE(shown.lanes[static_cast<std::size_t>(shown.trackOf(K::captions))].items.empty())
                << "the dub's lines left on the captions lane";
        }
        break;
    default:
        h.state->setAudioLanguage(dub ? "es" : narration ? "narration" : "original");
        break;
    }
    ASSERT_EQ(h.state->audioLanguage(), dub ? "es" : narration ? "narration" : "original");
    ASSERT_TRUE(waitUntil([&] { return h.state->waveformKey == key && !h.state->waveformSamples().peaks.empty(); }));

    const PlaybackEngine::Waveform wave = h.state->waveformSamples();
    ASSERT_NEAR(wave.seconds, c.voiceSeconds, 0.05);
    const LanesSnapshot snap = makeLanesSnapshot(*h.state, kTimelineSpacing);
    const double bin = wave.seconds / static_cast<double>(wave.peaks.size()) / snap.d * kLaneWidth;
    const std::vector<double> onsets = burstOnsets(snap.lanes[static_cast<std::size_t>(snap.trackOf(K::audio))], wave.peaks, snap.d);

    // Where each line stands: its chip, or (the narration has no lines) where the composition
    // plays the burst's start.
    std::vector<double> lines;
    if (narration) {
        for (const ToneBurst& b : c.bursts)
            lines.push_back(outputTime(h.state->effectiveSlices(), micToScreen(b.start, c.auxOffset)) / snap.d * kLaneWidth);
    } else {
        const K chips = dub ? K::dubbing : K::captions;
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
        Case{"NarrationWithTheMicrophoneStartedFirst", Voice::narration, 6.0, -0.4, 4.0, {{1.0, 1.3}, {2.5, 2.8}}, {}},
        Case{"CloudDubWithACut", Voice::cloudDub, 8.0, 0.25, 7.0, {{0.3, 0.6}, {4.1, 4.4}, {5.5, 5.8}}, {{0, 2.8}, {3.5, 8}}},
        Case{"NarrationRightAfterItIsGenerated", Voice::generatedNarration, 6.0, 0, 5.0, {{0.5, 0.8}, {2.2, 2.5}, {3.6, 3.9}}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
