#include "render/cursor_track.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// Neighbours closer in time than this share in a sample's smoothed position.
constexpr double kSmoothingWindow = 0.08;

// Windows with fewer samples than this are added up neighbour by neighbour, exactly as the
// weighted average reads; wider ones (pointers reporting at several hundred moves a second,
// or a pile of events at one time) use running sums, so smoothing stays linear in the samples.
constexpr size_t kDirectNeighbours = 256;

struct Sample {
    double t;
    double x;
    double y;
};

// Sums over a run of samples: how many, Σt, Σx, Σy, Σt·x, Σt·y, with t taken from `origin`.
struct RunningSums {
    long double count = 0;
    long double t = 0;
    long double x = 0;
    long double y = 0;
    long double tx = 0;
    long double ty = 0;

    RunningSums plus(const Sample& s, double origin) const
    {
        const long double dt = static_cast<long double>(s.t) - origin;
        return {count + 1, t + dt, x + s.x, y + s.y, tx + dt * s.x, ty + dt * s.y};
    }
    RunningSums minus(const RunningSums& o) const
    {
        return {count - o.count, t - o.t, x - o.x, y - o.y, tx - o.tx, ty - o.ty};
    }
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

    // Running sums over the samples, for windows too crowded to add up one by one. Kept in
    // extended precision and relative to the first time, so that differences of two sums lose
    // almost nothing even for long recordings.
    const double origin = n > 0 ? samples.front().t : 0;
    std::vector<RunningSums> sums;
    const auto prefixSums = [&]() -> const std::vector<RunningSums>& {
        if (sums.empty()) {
            sums.resize(n + 1);
            for (size_t j = 0; j < n; ++j) sums[j + 1] = sums[j].plus(samples[j], origin);
        }
        return sums;
    };

    // The window of sample k is [lo, hi]: earlier samples while tk − tj ≤ window (k itself
    // always), later ones while tj − tk ≤ window. Both ends only move forwards as k does.
    size_t lo = 0;
    size_t hi = 0;
    for (size_t k = 0; k < n; ++k) {
        const Sample& sample = samples[k];
        while (sample.t - samples[lo].t > kSmoothingWindow) ++lo;
        if (hi < k) hi = k;
        while (hi + 1 < n && samples[hi + 1].t - sample.t <= kSmoothingWindow) ++hi;

        double weightSum = 0;
        double xSum = 0;
        double ySum = 0;
        if (hi - lo < kDirectNeighbours) {
            // Neighbour by neighbour, in walk order: backwards from k, then forwards.
            const auto add = [&](const Sample& neighbour) {
                const double w = 1 - 0.5 * std::abs(neighbour.t - sample.t) / kSmoothingWindow;
                weightSum += w;
                xSum += w * neighbour.x;
                ySum += w * neighbour.y;
            };
            for (size_t j = k + 1; j-- > lo;) add(samples[j]);
            for (size_t j = k + 1; j <= hi; ++j) add(samples[j]);
        } else {
            // Σ (1 − c·|tj − tk|) v over [lo, k] and (k, hi], with c = 0.5 / window:
            // before k it is (1 − c·tk)·Σv + c·Σt·v, after k (1 + c·tk)·Σv − c·Σt·v.
            const std::vector<RunningSums>& p = prefixSums();
            const RunningSums before = p[k + 1].minus(p[lo]);
            const RunningSums after = p[hi + 1].minus(p[k + 1]);
            const long double c = 0.5L / kSmoothingWindow;
            const long double tk = static_cast<long double>(sample.t) - origin;
            const auto weighted = [&](long double sumBefore, long double tSumBefore, long double sumAfter,
                                      long double tSumAfter) {
                return static_cast<double>((1 - c * tk) * sumBefore + c * tSumBefore + (1 + c * tk) * sumAfter -
                                           c * tSumAfter);
            };
            weightSum = weighted(before.count, before.t, after.count, after.t);
            xSum = weighted(before.x, before.tx, after.x, after.tx);
            ySum = weighted(before.y, before.ty, after.y, after.ty);
        }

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
