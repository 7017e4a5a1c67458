#include "render/cursor_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace zv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

MouseEvent move(double t, double x, double y = 0) { return {t, "move", x, y}; }

TEST(CursorTrackSmoothing, NeighboursWithinEightyMillisecondsShareTheirPositions)
{
    const CursorTrack track({move(0, 0), move(0.05, 10), move(0.2, 100)});

    EXPECT_EQ(track.ts(), (std::vector<double>{0, 0.05, 0.2}));
    ASSERT_EQ(track.xs().size(), 3u);
    EXPECT_NEAR(track.xs()[0], 110.0 / 27, 1e-12);
    EXPECT_NEAR(track.xs()[1], 160.0 / 27, 1e-12);
    EXPECT_DOUBLE_EQ(track.xs()[2], 100);
}

TEST(CursorTrackSmoothing, WindowEdgeIsIncludedAtHalfWeightAndUsesRawNeighbours)
{
    // 0.0625 s apart (exact in binary): weight 1 - 0.5 * 0.0625 / 0.08 = 0.609375.
    // The middle sample sees both raw neighbours, not their smoothed values.
    const CursorTrack track({move(0, 0, 0), move(0.0625, 64, 32), move(0.125, 128, 64)});
    const double w = 0.609375;
    EXPECT_NEAR(track.xs()[1], (w * 0 + 64 + w * 128) / (1 + 2 * w), 1e-12);
    EXPECT_NEAR(track.ys()[1], (w * 0 + 32 + w * 64) / (1 + 2 * w), 1e-12);
    EXPECT_NEAR(track.xs()[0], (0 + w * 64) / (1 + w), 1e-12);

    // Exactly 0.08 s apart: both count each other with weight 0.5.
    const CursorTrack edge({move(0, 0), move(0.08, 30)});
    EXPECT_NEAR(edge.xs()[0], 10, 1e-12);
    EXPECT_NEAR(edge.xs()[1], 20, 1e-12);
}

TEST(CursorTrackSmoothing, SamplesAtTheSameTimeWeighEachOtherFully)
{
    const CursorTrack track({move(1, 0, 4), move(1, 10, 8), move(3, 50, 50)});
    EXPECT_DOUBLE_EQ(track.xs()[0], 5);
    EXPECT_DOUBLE_EQ(track.xs()[1], 5);
    EXPECT_DOUBLE_EQ(track.ys()[0], 6);
    EXPECT_DOUBLE_EQ(track.ys()[1], 6);
}

TEST(CursorTrackSmoothing, UnsortedInputGivesTheTrackOfTheSortedInput)
{
    const std::vector<MouseEvent> sorted = {move(0, 0), move(0.03, 5, 1), move(0.06, 9, 2), move(0.5, 40, 3),
                                            move(0.5, 41, 4), move(1.2, 80, 5)};
    const std::vector<MouseEvent> shuffled = {sorted[3], sorted[5], sorted[0], sorted[4], sorted[2], sorted[1]};
    const CursorTrack a(sorted);
    const CursorTrack b(shuffled);
    EXPECT_EQ(a.ts(), b.ts());
    EXPECT_EQ(a.ys(), b.ys());
    EXPECT_EQ(a.xs(), b.xs());
}

// A pointer track as a recorder writes it: about 125 moves a second with uneven gaps, a few
// events sharing a time stamp, a burst of fast moves, pauses, and drifting positions with
// jitter. Deterministic (its own generator), so its smoothed points can be pinned down.
std::vector<MouseEvent> recordedLikeTrack()
{
    uint64_t state = 0x2545F4914F6CDD1DULL;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    };
    std::vector<MouseEvent> events;
    double t = 0.25, x = 640, y = 360;
    for (int i = 0; i < 1500; ++i) {
        const double r = next();
        if (r < 0.02) t += 0.3 + next();                 // a pause
        else if (r > 0.97) t += 0;                       // a second event at the same time
        else if (i % 200 < 40) t += 0.001 + 0.002 * next();  // a burst of fast moves
        else t += 0.004 + 0.008 * next();
        x += 40 * std::sin(i * 0.05) + 6 * (next() - 0.5);
        y += 25 * std::cos(i * 0.031) + 6 * (next() - 0.5);
        events.push_back({t, i % 97 == 0 ? "down" : "move", std::round(x * 2) / 2, std::round(y * 2) / 2});
    }
    return events;
}

