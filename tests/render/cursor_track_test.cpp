#include "render/cursor_track.h"

#include <gtest/gtest.h>

#include <cmath>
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
