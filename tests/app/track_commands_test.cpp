/*
 * Tests the track commands on the timeline document: adding, deleting and reordering tracks,
 * toggling mute, hide and lock, and adding or deleting keyframes at the playhead. TrackProject
 * replaces the document's tracks with plain ones of the given kinds and saves them, so each case
 * starts from a known track order. Cases compare the track kinds, the selected track, the undo and
 * redo titles and the saved timeline-v3.json. Further tests check which edits schedule a preview
 * refresh or an audio rebuild, that nothing happens without a document, and that undo draws
 * list-drawn tracks from the lists as they are now.
 */
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace zv {
namespace {

using testing::EditingProject;
using Kind = TimelineV3TrackKind;

// Gives the track a new id, the kind and the name; every other field keeps its default.
TimelineV3Track plainTrack(Kind kind, const std::string& name)
{
    TimelineV3Track t;
    t.id = Uuid::random();
    t.kind = kind;
    t.name = name;
    return t;
}

// A project whose document holds exactly `kinds`, the screen track drawn from two slices
// (0-10 and 10-20 on the timeline).
struct TrackProject : EditingProject {
    // Two slices giving 20 s: 0-10 and 10-20 on the timeline.
    explicit TrackProject(std::vector<Kind> kinds) : EditingProject(20, {testing::cut(0, 10), testing::cut(10, 20)})
    {
        // Starts from the current document and drops every track. It adds one plain track per kind
        // in the given order, named by the kind's raw value, and syncScreen then fills the screen
        // track from the slices. The document is then stored and saved, so the file comparisons
        // start from it.
        TimelineV3Document document = *s->timelineV3();
        document.tracks.clear();
        for (Kind k : kinds) document.tracks.push_back(plainTrack(k, std::string(rawValue(k))));
        document.syncScreen(s->slices(), 20);
        s->timelineV3 = document;
        s->saveTimelineV3();
    }
    // Track kinds in document order, the form in which the table's expected rows are written.
    std::vector<Kind> kinds() const
    {
        std::vector<Kind> out;
        for (const auto& t : s->timelineV3()->tracks) out.push_back(t.kind);
        return out;
    }
    Uuid idOf(Kind kind) const { return track(*s->timelineV3(), kind)->id; }
};

TEST(TrackCommands, AddDeleteAndReorderTable)
{
    struct Case {
        const char* name;
        std::vector<Kind> start;
        std::optional<Kind> selected;
        std::function<void(AppState&)> act;
        const char* title;  // empty: refused
        std::vector<Kind> after;
        std::optional<Kind> selectedAfter;
    };
    const std::vector<Kind> three = {Kind::screenVideo, Kind::audio, Kind::cameraMotion};
    // Rows to note: a second audio track is refused; a new track goes first and is selected; the
    // screen track is never deleted. After a delete, the next track is selected, or the new last
    // one. Reordering the first track down by 5 stops at the bottom, and moves off either end are
    // refused.
    const std::vector<Case> cases = {
        {"a second track of a kind", three, std::nullopt,
         [](AppState& s) { s.addTrack(Kind::audio, "Audio"); }, "", three, std::nullopt},
        {"a new track goes first and is selected", three, Kind::audio,
         [](AppState& s) { s.addTrack(Kind::effects, "Effects"); }, "Add Track",
         {Kind::effects, Kind::screenVideo, Kind::audio, Kind::cameraMotion}, Kind::effects},
        {"the screen track is not deleted", three, Kind::screenVideo, [](AppState& s) { s.deleteTrack(); }, "", three,
         Kind::screenVideo},
        {"delete without a selection", three, std::nullopt, [](AppState& s) { s.deleteTrack(); }, "", three,
         std::nullopt},
        {"delete the middle selects the next", three, Kind::audio, [](AppState& s) { s.deleteTrack(); },
         "Delete Track", {Kind::screenVideo, Kind::cameraMotion}, Kind::cameraMotion},
        {"delete the last selects the new last", three, Kind::cameraMotion, [](AppState& s) { s.deleteTrack(); },
         "Delete Track", {Kind::screenVideo, Kind::audio}, Kind::audio},
        {"delete the only deletable of two", {Kind::audio, Kind::screenVideo}, Kind::audio,
         [](AppState& s) { s.deleteTrack(); }, "Delete Track", {Kind::screenVideo}, Kind::screenVideo},
        {"first up", three, Kind::screenVideo, [](AppState& s) { s.reorderTrack(-1); }, "", three, Kind::screenVideo},
        {"last down", three, Kind::cameraMotion, [](AppState& s) { s.reorderTrack(+1); }, "", three,
         Kind::cameraMotion},
        {"first down by 5", three, Kind::screenVideo, [](AppState& s) { s.reorderTrack(5); }, "Reorder Track",
         {Kind::audio, Kind::cameraMotion, Kind::screenVideo}, Kind::screenVideo},
        {"last up", three, Kind::cameraMotion, [](AppState& s) { s.reorderTrack(-1); }, "Reorder Track",
         {Kind::screenVideo, Kind::cameraMotion, Kind::audio}, Kind::cameraMotion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackProject p(c.start);
        auto& s = p.state();
        // The selection is set before the action, because deleteTrack and reorderTrack act on the
        // selected track.
        if (c.selected) s.selectedV3TrackID = p.idOf(*c.selected);
        const auto before = s.timelineV3();
        // The document and the file bytes are taken before the action, for the refused check and
        // for the undo check.
        const std::string bytes = testing::fileBytes(p.dir / "timeline-v3.json");

        c.act(s);
        EXPECT_EQ(p.kinds(), c.after);
        EXPECT_EQ(s.selectedV3TrackID(), c.selectedAfter ? std::optional<Uuid>(p.idOf(*c.selectedAfter)) : std::nullopt);
        // Advances the clock past any debounce, so a refresh scheduled by the action would already
        // have been counted.
        p.h.clock.advance(1s);
        EXPECT_EQ(s.reloads + s.refreshes, 0);  // clipless, unmuted tracks: the preview stays as it is
        if (std::string(c.title).empty()) {
            EXPECT_EQ(s.timelineV3(), before);
            EXPECT_FALSE(s.canUndoEdit());
            EXPECT_EQ(testing::fileBytes(p.dir / "timeline-v3.json"), bytes);
            continue;
        }
        // An accepted step is saved at once: the file's tracks equal the in-memory tracks.
        EXPECT_EQ(p.savedDocument().tracks, s.timelineV3()->tracks);
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), std::string("Undo ") + c.title);
        const auto changed = s.timelineV3()->tracks;
        // Undo restores the tracks both in memory and on disk.
        s.undoEdit();
        EXPECT_EQ(s.timelineV3()->tracks, before->tracks);
        EXPECT_EQ(p.savedDocument().tracks, before->tracks);
        EXPECT_EQ(s.editUndoManager.redoMenuItemTitle(), std::string("Redo ") + c.title);
        s.redoEdit();
        EXPECT_EQ(s.timelineV3()->tracks, changed);
    }
}

// Undoing a delete keeps the camera motion track selected, because that track still exists. When
// the selected id is in no version of the document, undo selects the first track, here the screen
// track.
TEST(TrackCommands, UndoOfDeleteKeepsAPresentSelectionElseTakesTheFirstTrack)
{
    TrackProject p({Kind::screenVideo, Kind::audio, Kind::cameraMotion});
    auto& s = p.state();
    s.selectedV3TrackID = p.idOf(Kind::audio);
    s.deleteTrack();
    EXPECT_EQ(s.selectedV3TrackID(), p.idOf(Kind::cameraMotion));
    s.undoEdit();
    EXPECT_EQ(p.kinds(), (std::vector<Kind>{Kind::screenVideo, Kind::audio, Kind::cameraMotion}));
    EXPECT_EQ(s.selectedV3TrackID(), p.idOf(Kind::cameraMotion));

    s.redoEdit();
    s.selectedV3TrackID = Uuid::random();  // gone from every version
    s.undoEdit();
    EXPECT_EQ(s.selectedV3TrackID(), p.idOf(Kind::screenVideo));
    EXPECT_EQ(s.selectedV3Track()->kind, Kind::screenVideo);
}

TEST(TrackCommands, MuteHideLockUndoAndRedoUnderOneTitle)
{
    TrackProject p({Kind::screenVideo, Kind::audio});
    auto& s = p.state();
    const Uuid audio = p.idOf(Kind::audio);
    struct Flag {
        void (AppState::*toggle)(Uuid, const std::string&);
        const char* name;
        bool TimelineV3Track::*field;
    };
    // Each flag is toggled through a member pointer to its command and read through a member
    // pointer to its field, in memory and in the saved document.
    for (const Flag& f : {Flag{&AppState::toggleTrackMute, "Mute Track", &TimelineV3Track::isMuted},
                          Flag{&AppState::toggleTrackHidden, "Hide Track", &TimelineV3Track::isHidden},
                          Flag{&AppState::toggleTrackLock, "Lock Track", &TimelineV3Track::isLocked}}) {
        SCOPED_TRACE(f.name);
        const auto flag = [&] { return EditingProject::track(*s.timelineV3(), Kind::audio)->*f.field; };
        const auto savedFlag = [&] { return EditingProject::track(p.savedDocument(), Kind::audio)->*f.field; };
        (s.*f.toggle)(audio, f.name);
        EXPECT_TRUE(flag());
        EXPECT_TRUE(savedFlag());
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), std::string("Undo ") + f.name);
        s.undoEdit();
        EXPECT_FALSE(flag());
        EXPECT_FALSE(savedFlag());
        EXPECT_EQ(s.editUndoManager.redoMenuItemTitle(), std::string("Redo ") + f.name);
        s.redoEdit();
        EXPECT_TRUE(flag());
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), std::string("Undo ") + f.name);
        (s.*f.toggle)(Uuid::random(), f.name);  // no such track: no step
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), std::string("Undo ") + f.name);
        EXPECT_FALSE(s.canRedoEdit());
    }
}

