#pragma once
// Exact media times: an int64 value over an int32 timescale (ticks per second).
// An invalid time stands for "unknown"; its seconds are NaN.

#include <compare>
#include <cstdint>

namespace zv {

inline constexpr int32_t kDefaultTimescale = 600;

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = kDefaultTimescale;
    bool valid = true;

    static constexpr MediaTime invalid() { return MediaTime{0, kDefaultTimescale, false}; }
    static constexpr MediaTime zero() { return MediaTime{}; }
    // Rounds to the nearest tick, halves away from zero. NaN or infinite seconds give invalid.
    static MediaTime fromSeconds(double seconds, int32_t timescale = kDefaultTimescale);

    bool isValid() const { return valid && timescale > 0; }
    double seconds() const;
    // Same instant over another timescale, rounded to the nearest tick.
    MediaTime converted(int32_t newTimescale) const;
    // Value times a factor at the same timescale, rounded half away from zero.
    MediaTime operator*(double factor) const;

    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;
    MediaTime& operator+=(const MediaTime& other) { return *this = *this + other; }
    MediaTime& operator-=(const MediaTime& other) { return *this = *this - other; }

    // Exact comparison across timescales; invalid times sort after every valid time
    // and are equal to each other.
    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == 0; }
};

MediaTime min(const MediaTime& a, const MediaTime& b);
MediaTime max(const MediaTime& a, const MediaTime& b);

struct TimeRange {
    MediaTime start;
    MediaTime duration;

    static constexpr TimeRange invalid() { return TimeRange{MediaTime::invalid(), MediaTime::invalid()}; }
    static TimeRange fromSeconds(double start, double duration, int32_t timescale = kDefaultTimescale);
    static TimeRange fromStartEnd(const MediaTime& start, const MediaTime& end);

    bool isValid() const { return start.isValid() && duration.isValid() && duration.value >= 0; }
    bool isEmpty() const { return !isValid() || duration.value == 0; }
    MediaTime end() const { return isValid() ? start + duration : MediaTime::invalid(); }
    // Half-open containment [start, end).
    bool contains(const MediaTime& t) const;
    // The overlap of two ranges; empty (at the later start) when they do not overlap.
    TimeRange intersection(const TimeRange& other) const;

    bool operator==(const TimeRange& other) const = default;
};

}  // namespace zv
