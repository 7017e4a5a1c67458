// The batch time mapping gives, bit for bit, what one call per instant gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "model/slice_times.h"

namespace zv {
namespace {

// Gives each slice a fresh random id, so ids differ unless a test copies one.
ClipSlice sliceTimes(double start, double end) { return ClipSlice{Uuid::random(), start, end}; }

// Compares bit patterns, so 0.0 and -0.0 count as different. Any two NaNs count as equal, which
// plain == would never report.
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// A list with overlaps, moved pieces, shared boundaries, empty and backwards pieces and
// repeated starts, as a long hand-made edit can hold.
std::vector<ClipSlice> messyList(std::mt19937& random, int n)
{
    // Starts are whole tenths from 0 to 60 seconds.
    std::uniform_int_distribution<int> tenths(0, 600);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<ClipSlice> slices;
    for (int i = 0; i < n; ++i) {
        const double start = tenths(random) / 10.0;
        // Kind 0 gives an empty slice and kind 1 a slice one second backwards. Kind 2 starts where
        // the previous slice ends, falling through to the default when the list is still empty.
        // All other kinds give a forward slice of up to 6 seconds.
        switch (kind(random)) {
        case 0: slices.push_back(sliceTimes(start, start)); break;
        case 1: slices.push_back(sliceTimes(start, start - 1)); break;
        case 2:
            if (!slices.empty()) {
                slices.push_back(sliceTimes(slices.back().srcEnd, slices.back().srcEnd + 0.5));  // touches the last
                break;
            }
            [[fallthrough]];
        default: slices.push_back(sliceTimes(start, start + tenths(random) / 100.0)); break;
        }
    }
    return slices;
}

TEST(SliceTimes, MatchOneCallPerInstant)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A fixed seed makes the messy lists the same on every run.
    std::mt19937 random(52);
    struct Case {
        const char* name;
        std::vector<ClipSlice> slices;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one", {sliceTimes(0, 10)}},
        {"moved", {sliceTimes(10, 14), sliceTimes(0, 4)}},
        {"overlapping", {sliceTimes(4, 10), sliceTimes(0, 6), sliceTimes(5, 5)}},
        {"equal starts", {sliceTimes(0, 1), sliceTimes(5, 9), sliceTimes(5, 6)}},
        {"not numbers", {sliceTimes(nan, 3), sliceTimes(2, nan), sliceTimes(-inf, -1), sliceTimes(8, inf), sliceTimes(4, 6)}},
        {"messy, 40", messyList(random, 40)},
        {"messy, 3000", messyList(random, 3000)},
    };
    for (const Case& c : cases) {
        // The probes are NaN, the infinities, -1 and 0, each slice's start and end, a point just
        // after each start, and the double just below each start. A 200-point grid from -2 in
        // steps of 0.31 is added below.
        std::vector<double> times = {nan, -inf, inf, -1, 0};
        for (const ClipSlice& s : c.slices) {
            times.push_back(s.srcStart);
            times.push_back(s.srcEnd);
            times.push_back(s.srcStart + 0.05);
            times.push_back(std::nextafter(s.srcStart, -inf));
        }
        for (int k = 0; k < 200; ++k) times.push_back(k * 0.31 - 2);
        const std::vector<double> batch = outputTimes(c.slices, times);
        ASSERT_EQ(batch.size(), times.size()) << c.name;
        int wrong = 0;
        // The wrong counter limits reports to five per case, and the id loop below keeps adding to
        // it.
        for (size_t k = 0; k < times.size(); ++k)
            if (!sameDouble(batch[k], outputTime(c.slices, times[k])) && ++wrong <= 5)
                ADD_FAILURE() << c.name << ": at " << times[k] << " " << batch[k] << " instead of "
                              << outputTime(c.slices, times[k]);

        std::vector<ClipSlice> repeated = c.slices;
        // When the last slice reuses slice 1's id, lookup by id must give slice 1's start for the
        // last slice too.
        if (repeated.size() > 2) repeated[repeated.size() - 1].id = repeated[1].id;  // an id twice: the first counts
        const std::vector<double> starts = outputStarts(repeated);
        ASSERT_EQ(starts.size(), repeated.size()) << c.name;
        for (size_t i = 0; i < repeated.size(); ++i)
            if (!sameDouble(starts[i], outputStart(repeated[i].id, repeated)) && ++wrong <= 5)
                ADD_FAILURE() << c.name << ": slice " << i << " starts at " << starts[i] << " instead of "
                              << outputStart(repeated[i].id, repeated);
    }
}

}  // namespace
}  // namespace zv
