// The state's preview operations on a real project folder, with the real composition builder,
// Compositor and player (its sound goes to a fake output).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/preview_inputs.h"
#include "app_state_fixture.h"
#include "composition/playback_engine.h"
#include "render/compositor.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"

namespace zv {
namespace {

using testing::pumpFor;
using testing::pumpUntil;
using Phase = AppState::Phase;

class PreviewStateTest : public ::testing::Test {
protected:
    // Builds one 2-second project once for the whole suite; every test reads this shared folder,
    // so a test that must damage a project copies it into its own dir_ first.
    static void SetUpTestSuite()
    {
        root_ = new testing::TempDir;
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 2;
        ASSERT_TRUE(testing::makeProjectFixture(*root_ / "rec_fixture", recipe));
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }

    // Each call replaces state_ with a fresh AppState whose services point at this fixture's
    // settings_, clock_, meter_ and output_. state_ is declared last, so it is destroyed before
    // those members it refers to.
    AppState& make()
    {
        AppStateServices services;
        services.settings = settings_.get();
        services.scheduler = &clock_;
        services.micMeter = &meter_;
        services.projectsRoot = dir_ / "Videos" / "Zorvella";
        services.voiceSampleExists = [] { return false; };
        services.audioOutput = output_;
        // Wraps the real builder and sleeps after building, so a slowed build hands back a correct
        // bundle 800 ms late. The flags are read as each build runs, so setting them between calls
        // affects only later builds; an empty slice list marks a build of the whole recording.
        services.buildComposition = [this](const std::filesystem::path& dir, const std::vector<ClipSlice>& slices,
                                           const std::string& language, const AudioSettings& audio) {
            auto bundle = PlaybackEngine::buildComposition(dir, slices, language, audio);
            if (slowAll_ || (slowWhole_ && slices.empty())) std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return bundle;
        };
        state_ = std::make_unique<AppState>(std::move(services));
        return *state_;
    }

    // The fields an open project sets (opening itself is another operation).
    void openFixture(AppState& state, const std::filesystem::path& folder = *root_ / "rec_fixture")
    {
        // The duration of 2.0 matches the recipe's 2 seconds, and the recorded phase is one in
        // which play() is allowed.
        state.currentProject = folder;
        auto meta = readMetaFile(folder);
        ASSERT_TRUE(meta);
        state.meta = *meta;
        state.sourceDuration = 2.0;
        state.allEvents = loadEventsOrEmpty(folder);
        state.phase = Phase::recorded;
    }

    // Rebuilds and waits for the build to be installed (or to fail).
    void reload(AppState& state)
    {
        bool done = false;
        // done is set by the completion callback, which runs whether the build was installed or
        // failed; pumpUntil keeps processing queued work until then or until the 60000 timeout.
        state.reloadPreviewThen([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }, 60000));
    }

