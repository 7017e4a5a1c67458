#pragma once
// The one arbiter of the lanes area: which element a pointer press at a point belongs to.
// Order, first match wins: the blade layer over everything; the playhead's head over the
// ruler; the ruler over the lanes; inside a lane its gain line's band over its items (a later
// item over an earlier one), the items over its ground, the ground over the row; the row over
// the area. On the music row: the gain band, then the music chip, then the area. Hidden and locked rows take nothing, so a press there (like
// one in a gap between rows or on the music row's background) reaches the area. Pure.
//
// Coordinates: points in the lanes area (x from the lanes' left edge, y from the ruler's top).

#include <optional>
#include <string>
#include <vector>

#include "ui/timeline/lane_dispatch.h"
#include "ui/timeline/lane_items.h"
#include "ui/timeline/timeline_geometry.h"

namespace zv {

inline constexpr double kPlayheadHeadSize = 11;
inline constexpr double kPlayheadHeadHitRadius = 13.5;  // the head grown by 8 points

// An item that takes presses, in points of the area.
struct LaneHitItem {
    double x = 0;
    double width = 0;
    LaneItemKind kind = LaneItemKind::sliceChip;
    int index = -1;       // into the lane's source list
    double edgeGrab = 0;  // points at each end that grab that edge rather than the body
    double edgeOutset = 0;  // how far the edge grab reaches outside the item
};

struct LaneHitInfo {
    bool takesInput = true;
    GroundClick groundClick = GroundClick::selectTrack;
    std::optional<double> gainY = std::nullopt;  // the gain line's y in the area; its band is 14 points tall
    std::vector<LaneHitItem> items = {};  // in drawing order: a later one lies over an earlier one
};

// The music row's pressable parts, in points of the area.
struct MusicHitInfo {
    double chipX = 0;
    double chipWidth = 0;
    double gainY = 0;
};

struct TimelineHitInput {
    std::vector<TimelineRow> rows;
    std::vector<LaneHitInfo> lanes;  // one per visible track, by row.track
    double w = 0;
    double height = 0;          // totalTracksHeight
    double playheadX = 0;       // the head's centre, already clamped to 0 … w
    bool playheadShown = true;
    bool blade = false;         // the blade tool is active
    std::optional<MusicHitInfo> music;  // while the music row is shown
};

enum class ItemPart : uint8_t { body, leadingEdge, trailingEdge };

struct TimelineHit {
    enum class Kind { none, blade, playheadHead, ruler, gainLine, laneItem, musicChip, laneGround, laneRow, area };
    Kind kind = Kind::none;
    int track = -1;  // visible-track index for gainLine, laneItem, laneGround and laneRow; -1: music row
    GroundClick groundClick = GroundClick::selectTrack;
    LaneItemKind item = LaneItemKind::sliceChip;  // laneItem; gainLine: the item under the band
    int index = -1;  // laneItem: into the lane's source list; gainLine: the item under the band, or -1
    ItemPart part = ItemPart::body;               // laneItem
    bool operator==(const TimelineHit&) const = default;
};

TimelineHit hitTest(const TimelineHitInput& input, double x, double y);

// The playhead head's centre: x clamped to 0 … w, half the head below the top.
double playheadCentreX(double currentTime, double w, double d);

}  // namespace zv
