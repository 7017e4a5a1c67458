#include "render/cursor_track.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// Neighbours closer in time than this share in a sample's smoothed position.
constexpr double kSmoothingWindow = 0.08;

struct Sample {
    double t;
    double x;
    double y;
};

double catmullRom(double p0, double p1, double p2, double p3, double u)
{
    return 0.5 * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                  (3 * p1 - p0 - 3 * p2 + p3) * u * u * u);
}

}  // namespace

CursorTrack::CursorTrack(const std::vector<MouseEvent>& events)
{
    std::vector<Sample> samples;
    samples.reserve(events.size());
    for (const MouseEvent& event : events) {
        // A time that is not a number has no place on the path (and would break the sort's
        // ordering); a position that is not finite would spread into every neighbour's average.
        if (!std::isfinite(event.t) || !std::isfinite(event.x) || !std::isfinite(event.y)) continue;
        samples.push_back({event.t, event.x, event.y});
    }
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.t < b.t; });

    const size_t n = samples.size();
    ts_.reserve(n);
    xs_.reserve(n);
    ys_.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const Sample& sample = samples[k];
        double weightSum = 0;
        double xSum = 0;
        double ySum = 0;
        const auto add = [&](const Sample& neighbour) {
            const double w = 1 - 0.5 * std::abs(neighbour.t - sample.t) / kSmoothingWindow;
            weightSum += w;
            xSum += w * neighbour.x;
            ySum += w * neighbour.y;
        };
        for (size_t j = k + 1; j-- > 0 && sample.t - samples[j].t <= kSmoothingWindow;) add(samples[j]);
        for (size_t j = k + 1; j < n && samples[j].t - sample.t <= kSmoothingWindow; ++j) add(samples[j]);

        ts_.push_back(sample.t);
        if (weightSum > 0) {
            xs_.push_back(xSum / weightSum);
            ys_.push_back(ySum / weightSum);
        } else {
            xs_.push_back(sample.x);
            ys_.push_back(sample.y);
        }
    }
}

CursorPoint CursorTrack::position(double t) const
{
    const size_t n = ts_.size();
    if (n == 0) return {0, 0};
    // `!(t > first)` also sends a time that is not a number to the first sample: with one
    // sample, or with such a time, there is no span to interpolate in.
    if (!(t > ts_.front())) return {xs_.front(), ys_.front()};
    if (t >= ts_.back()) return {xs_.back(), ys_.back()};

    size_t lo = 0;
    if (n >= 3) {
        size_t hi = n - 1;
        while (hi - lo >= 2) {
            const size_t mid = (lo + hi) / 2;
            if (t >= ts_[mid]) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
    }

    const double span = ts_[lo + 1] - ts_[lo];
    const double u = span > 0 ? (t - ts_[lo]) / span : 0;

    const size_t i0 = lo > 0 ? lo - 1 : 0;
    const size_t i1 = lo;
    const size_t i2 = lo + 1;
    const size_t i3 = lo + 2 < n ? lo + 2 : lo + 1;
    return {catmullRom(xs_[i0], xs_[i1], xs_[i2], xs_[i3], u), catmullRom(ys_[i0], ys_[i1], ys_[i2], ys_[i3], u)};
}

}  // namespace zv