// Each sample's weighted average over its neighbours, added up one neighbour at a time in the
// walk order (backwards from the sample, then forwards): the reference the fast path must match.
void smoothDirectly(const std::vector<MouseEvent>& sortedEvents, std::vector<double>& xs, std::vector<double>& ys)
{
    const size_t n = sortedEvents.size();
    for (size_t k = 0; k < n; ++k) {
        const MouseEvent& s = sortedEvents[k];
        double ws = 0, xsum = 0, ysum = 0;
        const auto add = [&](const MouseEvent& e) {
            const double w = 1 - 0.5 * std::abs(e.t - s.t) / 0.08;
            ws += w;
            xsum += w * e.x;
            ysum += w * e.y;
        };
        for (size_t j = k + 1; j-- > 0 && s.t - sortedEvents[j].t <= 0.08;) add(sortedEvents[j]);
        for (size_t j = k + 1; j < n && sortedEvents[j].t - s.t <= 0.08; ++j) add(sortedEvents[j]);
        xs.push_back(ws > 0 ? xsum / ws : s.x);
        ys.push_back(ws > 0 ? ysum / ws : s.y);
    }
}

TEST(CursorTrackSmoothing, RecordedTrackKeepsItsGoldenPoints)
{
    const std::vector<MouseEvent> events = recordedLikeTrack();
    const CursorTrack track(events);
    ASSERT_EQ(track.xs().size(), 1500u);

    // Bit for bit the neighbour-by-neighbour average of every sample...
    std::vector<MouseEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MouseEvent& a, const MouseEvent& b) { return a.t < b.t; });
    std::vector<double> xs, ys;
    smoothDirectly(sorted, xs, ys);
    EXPECT_EQ(track.xs(), xs);
    EXPECT_EQ(track.ys(), ys);

    // ...and the points this track has always had.
    double xSum = 0, ySum = 0;
    for (size_t i = 0; i < track.xs().size(); ++i) {
        xSum += track.xs()[i];
        ySum += track.ys()[i];
    }
    EXPECT_EQ(xSum, 0x1.0bf678165019fp+21);
    EXPECT_EQ(ySum, 0x1.fc31cbb02cfd9p+18);
    EXPECT_EQ(track.xs()[17], 0x1.78eb1c8b9684fp+9);
    EXPECT_EQ(track.ys()[17], 0x1.2a0011673f8ffp+9);
    EXPECT_EQ(track.xs()[1234], 0x1.0f712e777b9f5p+10);
    EXPECT_EQ(track.ys()[1234], 0x1.84b352e70816cp+9);
}

TEST(CursorTrackSmoothing, DenseBurstsMatchTheNeighbourByNeighbourAverage)
{
    // Thousands of events within the window of each sample, and a pile of events at one time.
    std::vector<MouseEvent> events;
    for (int i = 0; i < 6000; ++i) events.push_back(move(100 + i * 0.0001, 1000 + 300 * std::sin(i * 0.01), i % 7));
    for (int i = 0; i < 500; ++i) events.push_back(move(100.7, i, -i));
    for (int i = 0; i < 200; ++i) events.push_back(move(100.72 + i * 0.01, 5 * i, 2 * i));
    const CursorTrack track(events);
    std::vector<MouseEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MouseEvent& a, const MouseEvent& b) { return a.t < b.t; });
    std::vector<double> xs, ys;
    smoothDirectly(sorted, xs, ys);
    ASSERT_EQ(track.xs().size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        ASSERT_NEAR(track.xs()[i], xs[i], 1e-6) << i;
        ASSERT_NEAR(track.ys()[i], ys[i], 1e-6) << i;
    }
}

TEST(CursorTrackPosition, TwoSamplesMeetHalfWay)
{
    const CursorTrack track({move(0, 0, 0), move(1, 100, 50)});
    EXPECT_EQ(track.position(0.5), (CursorPoint{50, 25}));
}

