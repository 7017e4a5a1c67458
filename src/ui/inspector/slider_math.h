#pragma once
// The arithmetic of the inspector's sliders, apart from their drawing.
//
// Non-numbers never reach a drawing or a stored value unnoticed: a NaN pointer position or
// value counts as 0, a range whose upper end is not above its lower end gives the fraction 0,
// and a read-out of a non-finite number shows 0. Values written are not limited to the range:
// the range only limits the drawing.

#include <string>

namespace zv {

struct SliderRange {
    double lower = 0;
    double upper = 1;
};

// Where the value sits along the track, 0...1.
double displayFraction(double value, SliderRange range);

// The value of a pointer at `x` on a track `width` wide (a width below 1 counts as 1): the
// lower end left of the track (or for a NaN position), the upper end past it, stepless between.
double dragValue(double x, double width, SliderRange range);

// `format` (one floating-point conversion, a constant of the caller) applied to value × scale.
std::string paramReadout(const char* format, double value, double scale);

// The gain sliders: 0...2, 1.0 is unity.
inline constexpr SliderRange volumeRange{0, 2};
// A value within 0.03 of unity becomes exactly 1.0.
double snapToUnity(double value);
// The gain as drawn: limited to 0...2.
double volumeTrackValue(double value);
// "100%" near unity, else the signed difference from unity: "+50%", "-35%".
std::string volumeReadout(double value);

}  // namespace zv
