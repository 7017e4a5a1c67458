// The editing commands on a real project folder opened as the application opens it: a
// session of edits with undo and redo, the preview it leaves, then the folder closed and
// opened again; and writes that fail part-way through a session.

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "editing_fixture.h"
#include "media/media_asset.h"
#include "project_harness.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"

namespace zv {
namespace {

using testing::EditingProject;
using Kind = TimelineV3TrackKind;

const TimelineV3Track& trackOf(const TimelineV3Document& d, Kind kind)
{
    const auto* t = EditingProject::track(d, kind);
    EXPECT_NE(t, nullptr) << rawValue(kind);
    static const TimelineV3Track none;
    return t ? *t : none;
}

// "timeline-v3.json" agrees with "edit.json", "zoom.json" and "overlays.json".
void expectDocumentAgreesWithLists(const std::filesystem::path& dir)
{
    const auto document = TimelineV3Store::load(dir);
    ASSERT_TRUE(document.has_value());
    const auto slices = readEditFile(dir);
    const auto zooms = readZoomFile(dir);
    const auto layers = readOverlaysFile(dir);
    ASSERT_TRUE(slices && zooms && layers);
    EXPECT_EQ(EditingProject::clipIDs(*document, Kind::screenVideo), testing::idsOf(*slices));
    TimelineV3Document expected = *document;
    expected.syncScreen(*slices, 0);
    expected.syncCameraMotion(*zooms, *slices);
    const auto raw = MediaAsset::open(dir / "raw.mov");
    ASSERT_TRUE(raw.has_value());
    expected.syncOverlays(*layers, *slices, (*raw)->duration().seconds());
    for (Kind kind : {Kind::screenVideo, Kind::cameraMotion, Kind::overlay})
        EXPECT_EQ(trackOf(*document, kind).clips, trackOf(expected, kind).clips) << rawValue(kind);
}

class EditingProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 6;
        recipe.clicks = {};  // opening plans no zoom shot: the session's is the only one
        recipe.stickers = {{"text", "A", 0.3, 0.3, 0.2, 0, 3}, {"text", "B", 0.7, 0.7, 0.2, 2, 5}};
        dir = h.root() / "rec_20240102_101500";
        std::filesystem::create_directories(h.root());
        ASSERT_TRUE(testing::makeProjectFixture(dir, recipe));
        h.audioOutput = std::make_shared<testing::FakeAudioOutput>();
        // No waveform cache is written beside the lists while the tests watch the folder.
        h.waveform = [](const std::filesystem::path&, int, const std::string&, const std::filesystem::path&,
                        std::stop_token) { return PlaybackEngine::Waveform{}; };
        s = &h.make();
    }

    // Opens the folder as the application does; with `preview`, the player gets real items.
    void open(bool preview)
    {
        s->realPreview = preview;
        const int started = s->reloads;
        ASSERT_TRUE(h.open(dir));
        ASSERT_EQ(s->currentProject(), dir);
        ASSERT_NEAR(s->sourceDuration, 6, 0.05);
        if (preview) waitForPreview(started);
    }

    // Reloads are queued and coalesced, and each is built on a worker: waits until one was
    // started after `startedBefore` and every reload started so far has ended (the newest
    // is installed; older ones finishing late are dropped).
    void waitForPreview(int startedBefore) const
    {
        ASSERT_TRUE(testing::waitFor([&] { return s->reloads > startedBefore && s->reloadsEnded == s->reloads; }));
    }

    // The player's item plays the edited timeline.
    void expectPlayerPlaysTheEdit() const
    {
        const auto item = s->player->currentItem();
        ASSERT_NE(item, nullptr);
        EXPECT_NEAR(item->duration().seconds(), s->editedDuration(), 0.05);
    }

    std::filesystem::path dir;
    testing::ProjectHarness h;
    testing::CountingAppState* s = nullptr;
};

