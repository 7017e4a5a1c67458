#include "base/media_time.h"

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
    return static_cast<double>(static_cast<long double>(value) / timescale);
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
