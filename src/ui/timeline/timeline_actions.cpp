#include "ui/timeline/timeline_actions.h"

#include "base/media_time.h"
#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/track_rail_rules.h"

namespace zv {

namespace {

// The state's own focusSubtitleTrack where it has one; until then the same two switches and
// the same refresh, done here.
template <class State>
void focusSubtitleTrackOf(State& state, TimelineV3TrackKind kind)
{
    if constexpr (requires { state.focusSubtitleTrack(kind); }) {
        state.focusSubtitleTrack(kind);
    } else {
        if (!isSubtitleTrack(kind)) return;
        state.showOriginalSubtitle = kind == TimelineV3TrackKind::captions;
        state.showTranslatedSubtitle = kind == TimelineV3TrackKind::dubbing;
        state.scheduleRefresh();
    }
}

}  // namespace

void seekTimelineTo(AppState& state, double t)
{
    const double time = finiteOr(t, 0);
    state.currentTime = time;
    if (state.player) state.player->seek(MediaTime::fromSeconds(time, 600), MediaTime::zero(), MediaTime::zero());
}

void selectTimelineTrack(AppState& state, const TimelineV3Track& track)
{
    state.selectedV3TrackID = track.id;
    if (isSubtitleTrack(track.kind)) focusSubtitleLine(state, track.kind);
}

void focusSubtitleLine(AppState& state, TimelineV3TrackKind kind)
{
    focusSubtitleTrackOf(state, kind);
}

void toggleSnap(AppState& state)
{
    if (!state.canEditTimeline()) return;
    state.snapEnabled = !state.snapEnabled();
}

}  // namespace zv