// Whatever changes what the preview draws from the document (clips, keyframes, which tracks
// show) or which sound its mute buttons leave schedules the preview's refresh or its audio
// rebuild; the undo and the redo of the step do the same. Other edits schedule nothing.
TEST(TrackCommands, EditsTheExportWouldShowRefreshThePreview)
{
    // Adds an opacity keyframe of 0.5 at 3 s on the screen track's first clip. It serves both as
    // an action and as the setup for deleting a keyframe.
    const auto withKey = [](AppState& s) {
        s.currentTime = 3;
        const Uuid clip = EditingProject::track(*s.timelineV3(), Kind::screenVideo)->clips[0].id;
        s.addKeyframe(clip, TimelineV3KeyframeProperty::opacity, TimelineV3Interpolation::linear, 0.5);
    };
    const auto trackID = [](AppState& s, Kind kind) { return EditingProject::track(*s.timelineV3(), kind)->id; };
    struct Case {
        const char* name;
        std::function<void(AppState&)> arrange;  // done and settled before the counts start
        std::function<void(AppState&)> act;
        bool refresh;
        bool rebuild;
    };
    // Visual changes (keyframes, hiding the effects or overlay track, deleting the effects track)
    // expect a refresh only. Hiding audio and locking expect nothing. Muting audio, or deleting a
    // dubbing track that was muted beforehand, expects a rebuild only.
    const std::vector<Case> cases = {
        {"add a keyframe", {}, withKey, true, false},
        {"delete a keyframe", withKey,
         [](AppState& s) {
             s.deleteKeyframe(EditingProject::track(*s.timelineV3(), Kind::screenVideo)->clips[0].keyframes[0].id);
         },
         true, false},
        {"hide the effects track", {}, [&](AppState& s) { s.toggleTrackHidden(trackID(s, Kind::effects), "Hide Track"); },
         true, false},
        {"hide the overlay track", {}, [&](AppState& s) { s.toggleTrackHidden(trackID(s, Kind::overlay), "Hide Track"); },
         true, false},
        {"delete the effects track", {},
         [&](AppState& s) {
             s.selectedV3TrackID = trackID(s, Kind::effects);
             s.deleteTrack();
         },
         true, false},
        {"hide the audio track", {}, [&](AppState& s) { s.toggleTrackHidden(trackID(s, Kind::audio), "Hide Track"); },
         false, false},
        {"lock the effects track", {}, [&](AppState& s) { s.toggleTrackLock(trackID(s, Kind::effects), "Lock Track"); },
         false, false},
        {"mute the audio track", {}, [&](AppState& s) { s.toggleTrackMute(trackID(s, Kind::audio), "Mute Track"); },
         false, true},
        {"delete the muted dubbing track",
         [&](AppState& s) { s.toggleTrackMute(trackID(s, Kind::dubbing), "Mute Track"); },
         [&](AppState& s) {
             s.selectedV3TrackID = trackID(s, Kind::dubbing);
             s.deleteTrack();
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five tracks, plus one overlay list entry and a 20 s monochrome effect clip on the
        // effects track.
        TrackProject p({Kind::overlay, Kind::screenVideo, Kind::effects, Kind::audio, Kind::dubbing});
        auto& s = p.state();
        s.overlays = {OverlayLayer{}};
        s.timelineV3.modify([](auto& document) {
            TimelineV3Clip effect;
            effect.id = Uuid::random();
            effect.kind = TimelineV3ClipKind::effect;
            effect.text = "monochrome";
            effect.duration = 20;
            for (auto& track : document->tracks)
                if (track.kind == Kind::effects) track.clips = {effect};
        });
        if (c.arrange) c.arrange(s);
        // Lets any work scheduled by the setup run out before the counters are zeroed.
        p.h.clock.advance(1s);
        // No refresh may fire within 249 ms of the step; one more second then gives exactly the
        // expected counts. The counters are reset afterwards, so the edit, its undo and its redo
        // are each checked on their own.
        const auto expect = [&](const char* when) {
            p.h.clock.advance(249ms);
            EXPECT_EQ(s.refreshes, 0) << when;  // debounced like every other visual edit
            p.h.clock.advance(1s);
            EXPECT_EQ(s.refreshes, c.refresh ? 1 : 0) << when;
            EXPECT_EQ(s.reloads, c.rebuild ? 1 : 0) << when;
            s.refreshes = 0;
            s.reloads = 0;
        };
        s.refreshes = 0;
        s.reloads = 0;
        c.act(s);
        expect("after the edit");
        s.undoEdit();
        expect("after its undo");
        s.redoEdit();
        expect("after its redo");
    }
}

TEST(TrackCommands, KeyframesAtThePlayhead)
{
    TrackProject p({Kind::screenVideo, Kind::audio});
    auto& s = p.state();
    // The second slice's clip starts at 10 s, so the playhead at 12.5 s puts the keyframe at clip
    // time 2.5, and that clip becomes selected.
    const Uuid second = s.slices()[1].id;  // its clip starts at 10 s
    s.currentTime = 12.5;
    s.addKeyframe(second, TimelineV3KeyframeProperty::opacity, TimelineV3Interpolation::linear, 0.5);
    const auto keys = [&] {
        return EditingProject::track(*s.timelineV3(), Kind::screenVideo)->clips[1].keyframes;
    };
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_DOUBLE_EQ(keys()[0].time, 2.5);
    EXPECT_EQ(keys()[0].value, 0.5);
    EXPECT_EQ(s.selectedV3ClipID(), second);
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Add Keyframe");

    // Adding at the same time again replaces the value instead of adding a second key, and the
    // change is saved.
    s.addKeyframe(second, TimelineV3KeyframeProperty::opacity, TimelineV3Interpolation::linear, 0.8);
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0].value, 0.8);
    EXPECT_EQ(EditingProject::track(p.savedDocument(), Kind::screenVideo)->clips[1].keyframes, keys());

    // An unknown clip records no step, so the undo that follows reverts the 0.8 replacement to
    // 0.5.
    s.addKeyframe(Uuid::random(), TimelineV3KeyframeProperty::opacity, TimelineV3Interpolation::linear, 1);
    s.undoEdit();
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0].value, 0.5);

    const Uuid key = keys()[0].id;
    s.deleteKeyframe(key);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Keyframe");
    s.deleteKeyframe(Uuid::random());  // recorded without looking
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Keyframe");
    // The first undo reverts the delete of the unknown id, which was recorded; the second brings
    // the key back with its old id.
    s.undoEdit();
    s.undoEdit();
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0].id, key);
}

