#pragma once
// An easing curve from (0, 0) to (1, 1) with two control points, in the form of a
// style-sheet cubic-bezier() timing function: x is the progress of time, y the progress
// of the move. A pure value; any thread may evaluate it.

#include <vector>

namespace zv {

struct CubicBezier {
    double x1 = 0.25;
    double y1 = 0.1;
    double x2 = 0.25;
    double y2 = 1.0;

    CubicBezier() = default;
    CubicBezier(double x1, double y1, double x2, double y2) : x1(x1), y1(y1), x2(x2), y2(y2) {}
    // Takes x1, y1, x2, y2 from the list's first four numbers; positions the list does
    // not reach keep the defaults above, numbers after the fourth are ignored. Settings
    // keep curves as lists of any length, so every length must give a usable curve.
    explicit CubicBezier(const std::vector<double>& array);

    // The eased value at progress x: 0 up to x = 0, 1 from x = 1 on. In between, the
    // curve parameter is found by at most ten Newton steps (no bisection fallback), so
    // curves whose X is not monotonic give the value where the iteration stopped.
    double y(double x) const;

    bool operator==(const CubicBezier&) const = default;
};

}  // namespace zv
