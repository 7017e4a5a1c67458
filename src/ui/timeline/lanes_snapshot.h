#pragma once
// Everything the lanes area draws and hit-tests, taken from the application state when it
// changes (never while painting). Items are kept in seconds, sorted by start, so that a zoom
// step only rescales them.

#include <vector>

#include "app/app_state.h"
#include "ui/timeline/lane_dispatch.h"
#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/timeline_hits.h"

namespace zv {

// One element drawn on a lane, in edited seconds.
struct LaneItem {
    double start = 0;
    double length = 0;
    double minWidth = 0;  // points
    int index = -1;       // into the lane's source list
};

struct LanesSnapshot {
    std::vector<TimelineV3Track> tracks;  // visible tracks
    std::vector<TimelineRow> rows;
    std::vector<LaneContentPlan> plans;   // per visible track
    std::vector<double> opacity;          // per visible track
    std::vector<std::vector<LaneItem>> items;  // per visible track, sorted by start
    double editedDuration = 0;
    double d = 0.1;
    double heightScale = 0.7;
    double spacing = kTimelineSpacing;
    double totalHeight = kRulerHeight;
    bool hasMusic = false;
    AudioSettings audio;

    // The hit-test input for a drawn width `w`.
    TimelineHitInput hitInput(double w, double currentTime, bool blade, bool playheadShown) const;
    // The lane row of a visible track, or null.
    const TimelineRow* laneRow(int track) const;
};

LanesSnapshot makeLanesSnapshot(const AppState& state, double spacing);

}  // namespace zv
