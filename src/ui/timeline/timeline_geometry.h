#pragma once
// The timeline's shared geometry: lane heights, row order, lane width and the mapping between
// edited-timeline seconds and points. Pure functions over values, safe on any thread.
//
// Units: points (= device-independent pixels) and seconds of the edited timeline. x is measured
// from the lanes' left edge; y from the top of the column of rows (the ruler's top).
// Every conversion turns a NaN or infinite input into 0 or the clamp before it is used.

#include <optional>
#include <vector>

#include "model/audio_settings.h"
#include "model/timeline/timeline_document.h"

namespace zv {

inline constexpr double kRulerHeight = 26;
inline constexpr double kTimelineSpacing = 5;  // the editor's row gap
inline constexpr double kRailWidth = 176;      // the editor's rail width
inline constexpr double kRailGap = 6;          // between the rail and the lanes
inline constexpr double kTimelineMargin = 12;  // the view is this much taller than its rows

// The value, or `fallback` when it is NaN or infinite.
double finiteOr(double value, double fallback);

// The document's tracks in document order without those of kind `translation`; empty with no
// document.
std::vector<TimelineV3Track> visibleTracks(const std::optional<TimelineV3Document>& document);

// Lane heights at the height scale `s` (0.7 … 1.9; outside it the nearer end holds).
double laneHeight(TimelineV3TrackKind kind, double s);
double defaultLaneHeight(double s);
double audioLaneHeight(double s);
double cameraMotionLaneHeight(double s);

// 26 + the lanes + one spacing per lane (+ the music row and its spacing).
double totalTracksHeight(const std::vector<TimelineV3Track>& tracks, double s, double spacing, bool hasMusic);

// One row of the column of rows (and of the rail beside it).
struct TimelineRow {
    enum class Kind { ruler, lane, music };
    Kind kind = Kind::ruler;
    int track = -1;  // index into the visible tracks for a lane
    double y = 0;
    double height = 0;
    bool operator==(const TimelineRow&) const = default;
};
// Ruler, one lane per visible track, then the music row; `spacing` between consecutive rows.
std::vector<TimelineRow> timelineRows(const std::vector<TimelineV3Track>& tracks, double s, double spacing,
                                      bool hasMusic);

// Horizontal layout of the lanes for a timeline `W` wide.
struct LaneWidths {
    double w0 = 50;        // the unzoomed lane width
    double w = 50;         // the drawn lane width
    bool scrolls = false;  // zoomed: the lanes sit in a horizontal scroller
    bool operator==(const LaneWidths&) const = default;
};
LaneWidths laneWidths(double W, double railW, double timelineScale);

// The duration the lanes span: max(editedDuration, 0.1).
double spanDuration(double editedDuration);

// x = t / d × w and t = x / w × d (0 when w or d is not positive).
double xForTime(double t, double w, double d);
double timeForX(double x, double w, double d);

// The time a tap at x seeks to: t = x / w × d, clamped to 0 … editedDuration.
double seekTimeForX(double x, double w, double d, double editedDuration);

// Opacity of a lane row, first match wins: hidden 0.12, muted 0.4, subtitle line off 0.35, else 1.
double laneOpacity(const TimelineV3Track& track, bool subtitleLineHidden);
// Hidden and locked rows take no pointer input at all.
bool laneTakesInput(const TimelineV3Track& track);

// The music chip's place in the music row.
struct MusicPlacement {
    double start = 0;     // seconds
    double duration = 0;  // seconds
    double x = 0;         // points
    double width = 0;     // points, at least 20
    bool operator==(const MusicPlacement&) const = default;
};
MusicPlacement musicPlacement(const AudioSettings& audio, double d, double w);

}  // namespace zv