TEST_F(EditingProjectTest, ASessionOfEditsSurvivesClosingAndReopening)
{
    open(true);
    auto& st = *s;
    const double total = st.sourceDuration;
    expectPlayerPlaysTheEdit();
    const int reloadsBefore = st.reloads;
    st.currentTime = 2;
    st.splitClip();
    st.cutRange(3, 4);
    st.deleteClips();
    ASSERT_EQ(st.slices().size(), 3u);
    st.moveClip(st.slices()[0].id, 4.5);
    st.currentTime = 0.5;
    st.addZoomAtPlayhead();
    ASSERT_EQ(st.segments().size(), 1u);
    const Uuid b = st.overlays()[1].id;
    st.deleteOverlay(b);
    const Uuid audio = trackOf(*st.timelineV3(), Kind::audio).id;
    st.toggleTrackMute(audio, "Mute Track");
    EXPECT_EQ(st.editUndoManager.undoMenuItemTitle(), "Undo Mute Track");

    for (int i = 0; i < 4; ++i) st.undoEdit();  // mute, sticker, move, delete
    EXPECT_EQ(st.editUndoManager.undoMenuItemTitle(), "Undo Cut Range");
    st.redoEdit();
    st.redoEdit();  // delete, move
    EXPECT_EQ(st.editUndoManager.undoMenuItemTitle(), "Undo Move Clip");
    EXPECT_EQ(st.editUndoManager.redoMenuItemTitle(), "Redo Delete Layer");

    // The edit: 2-3, 4-6, 0-2 of the recording; both stickers; the sound not muted; one zoom.
    ASSERT_EQ(st.slices().size(), 3u);
    EXPECT_NEAR(st.slices()[0].srcStart, 2, 1e-9);
    EXPECT_NEAR(st.slices()[1].srcStart, 4, 1e-9);
    EXPECT_NEAR(st.slices()[1].srcEnd, total, 1e-9);
    EXPECT_NEAR(st.slices()[2].srcEnd, 2, 1e-9);
    EXPECT_NEAR(st.editedDuration(), total - 1, 1e-9);
    EXPECT_EQ(st.overlays().size(), 2u);
    EXPECT_FALSE(trackOf(*st.timelineV3(), Kind::audio).isMuted);

    // The edits' reloads (queued, shared) end with the final list in the player.
    waitForPreview(reloadsBefore);
    expectPlayerPlaysTheEdit();
    EXPECT_EQ(st.errorMessage(), std::nullopt);

    expectDocumentAgreesWithLists(dir);

    const auto slices = st.slices();
    const auto segments = st.segments();
    const auto overlays = st.overlays();
    const auto tracks = st.timelineV3()->tracks;
    st.closeProject();
    ASSERT_TRUE(st.slices().empty());
    open(true);
    EXPECT_EQ(st.slices(), slices);
    EXPECT_EQ(st.segments(), segments);
    EXPECT_EQ(st.overlays(), overlays);
    ASSERT_TRUE(st.timelineV3().has_value());
    EXPECT_EQ(st.timelineV3()->tracks, tracks);
    EXPECT_NEAR(st.editedDuration(), total - 1, 1e-9);
    expectPlayerPlaysTheEdit();
    EXPECT_EQ(st.errorMessage(), std::nullopt);
}

// Lowers the file-size limit of this process for as long as it lives. SIGXFSZ is ignored so
// that an oversized write fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;  // the hard limit stays, so the soft one can be raised again
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(EditingProjectTest, FailedWritesKeepEveryFileAndAreShown)
{
    open(false);
    auto& st = *s;
    st.saveEdits();
    st.currentTime = 4;
    st.addZoomAtPlayhead();
    st.saveOverlays();
    const std::vector<std::string> names = {"edit.json", "zoom.json", "overlays.json", "timeline-v3.json"};
    std::map<std::string, std::string> before;
    for (const auto& n : names) {
        before[n] = testing::fileBytes(dir / n);
        ASSERT_GT(before[n].size(), 64u) << n;
    }

    {
        FileSizeLimit limit(64);
        const std::vector<std::pair<const char*, std::function<void()>>> commands = {
            {"split", [&] { st.currentTime = 3; st.splitClip(); }},
            {"zoom", [&] { st.currentTime = 1; st.addZoomAtPlayhead(); }},
            {"sticker", [&] { st.deleteOverlay(st.overlays()[0].id); }},
            {"mute", [&] { st.toggleTrackMute(trackOf(*st.timelineV3(), Kind::audio).id, "Mute Track"); }},
        };
        for (const auto& [name, run] : commands) {
            SCOPED_TRACE(name);
            st.errorMessage = std::nullopt;
            run();
            EXPECT_TRUE(st.errorMessage().has_value());
            for (const auto& n : names) EXPECT_EQ(testing::fileBytes(dir / n), before[n]) << n;
        }
    }
    // Memory kept every change.
    EXPECT_EQ(st.slices().size(), 2u);
    EXPECT_EQ(st.segments().size(), 2u);
    EXPECT_EQ(st.overlays().size(), 1u);
    EXPECT_TRUE(trackOf(*st.timelineV3(), Kind::audio).isMuted);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();  // no temporaries left

    // The next successful save brings every list file up to date.
    st.errorMessage = std::nullopt;
    st.placeSelectedSegment(0.5, 0.5);
    EXPECT_EQ(st.errorMessage(), std::nullopt);
    EXPECT_EQ(*readEditFile(dir), st.slices());
    EXPECT_EQ(*readZoomFile(dir), st.segments());
    EXPECT_EQ(*readOverlaysFile(dir), st.overlays());
    EXPECT_EQ(EditingProject::clipIDs(*TimelineV3Store::load(dir), Kind::screenVideo), testing::idsOf(st.slices()));
    EXPECT_TRUE(trackOf(*TimelineV3Store::load(dir), Kind::audio).isMuted);
}

}  // namespace
}  // namespace zv
