#pragma once
// The drawn pointer's path: recorded pointer samples, each smoothed with a short weighted
// average of its neighbours in time, joined by a uniform Catmull-Rom spline.
//
// Units: positions keep the units and the top-left origin of the events they come from
// (points of the captured area); times keep the events' time base (seconds of the recording).
//
// Threads: the track is built once and never changed afterwards; `position` only reads, so
// compositors share one track (by `std::shared_ptr<const CursorTrack>`) and any number of
// frame workers may ask it at once.

#include <vector>

#include "model/recording_files.h"

namespace zv {

struct CursorPoint {
    double x = 0;
    double y = 0;

    bool operator==(const CursorPoint&) const = default;
};

class CursorTrack {
public:
    // Reads only `t`, `x` and `y`; the event type is not looked at. Events are sorted by time
    // (stable); events whose time or position is not a finite number are left out.
    explicit CursorTrack(const std::vector<MouseEvent>& events);

    // The pointer at time t: the end samples before the first and after the last time,
    // (0, 0) for a track without samples. Allocates nothing.
    CursorPoint position(double t) const;

    // The samples, all of equal length: times ascending, smoothed positions.
    const std::vector<double>& ts() const { return ts_; }
    const std::vector<double>& xs() const { return xs_; }
    const std::vector<double>& ys() const { return ys_; }

private:
    std::vector<double> ts_;
    std::vector<double> xs_;
    std::vector<double> ys_;
};

}  // namespace zv