TEST(TrackCommands, WithoutADocumentNothingHappens)
{
    EditingProject p(10);
    auto& s = p.state();
    // With the document cleared, adding a track, deleting a keyframe and muting record nothing,
    // write no timeline-v3.json and leave no track selected.
    s.timelineV3 = std::nullopt;
    s.addTrack(Kind::effects, "Effects");
    s.deleteKeyframe(Uuid::random());
    s.toggleTrackMute(Uuid::random(), "Mute Track");
    EXPECT_FALSE(s.canUndoEdit());
    EXPECT_FALSE(std::filesystem::exists(p.dir / "timeline-v3.json"));
    EXPECT_EQ(s.selectedV3Track(), std::nullopt);
}

TEST(TrackCommands, UndoDrawsListTracksFromTheListsAsTheyAreNow)
{
    TrackProject p({Kind::screenVideo, Kind::audio, Kind::cameraMotion, Kind::overlay});
    auto& s = p.state();
    const Uuid audio = p.idOf(Kind::audio);
    s.toggleTrackMute(audio, "Mute Track");
    s.currentTime = 4;
    s.addZoomAtPlayhead();  // records no step
    const Uuid zoom = s.segments().back().id;

    // Undoing the mute keeps the camera motion clip of the zoom added afterwards, in memory and in
    // the saved file, because that track is drawn from the zoom list as it is now.
    s.undoEdit();
    EXPECT_FALSE(EditingProject::track(*s.timelineV3(), Kind::audio)->isMuted);
    EXPECT_EQ(EditingProject::clipIDs(*s.timelineV3(), Kind::cameraMotion), std::vector<Uuid>{zoom});
    EXPECT_EQ(EditingProject::clipIDs(p.savedDocument(), Kind::cameraMotion), std::vector<Uuid>{zoom});
    EXPECT_EQ(p.kinds(), (std::vector<Kind>{Kind::screenVideo, Kind::audio, Kind::cameraMotion, Kind::overlay}));

    // A deleted list track stays deleted when a later step is undone.
    s.selectedV3TrackID = p.idOf(Kind::overlay);
    s.deleteTrack();
    s.toggleTrackMute(audio, "Mute Track");
    // Undoing the later mute leaves the deleted overlay track deleted.
    s.undoEdit();
    EXPECT_EQ(p.kinds(), (std::vector<Kind>{Kind::screenVideo, Kind::audio, Kind::cameraMotion}));
}

}  // namespace
}  // namespace zv
