#include "ui/timeline/timeline_hits.h"

#include <algorithm>
#include <cmath>

namespace zv {

TimelineHit hitTest(const TimelineHitInput& input, double x, double y)
{
    using Kind = TimelineHit::Kind;
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    if (x < 0 || x > input.w || y < 0 || y > input.height) return {};
    if (input.blade) return {Kind::blade};
    if (input.playheadShown) {
        const double dx = x - input.playheadX;
        const double dy = y - kPlayheadHeadSize / 2;
        if (dx * dx + dy * dy <= kPlayheadHeadHitRadius * kPlayheadHeadHitRadius) return {Kind::playheadHead};
    }
    for (const TimelineRow& row : input.rows) {
        if (y < row.y || y >= row.y + row.height) continue;
        switch (row.kind) {
        case TimelineRow::Kind::ruler:
            return {Kind::ruler};
        case TimelineRow::Kind::music:
            return {Kind::area};
        case TimelineRow::Kind::lane: {
            if (row.track < 0 || row.track >= static_cast<int>(input.lanes.size())) return {Kind::area};
            const LaneHitInfo& lane = input.lanes[static_cast<std::size_t>(row.track)];
            if (!lane.takesInput) return {Kind::area};
            if (lane.groundClick == GroundClick::selectTrack) return {Kind::laneRow, row.track};
            return {Kind::laneGround, row.track, lane.groundClick};
        }
        }
    }
    return {Kind::area};
}

double playheadCentreX(double currentTime, double w, double d)
{
    return std::min(std::max(w, 0.0), std::max(xForTime(currentTime, w, d), 0.0));
}

}  // namespace zv
