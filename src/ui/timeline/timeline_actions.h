#pragma once
// What the timeline asks of the application state, in one place: exact seeks, track selection
// from a lane or header, the snap key. Main thread only.

#include "app/app_state.h"

namespace zv {

// currentTime = t and an exact seek of the preview player (timescale 600, no tolerance).
void seekTimelineTo(AppState& state, double t);

// selectedV3TrackID = the track; a caption or dubbing track then shows its subtitle line alone.
void selectTimelineTrack(AppState& state, const TimelineV3Track& track);

// Shows only the kind's subtitle line in the preview (captions or dubbing; others: nothing).
void focusSubtitleLine(AppState& state, TimelineV3TrackKind kind);

// Flips snapping, unless the timeline may not be edited now; the state stores the setting.
void toggleSnap(AppState& state);

}  // namespace zv
