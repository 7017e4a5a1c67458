#include <cmath>

#include <gtest/gtest.h>

#include "base/media_time.h"

namespace zv {
namespace {

TEST(MediaTime, FromSecondsRoundsHalfAwayFromZero)
{
    struct Case { double seconds; int64_t value; };
    const Case cases[] = {{0.0, 0}, {1.0, 600}, {0.0025, 2}, {-0.0025, -2}, {0.00249, 1}, {12.345, 7407}};
    for (const auto& c : cases) EXPECT_EQ(MediaTime::fromSeconds(c.seconds).value, c.value) << c.seconds;
    EXPECT_FALSE(MediaTime::fromSeconds(NAN).isValid());
    EXPECT_FALSE(MediaTime::fromSeconds(INFINITY).isValid());
}

TEST(MediaTime, ArithmeticAcrossTimescalesIsExact)
{
    const MediaTime a{1, 600};
    const MediaTime b{1, 44100};
    const MediaTime sum = a + b;
    EXPECT_EQ(sum.timescale, 88200);
    EXPECT_EQ(sum.value, 147 + 2);
    EXPECT_EQ(MediaTime(MediaTime{600, 600}), (MediaTime{44100, 44100}));
    EXPECT_LT((MediaTime{599, 600}), (MediaTime{1, 1}));
    EXPECT_EQ((MediaTime{900, 600} - MediaTime{1, 2}).seconds(), 1.0);
}

TEST(MediaTime, InvalidPropagatesAndPrintsNaN)
{
    const MediaTime bad = MediaTime::invalid();
    EXPECT_TRUE(std::isnan(bad.seconds()));
    EXPECT_FALSE((bad + MediaTime{1, 600}).isValid());
    EXPECT_FALSE((bad * 2.0).isValid());
    EXPECT_LT((MediaTime{1000000, 1}), bad);
    EXPECT_TRUE(std::isnan(TimeRange::invalid().end().seconds()));
}

TEST(MediaTime, MultiplyKeepsTimescale)
{
    const MediaTime t{601, 600};
    EXPECT_EQ((t * 0.9).value, 541);  // 540.9 rounds to 541
    EXPECT_EQ((t * 0.5).value, 301);  // 300.5 rounds away from zero
    EXPECT_EQ((t * 0.5).timescale, 600);
}

TEST(TimeRange, ContainsAndIntersection)
{
    const TimeRange r = TimeRange::fromSeconds(1.0, 2.0);
    EXPECT_TRUE(r.contains(MediaTime::fromSeconds(1.0)));
    EXPECT_FALSE(r.contains(MediaTime::fromSeconds(3.0)));
    const TimeRange i = r.intersection(TimeRange::fromSeconds(2.5, 5.0));
    EXPECT_EQ(i.start.seconds(), 2.5);
    EXPECT_EQ(i.duration.seconds(), 0.5);
    EXPECT_TRUE(r.intersection(TimeRange::fromSeconds(4.0, 1.0)).isEmpty());
    EXPECT_FALSE(TimeRange::invalid().isValid());
}

}  // namespace
}  // namespace zv
