#pragma once
// The one arbiter of the lanes area: which element a pointer press at a point belongs to.
// Order, first match wins: the blade layer over everything; the playhead's head over the
// ruler; the ruler over the lanes; inside a lane its items over its ground, the ground over
// the row; the row over the area. Hidden and locked rows take nothing, so a press there (like
// one in a gap between rows or on the music row's background) reaches the area. Pure.
//
// Coordinates: points in the lanes area (x from the lanes' left edge, y from the ruler's top).

#include <string>
#include <vector>

#include "ui/timeline/lane_dispatch.h"
#include "ui/timeline/timeline_geometry.h"

namespace zv {

inline constexpr double kPlayheadHeadSize = 11;
inline constexpr double kPlayheadHeadHitRadius = 13.5;  // the head grown by 8 points

struct LaneHitInfo {
    bool takesInput = true;
    GroundClick groundClick = GroundClick::selectTrack;
};

struct TimelineHitInput {
    std::vector<TimelineRow> rows;
    std::vector<LaneHitInfo> lanes;  // one per visible track, by row.track
    double w = 0;
    double height = 0;          // totalTracksHeight
    double playheadX = 0;       // the head's centre, already clamped to 0 … w
    bool playheadShown = true;
    bool blade = false;         // the blade tool is active
};

struct TimelineHit {
    enum class Kind { none, blade, playheadHead, ruler, laneGround, laneRow, area };
    Kind kind = Kind::none;
    int track = -1;  // visible-track index for laneGround and laneRow
    GroundClick groundClick = GroundClick::selectTrack;
    bool operator==(const TimelineHit&) const = default;
};

TimelineHit hitTest(const TimelineHitInput& input, double x, double y);

// The playhead head's centre: x clamped to 0 … w, half the head below the top.
double playheadCentreX(double currentTime, double w, double d);

}  // namespace zv
