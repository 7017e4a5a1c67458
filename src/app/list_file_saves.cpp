// Writing the editing lists' project files, and keeping the timeline document's list-drawn
// tracks in step with the lists.

#include "app/app_state.h"

namespace zv {

namespace {

bool hasTrack(const TimelineV3Document& document, TimelineV3TrackKind kind)
{
    for (const auto& track : document.tracks)
        if (track.kind == kind) return true;
    return false;
}

}  // namespace

void AppState::writeListFile(ListFile file)
{
    if (!currentProject()) return;
    // Failures of another project's files are that project's business; its lists are gone.
    if (unsavedProject_ != currentProject()) unsavedListFiles_.clear();
    unsavedProject_ = currentProject();
    unsavedListFiles_.insert(file);
    // Each file is written whole from its list, so one success also brings up to date any
    // file whose earlier write failed.
    for (ListFile pending : std::set<ListFile>(unsavedListFiles_)) {
        Status written;
        switch (pending) {
        case ListFile::edit: written = writeEditFile(*currentProject(), slices()); break;
        case ListFile::zoom: written = writeZoomFile(*currentProject(), segments()); break;
        case ListFile::overlays: written = writeOverlaysFile(*currentProject(), overlays()); break;
        }
        if (written)
            unsavedListFiles_.erase(pending);
        else
            errorMessage = written.error().description;
    }
}

void AppState::resyncListTracks(TimelineV3Document& document) const
{
    // Only tracks the document has: a track the user deleted stays deleted.
    const std::vector<ClipSlice> cuts = effectiveSlices();
    if (hasTrack(document, TimelineV3TrackKind::cameraMotion)) document.syncCameraMotion(segments(), cuts);
    if (hasTrack(document, TimelineV3TrackKind::overlay)) document.syncOverlays(overlays(), cuts, sourceDuration);
    const bool dubbed = audioLanguage() != "original" && audioLanguage() != "narration";
    if (hasTrack(document, dubbed ? TimelineV3TrackKind::translation : TimelineV3TrackKind::captions))
        document.syncCaptions(subtitleClips(), cuts, audioLanguage(), dubbed);
}

}  // namespace zv
