#include "base/media_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zv {
namespace {

int64_t roundHalfAway(long double x)
{
    return static_cast<int64_t>(std::llround(x));
}

// Brings two times to one timescale: their least common multiple when it fits,
// else the larger of the two (rounding the other).
int32_t commonTimescale(int32_t a, int32_t b)
{
    if (a == b) return a;
    const int64_t lcm = std::lcm(static_cast<int64_t>(a), static_cast<int64_t>(b));
    if (lcm <= std::numeric_limits<int32_t>::max()) return static_cast<int32_t>(lcm);
    return a > b ? a : b;
}

}  // namespace

namespace {

// The double nearest to n / d.
double nearestQuotient(int64_t n, int32_t d)
{
    // Below 2^53 both operands are exact doubles and one IEEE division rounds correctly. A
    // wider intermediate (long double) would round twice and can land one step off.
    constexpr int64_t exact = int64_t{1} << 53;
    if (d <= 0) return std::numeric_limits<double>::quiet_NaN();
    if (n >= -exact && n <= exact) return static_cast<double>(n) / d;

    // Otherwise the quotient of the rounded numerator is within one step of the true one: keep
    // whichever of it and its two neighbours lies nearest, compared exactly. Each candidate is
    // m·2^e (m an integer below 2^53); with S making every e + S non-negative, |n·2^S − m·d·2^(e+S)|
    // is the distance scaled by 2^S, and stays below 2^96 for any int64 n and int32 d here.
    const double guess = static_cast<double>(n) / d;
    const double candidates[3] = {std::nextafter(guess, -HUGE_VAL), guess, std::nextafter(guess, HUGE_VAL)};
    __int128 mantissas[3];
    int exponents[3];
    int lowest = 0;
    for (int k = 0; k < 3; ++k) {
        int e = 0;
        const double f = std::frexp(candidates[k], &e);
        mantissas[k] = static_cast<__int128>(std::ldexp(f, 53));
        exponents[k] = e - 53;
        lowest = k == 0 ? exponents[k] : std::min(lowest, exponents[k]);
    }
    const int shift = lowest < 0 ? -lowest : 0;
    const __int128 target = static_cast<__int128>(n) << shift;
    int best = 1;
    __int128 bestDistance = -1;
    for (int k : {1, 0, 2}) {
        const __int128 value = (mantissas[k] * d) << (exponents[k] + shift);
        const __int128 distance = target > value ? target - value : value - target;
        const bool even = (mantissas[k] & 1) == 0;
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && even)) {
            best = k;
            bestDistance = distance;
        }
    }
    return candidates[best];
}

}  // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale)
{
    if (!std::isfinite(seconds) || timescale <= 0) return invalid();
    const long double ticks = static_cast<long double>(seconds) * timescale;
    if (std::fabs(ticks) > 9.2e18L) return invalid();
    return MediaTime{roundHalfAway(ticks), timescale, true};
}

double MediaTime::seconds() const
{
    if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
    return nearestQuotient(value, timescale);
}

MediaTime MediaTime::converted(int32_t newTimescale) const
{
    if (!isValid() || newTimescale <= 0) return invalid();
    if (newTimescale == timescale) return *this;
    const __int128 scaled = static_cast<__int128>(value) * newTimescale;
    // Round half away from zero in exact integer arithmetic: compare twice the remainder.
    const __int128 magnitude = scaled >= 0 ? scaled : -scaled;
    __int128 q = magnitude / timescale;
    if (2 * (magnitude % timescale) >= timescale) ++q;
    if (scaled < 0) q = -q;
    return MediaTime{static_cast<int64_t>(q), newTimescale, true};
}

MediaTime MediaTime::operator*(double factor) const
{
    if (!isValid() || !std::isfinite(factor)) return invalid();
    return MediaTime{roundHalfAway(static_cast<long double>(value) * factor), timescale, true};
}

MediaTime MediaTime::operator+(const MediaTime& other) const
{
    if (!isValid() || !other.isValid()) return invalid();
    const int32_t ts = commonTimescale(timescale, other.timescale);
    return MediaTime{converted(ts).value + other.converted(ts).value, ts, true};
}

MediaTime MediaTime::operator-(const MediaTime& other) const
{
    if (!isValid() || !other.isValid()) return invalid();
    const int32_t ts = commonTimescale(timescale, other.timescale);
    return MediaTime{converted(ts).value - other.converted(ts).value, ts, true};
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const
{
    const bool a = isValid();
    const bool b = other.isValid();
    if (!a || !b) return a == b ? std::strong_ordering::equal : (a ? std::strong_ordering::less : std::strong_ordering::greater);
    const __int128 lhs = static_cast<__int128>(value) * other.timescale;
    const __int128 rhs = static_cast<__int128>(other.value) * timescale;
    if (lhs < rhs) return std::strong_ordering::less;
    if (lhs > rhs) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

MediaTime min(const MediaTime& a, const MediaTime& b) { return b < a ? b : a; }
MediaTime max(const MediaTime& a, const MediaTime& b) { return a < b ? b : a; }

TimeRange TimeRange::fromSeconds(double start, double duration, int32_t timescale)
{
    return TimeRange{MediaTime::fromSeconds(start, timescale), MediaTime::fromSeconds(duration, timescale)};
}

TimeRange TimeRange::fromStartEnd(const MediaTime& start, const MediaTime& end)
{
    if (!start.isValid() || !end.isValid()) return invalid();
    return TimeRange{start, end - start};
}

bool TimeRange::contains(const MediaTime& t) const
{
    return isValid() && t.isValid() && start <= t && t < end();
}

TimeRange TimeRange::intersection(const TimeRange& other) const
{
    if (!isValid() || !other.isValid()) return invalid();
    const MediaTime s = max(start, other.start);
    const MediaTime e = min(end(), other.end());
    if (e <= s) return TimeRange{s, MediaTime{0, s.timescale, true}};
    return fromStartEnd(s, e);
}

}  // namespace zv