    static testing::TempDir* root_;
    testing::TempDir dir_;
    // Initialised from dir_, so dir_ must stay declared before it.
    std::unique_ptr<SettingsStore> settings_ = std::make_unique<SettingsStore>(dir_ / "settings.json");
    ManualScheduler clock_;
    testing::FakeMicMeter meter_;
    std::shared_ptr<testing::FakeAudioOutput> output_ = std::make_shared<testing::FakeAudioOutput>();
    // Builds that take 800 ms longer: every one, or those of the whole recording (no slices).
    std::atomic<bool> slowAll_{false};
    std::atomic<bool> slowWhole_{false};
    std::unique_ptr<AppState> state_;
};

// Stays null outside the suite's setup and teardown.
testing::TempDir* PreviewStateTest::root_ = nullptr;

TEST(PreviewRenderScale, HalfAbove2600PixelsOnEitherSide)
{
    struct Case {
        int width, height;
        double scale;
    };
    // Each side is checked on its own against 2600: 2600x2600 keeps full scale, while 2601 in
    // either width or height halves it; 3024x1964 halves because 3024 > 2600.
    for (const Case& c : {Case{2560, 1600, 1.0}, Case{2600, 2600, 1.0}, Case{2601, 1000, 0.5}, Case{1000, 2601, 0.5},
                          Case{3024, 1964, 0.5}, Case{3840, 2160, 0.5}}) {
        RecordingMeta meta;
        meta.pixelWidth = c.width;
        meta.pixelHeight = c.height;
        EXPECT_EQ(previewRenderScale(meta), c.scale) << c.width << "x" << c.height;
    }
}

TEST(PreviewSubtitles, WhichCuesFillTheTwoLists)
{
    struct Case {
        bool show;
        std::string language;
        bool open, original, translated;
        PreviewSubtitleSources expected;
    };
    // The expected pair holds the translated-language source ("ja", the last argument) first and
    // "original" second; each flag drops only its own entry, an audio language of "ja" still
    // yields both, and hiding subtitles, "narration", or a closed project yields neither.
    const std::vector<Case> cases = {
        {true, "original", true, true, true, {"ja", "original"}},
        {true, "original", true, true, false, {std::nullopt, "original"}},
        {true, "original", true, false, true, {"ja", std::nullopt}},
        {true, "ja", true, true, true, {"ja", "original"}},
        {false, "original", true, true, true, {}},
        {true, "narration", true, true, true, {}},
        {true, "original", false, true, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewSubtitleSources(c.show, c.language, c.open, c.original, c.translated, "ja"), c.expected)
            << c.language << " show=" << c.show << " open=" << c.open;
}

TEST(PreviewTimeline, HiddenTracksAndMissingDocument)
{
    const auto clip = [](double start) {
        TimelineV3Clip c;
        c.start = start;
        c.duration = 1;
        return c;
    };
    const auto track = [](TimelineV3TrackKind kind, bool hidden, std::vector<TimelineV3Clip> clips) {
        TimelineV3Track t;
        t.kind = kind;
        t.isHidden = hidden;
        t.clips = std::move(clips);
        return t;
    };
    // Two default stickers; only their count is checked.
    std::vector<OverlayLayer> stickers(2);

    // Without a document, the stickers pass through unchanged and every clip list stays empty.
    const PreviewTimelineInputs none = previewTimelineInputs(std::nullopt, stickers);
    EXPECT_EQ(none.overlays.size(), 2u);
    EXPECT_TRUE(none.motionClips.empty() && none.effectClips.empty() && none.screenClips.empty());

    TimelineV3Document document;
    document.tracks = {track(TimelineV3TrackKind::screenVideo, false, {clip(0)}),
                       track(TimelineV3TrackKind::cameraMotion, true, {clip(1), clip(2)}),
                       track(TimelineV3TrackKind::effects, true, {clip(3)}),
                       track(TimelineV3TrackKind::effects, false, {clip(4), clip(5), clip(6)}),
                       track(TimelineV3TrackKind::overlay, true, {})};
    const PreviewTimelineInputs hidden = previewTimelineInputs(document, stickers);
    EXPECT_TRUE(hidden.overlays.empty());            // a hidden overlay track hides every sticker
    EXPECT_EQ(hidden.motionClips.size(), 2u);        // a hidden camera-motion track still drives the camera
    ASSERT_EQ(hidden.effectClips.size(), 3u);        // the first effects track that shows
    EXPECT_EQ(hidden.effectClips.front().start, 4);
    EXPECT_EQ(hidden.screenClips.size(), 1u);

    // Showing the overlay track again brings both stickers back.
    document.tracks.back().isHidden = false;
    EXPECT_EQ(previewTimelineInputs(document, stickers).overlays.size(), 2u);
}

TEST_F(PreviewStateTest, InstalledItemPreviewsLargeRecordingsAtHalfScaleAndClampsThePlayhead)
{
    AppState& state = make();
    openFixture(state);
    // Built directly rather than through the state, so the test decides which meta the item is
    // installed with.
    auto bundle = PlaybackEngine::buildComposition(*state.currentProject(), {}, "original", AudioSettings{});
    ASSERT_TRUE(bundle);

    RecordingMeta large = *state.meta;
    large.pixelWidth = 3024;
    large.pixelHeight = 1964;
    const CompositorSize full = Compositor::outputSize(state.params(), *state.meta);
    state.currentTime = 42;
    state.sourceDuration = 30;
    // The playhead at 42 s is past the 30 s duration and is clamped to 29.95; the 3024x1964 meta
    // selects half scale, so the render width is half the full output width.
    state.installPlayerItem(*bundle, large);
    EXPECT_DOUBLE_EQ(state.currentTime(), 29.95);
    EXPECT_EQ(state.bundleTrackIDs, bundle->trackIDs);
    EXPECT_EQ(state.hasCameraTrack(), bundle->trackIDs.size() >= 2);
    ASSERT_TRUE(state.player->currentItem());
    EXPECT_NEAR(state.player->currentItem()->videoComposition()->renderWidth, full.width * 0.5, 1);

    // With a duration of 0.03 the same clamp would go below zero and lands on 0; the fixture's own
    // meta is small enough to keep full width.
    state.sourceDuration = 0.03;
    state.installPlayerItem(*bundle, *state.meta);
    EXPECT_EQ(state.currentTime(), 0);
    EXPECT_EQ(state.player->currentItem()->videoComposition()->renderWidth, full.width);
}

TEST_F(PreviewStateTest, PlayOnlyInTheEditorPhasesAndFromTheStartNearTheEnd)
{
    AppState& state = make();
    openFixture(state);
    reload(state);
    // Outside the editor phases, play() leaves both the state and the player's rate untouched.
    for (Phase phase : {Phase::idle, Phase::countdown, Phase::recording, Phase::finishing, Phase::rendering}) {
        state.phase = phase;
        state.play();
        EXPECT_FALSE(state.isPlaying()) << static_cast<int>(phase);
        EXPECT_EQ(state.player->rate(), 0);
    }
    for (Phase phase : {Phase::recorded, Phase::done}) {
        state.phase = phase;
        state.play();
        EXPECT_TRUE(state.isPlaying());
        EXPECT_EQ(state.player->rate(), 1);
        state.pause();
        EXPECT_FALSE(state.isPlaying());
    }

    state.phase = Phase::recorded;
    state.sourceDuration = 10;  // a 10-s edited timeline
    // 9.97 lies 0.03 s from the end of the 10-s edit, and play() restarts at 0; 9.90, 0.10 s away,
    // plays from where it is.
    state.currentTime = 9.97;
    state.play();
    EXPECT_EQ(state.currentTime(), 0);
    state.pause();
    state.currentTime = 9.90;
    state.play();
    EXPECT_DOUBLE_EQ(state.currentTime(), 9.90);
    state.pause();
}

TEST_F(PreviewStateTest, TickNearTheEndPausesAndTicksMirrorThePlayer)
{
    AppState& state = make();
    openFixture(state);
    reload(state);
    state.sourceDuration = 10;
    state.play();
    state.playerTick(9.90);
    EXPECT_TRUE(state.isPlaying());
    EXPECT_DOUBLE_EQ(state.currentTime(), 9.90);
    // The same near-end rule on a tick: 9.97 pauses the player and sets its rate to 0, while 9.90
    // above kept it playing.
    state.playerTick(9.97);
    EXPECT_FALSE(state.isPlaying());
    EXPECT_EQ(state.player->rate(), 0);
    EXPECT_LE(state.currentTime(), 10);  // the player's own time, within the edit

    // The periodic observer reports through playerTick: playing to the item's end (2 s)
    // leaves the state paused at the player's end.
    state.sourceDuration = 2;
    state.currentTime = 1.5;
    // The player is moved as well as the state, because the real player's time is what the ticks
    // then report as it runs to the end of the 2-s item.
    state.player->seek(MediaTime::fromSeconds(1.5), MediaTime::zero(), MediaTime::zero());
    state.play();
    ASSERT_TRUE(pumpUntil([&] { return !state.isPlaying(); }));
    EXPECT_GE(state.currentTime(), 1.9);
}

TEST_F(PreviewStateTest, TwoRefreshesWhilePausedSeekJustAfterThePlayheadThenOnIt)
{
    AppState& state = make();
    openFixture(state);
    reload(state);
    // Paused at 1.0 s, the first refresh seeks 1/2400 s (about 0.000417 s) past the playhead and
    // the second seeks onto it, so consecutive refreshes alternate between the two targets.
    state.currentTime = 1.0;
    auto item = state.player->currentItem();
    const auto first = item->videoComposition();
    state.refreshComposition();
    // Waits for a new video composition object, which is how a finished refresh shows itself.
    ASSERT_TRUE(pumpUntil([&] { return item->videoComposition() != first; }));
    EXPECT_NEAR(state.player->currentTime().seconds(), 1.0 + 1.0 / 2400, 1e-6);
    const auto second = item->videoComposition();
    state.refreshComposition();
    ASSERT_TRUE(pumpUntil([&] { return item->videoComposition() != second; }));
    EXPECT_NEAR(state.player->currentTime().seconds(), 1.0, 1e-6);
    EXPECT_EQ(state.player->currentItem(), item);  // the item and its mix stay
}

TEST_F(PreviewStateTest, FailedBuildKeepsTheItemAndShowsItsDescription)
{
    AppState& state = make();
    const auto broken = dir_ / "rec_broken";
    // The damage goes into a copy in this test's own directory, so the shared fixture stays intact
    // for later tests.
    std::filesystem::copy(*root_ / "rec_fixture", broken, std::filesystem::copy_options::recursive);
    openFixture(state, broken);
    reload(state);
    const auto item = state.player->currentItem();
    ASSERT_TRUE(item);
    {
        std::ofstream garbage(broken / "raw.mov", std::ios::binary | std::ios::trunc);
        garbage << "this is not a movie";
    }
    reload(state);
    // The expected text comes from building the same broken folder directly, so the check holds
    // whatever wording the decoder's error uses.
    const auto expected = PlaybackEngine::buildComposition(broken, {}, "original", AudioSettings{});
    ASSERT_FALSE(expected);
    EXPECT_EQ(state.errorMessage(), expected.error().description);
    EXPECT_EQ(state.player->currentItem(), item);
}

TEST_F(PreviewStateTest, OfTwoRebuildsTheNewestStaysAndNoneFillsAClosedProject)
{
    AppState& state = make();
    openFixture(state);
    slowWhole_ = true;
    int finished = 0;
    // The first build has no slices, so slowWhole_ delays only it; the second build, started right
    // after, finishes first.
    state.reloadPreviewThen([&] { ++finished; });  // the whole recording: slow
    state.slices = {ClipSlice{Uuid::random(), 0, 2}};
    state.reloadPreviewThen([&] { ++finished; });
    ASSERT_TRUE(pumpUntil([&] { return finished == 1; }, 60000));
    const auto newest = state.player->currentItem();
    ASSERT_TRUE(newest);
    // The older build's callback still runs, but its bundle is not installed over the newer one.
    ASSERT_TRUE(pumpUntil([&] { return finished == 2; }, 60000));
    EXPECT_EQ(state.player->currentItem(), newest);  // the older, slower build came last and was dropped

    slowAll_ = true;
    state.reloadPreviewThen([&] { ++finished; });
    // The callback still fires after the project closes (finished reaches 3), but the build's
    // result replaces nothing.
    state.currentProject = std::nullopt;  // closed while building
    ASSERT_TRUE(pumpUntil([&] { return finished == 3; }, 60000));
    EXPECT_EQ(state.player->currentItem(), newest);
}

TEST_F(PreviewStateTest, DestroyedWhileBuildingRefreshingAndPlayingNothingRunsAfterwards)
{
    AppState& state = make();
    openFixture(state);
    reload(state);
    slowAll_ = true;
    state.play();
    // A slowed rebuild and a refresh are queued while playing; pumpFor(100) lets them get under
    // way before the state is destroyed with them unfinished.
    state.reloadPreview();
    state.refreshComposition();
    pumpFor(100);
    state_.reset();
    pumpFor(500);  // anything still queued for the state would run (and fail) here
    // The test passes if nothing queued before the destruction runs against the destroyed state
    // and crashes.
    SUCCEED();
}

}  // namespace
}  // namespace zv
