// The timeline document's own edits: tracks (add, delete, reorder, mute, hide, lock) and
// keyframes, each undoable with the whole document as its snapshot. The export reads the saved
// document, so each edit, undo and redo brings the preview up to it as well.

#include <algorithm>

#include "app/app_state.h"
#include "base/iso_date.h"

namespace zv {

namespace {

// Position of the track with this id; an empty id, or one not in the document, gives nullopt.
std::optional<std::size_t> trackIndex(const TimelineV3Document& document, const std::optional<Uuid>& id)
{
    if (!id) return std::nullopt;
    for (std::size_t i = 0; i < document.tracks.size(); ++i)
        if (document.tracks[i].id == *id) return i;
    return std::nullopt;
}

}  // namespace

// Captures what the preview draws and the audio mix. Taken before an edit, it lets
// followTimelineEdit tell which of the two changed.
AppState::TimelinePreviewFacts AppState::timelinePreviewFacts() const
{
    return {previewTimelineInputs(timelineV3(), overlays()), effectiveAudioSettings()};
}

// Schedules a redraw only when the drawn inputs differ and an audio rebuild only when the mix
// differs, so an edit that touches neither triggers nothing.
void AppState::followTimelineEdit(const TimelinePreviewFacts& before)
{
    const TimelinePreviewFacts after = timelinePreviewFacts();
    if (after.drawn != before.drawn) scheduleRefresh();
    if (after.mix != before.mix) scheduleAudioRebuild();
}

// Copies the whole current document into the undo closure, so it must be called before the
// document is replaced. It dereferences timelineV3(), so callers check first that a document
// exists.
void AppState::recordTimelineStep(const std::string& actionName)
{
    editUndoManager.registerUndo([this, actionName, snapshot = *timelineV3()] { restoreTimelineV3(actionName, snapshot); });
    editUndoManager.setActionName(actionName);
}

std::optional<TimelineV3Track> AppState::selectedV3Track() const
{
    if (!timelineV3()) return std::nullopt;
    const auto index = trackIndex(*timelineV3(), selectedV3TrackID());
    if (!index) return std::nullopt;
    return timelineV3()->tracks[*index];
}

void AppState::addTrack(TimelineV3TrackKind kind, const std::string& name)
{
    if (!timelineV3()) return;
    const auto& tracks = timelineV3()->tracks;
    // One track per kind: adding a kind already present does nothing and records no step.
    if (std::any_of(tracks.begin(), tracks.end(), [&](const TimelineV3Track& t) { return t.kind == kind; })) return;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    recordTimelineStep("Add Track");
    TimelineV3Document edited = *timelineV3();
    TimelineV3Track track;
    track.id = Uuid::random();
    track.kind = kind;
    track.name = name;
    // The new track goes first in the list and becomes the selection.
    edited.tracks.insert(edited.tracks.begin(), track);
    edited.modifiedAt = dateNow();
    timelineV3 = std::move(edited);
    selectedV3TrackID = track.id;
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

void AppState::deleteTrack()
{
    if (!timelineV3()) return;
    const auto index = trackIndex(*timelineV3(), selectedV3TrackID());
    if (!index) return;
    // The screen video track cannot be deleted.
    if (timelineV3()->tracks[*index].kind == TimelineV3TrackKind::screenVideo) return;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    recordTimelineStep("Delete Track");
    TimelineV3Document edited = *timelineV3();
    edited.tracks.erase(edited.tracks.begin() + static_cast<std::ptrdiff_t>(*index));
    edited.modifiedAt = dateNow();
    // The selection moves to the track that took the deleted one's place, or to the new last track
    // when the last one was deleted; it becomes empty when no tracks remain.
    std::optional<Uuid> next;
    if (*index < edited.tracks.size())
        next = edited.tracks[*index].id;
    else if (!edited.tracks.empty())
        next = edited.tracks.back().id;
    timelineV3 = std::move(edited);
    selectedV3TrackID = next;
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

void AppState::reorderTrack(int offset)
{
    if (!timelineV3()) return;
    const auto index = trackIndex(*timelineV3(), selectedV3TrackID());
    if (!index) return;
    const auto i = static_cast<long>(*index);
    // For example, with 3 tracks, index 0 and an offset of -1, the target is clamped to 0, equal
    // to i, so no step is recorded.
    const long target = std::clamp(i + offset, 0L, static_cast<long>(timelineV3()->tracks.size()) - 1);
    if (target == i) return;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    recordTimelineStep("Reorder Track");
    TimelineV3Document edited = *timelineV3();
    TimelineV3Track moved = edited.tracks[*index];
    edited.tracks.erase(edited.tracks.begin() + i);
    edited.tracks.insert(edited.tracks.begin() + target, std::move(moved));
    edited.modifiedAt = dateNow();
    timelineV3 = std::move(edited);
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

// The member pointer names the one bool that is flipped, so mute, hide and lock share one undoable
// path.
void AppState::toggleTrackFlag(Uuid trackID, const std::string& actionName, bool TimelineV3Track::*flag)
{
    if (!timelineV3()) return;
    const auto index = trackIndex(*timelineV3(), trackID);
    if (!index) return;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    recordTimelineStep(actionName);
    TimelineV3Document edited = *timelineV3();
    TimelineV3Track& track = edited.tracks[*index];
    track.*flag = !(track.*flag);
    edited.modifiedAt = dateNow();
    timelineV3 = std::move(edited);
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

void AppState::toggleTrackMute(Uuid trackID, const std::string& actionName)
{
    toggleTrackFlag(trackID, actionName, &TimelineV3Track::isMuted);
}

void AppState::toggleTrackHidden(Uuid trackID, const std::string& actionName)
{
    toggleTrackFlag(trackID, actionName, &TimelineV3Track::isHidden);
}

void AppState::toggleTrackLock(Uuid trackID, const std::string& actionName)
{
    toggleTrackFlag(trackID, actionName, &TimelineV3Track::isLocked);
}

void AppState::addKeyframe(Uuid clipID, TimelineV3KeyframeProperty property,
                           TimelineV3Interpolation interpolation, double value)
{
    if (!timelineV3()) return;
    const TimelineV3Clip* clip = nullptr;
    for (const auto& track : timelineV3()->tracks) {
        for (const auto& c : track.clips)
            if (c.id == clipID) {
                clip = &c;
                break;
            }
        if (clip) break;
    }
    if (!clip) return;
    // The keyframe time is relative to the clip: a playhead at 12.5 on a clip starting at 10 gives
    // 2.5.
    const double time = currentTime() - clip->start;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    recordTimelineStep("Add Keyframe");
    TimelineV3Document edited = *timelineV3();
    edited.addKeyframe(clipID, property, interpolation, time, value);
    timelineV3 = std::move(edited);
    selectedV3ClipID = clipID;
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

void AppState::deleteKeyframe(Uuid keyframeID)
{
    if (!timelineV3()) return;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    // Recorded before looking: an unknown key leaves a step that restores the same document.
    recordTimelineStep("Delete Keyframe");
    TimelineV3Document edited = *timelineV3();
    edited.deleteKeyframe(keyframeID);
    timelineV3 = std::move(edited);
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

void AppState::restoreTimelineV3(const std::string& actionName, TimelineV3Document snapshot)
{
    if (!timelineV3()) return;
    const TimelinePreviewFacts shown = timelinePreviewFacts();
    // Records the current document as the inverse, so undo and redo alternate.
    recordTimelineStep(actionName);
    // The snapshot's list-drawn tracks may predate edits that record no step (zoom shots,
    // sticker drags) or that live in other lists; they are drawn again from the lists as they
    // are now, keeping the restored flags, order and keyframes, so every file agrees.
    const auto& kept = snapshot.tracks;
    if (std::any_of(kept.begin(), kept.end(), [](const auto& t) { return t.kind == TimelineV3TrackKind::screenVideo; }))
        snapshot.syncScreen(slices(), sourceDuration);
    resyncListTracks(snapshot);
    timelineV3 = std::move(snapshot);
    // If the selected track is absent from the restored document, the first track is selected, or
    // none when there are no tracks.
    if (!trackIndex(*timelineV3(), selectedV3TrackID()))
        selectedV3TrackID =
            timelineV3()->tracks.empty() ? std::nullopt : std::optional<Uuid>(timelineV3()->tracks.front().id);
    saveTimelineV3();
    refreshUndoState();
    followTimelineEdit(shown);
}

}  // namespace zv