TEST(CursorTrackPosition, EndsAndInnerSamplesAreExact)
{
    const CursorTrack track({move(0, 3, 4), move(1, 20, 10), move(2, 7, 30), move(4, 60, 5)});
    struct Case {
        double t;
        CursorPoint expected;
    };
    const Case cases[] = {
        {-5, {3, 4}}, {0, {3, 4}}, {1, {20, 10}}, {2, {7, 30}}, {4, {60, 5}}, {9, {60, 5}}, {kInf, {60, 5}},
        {-kInf, {3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(track.position(c.t), c.expected) << c.t;
}

TEST(CursorTrackPosition, UniformCatmullRomThroughTheSmoothedSamples)
{
    // Samples one second apart are not smoothed. The outer control points repeat the end
    // samples, so the flat first span dips before the rise instead of running straight.
    const CursorTrack steps({move(0, 0), move(1, 0), move(2, 10), move(3, 10)});
    EXPECT_DOUBLE_EQ(steps.position(1.5).x, 5);
    EXPECT_DOUBLE_EQ(steps.position(1.25).x, 2.03125);
    EXPECT_DOUBLE_EQ(steps.position(0.5).x, -0.625);

    // The parameter runs evenly over each span whatever its length in time.
    const CursorTrack line({move(0, 0), move(1, 10), move(5, 20), move(6, 30)});
    EXPECT_DOUBLE_EQ(line.position(3).x, 15);
    EXPECT_DOUBLE_EQ(line.position(2).x, 12.5);
    EXPECT_DOUBLE_EQ(line.position(0.5).x, 4.375);
}

TEST(CursorTrackPosition, HalvingSearchFindsTheRightSpanInALongTrack)
{
    std::vector<MouseEvent> events;
    for (int i = 0; i < 101; ++i) events.push_back(move(i * 0.5, i * 4.0, -i * 2.0));
    const CursorTrack track(events);
    // A straight, evenly sampled line stays straight between inner samples.
    for (double t : {0.7, 7.3, 25.0, 31.77, 49.2}) {
        EXPECT_NEAR(track.position(t).x, t * 8, 1e-9) << t;
        EXPECT_NEAR(track.position(t).y, -t * 4, 1e-9) << t;
    }
}

TEST(CursorTrackGuards, DegenerateInputsGiveFiniteAnswers)
{
    const CursorTrack empty({});
    EXPECT_EQ(empty.position(1), (CursorPoint{0, 0}));
    EXPECT_EQ(empty.position(kNaN), (CursorPoint{0, 0}));

    // One sample (a single click) and a time that is not a number: no span to read past.
    const CursorTrack single({move(2, 7, 8)});
    for (double t : {-1.0, 2.0, 3.0, kNaN, kInf}) EXPECT_EQ(single.position(t), (CursorPoint{7, 8})) << t;

    const CursorTrack two({move(0, 0, 0), move(1, 10, 10), move(2, 20, 20)});
    EXPECT_EQ(two.position(kNaN), (CursorPoint{0, 0}));
}

TEST(CursorTrackGuards, SamplesWithoutFiniteTimeOrPositionAreLeftOut)
{
    const CursorTrack track({move(0.5, 10, 10), move(kNaN, 99, 99), move(0.51, kNaN, 0), move(0.52, 0, kInf),
                             move(kInf, 1, 1), move(2, 30, 40)});
    EXPECT_EQ(track.ts(), (std::vector<double>{0.5, 2}));
    EXPECT_EQ(track.xs(), (std::vector<double>{10, 30}));
    for (double t : {0.0, 0.7, 1.3, 2.5}) {
        const CursorPoint p = track.position(t);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << t;
    }
}

TEST(CursorTrackConcurrency, ManyReadersSeeTheSameAnswers)
{
    std::vector<MouseEvent> events;
    for (int i = 0; i < 400; ++i) events.push_back(move(i / 60.0, std::sin(i * 0.1) * 500, i * 1.5));
    const CursorTrack track(events);

    std::vector<CursorPoint> expected;
    for (int i = 0; i < 1000; ++i) expected.push_back(track.position(i * 0.007));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            for (int i = 999; i >= 0; --i)
                if (!(track.position(i * 0.007) == expected[i])) ++mismatches[r];
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zv
