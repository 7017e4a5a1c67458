#pragma once
// The ruler's time labels: the step between them, their texts and their places. Pure.

#include <string>
#include <vector>

namespace zv {

inline constexpr double kRulerLabelSpacing = 72;  // points sought between labels
inline constexpr double kRulerLabelMargin = 16;   // label centres stay this far from either end
inline constexpr double kRulerLabelCentreY = 13;

// Whole minutes and seconds, "%d:%02d", the fraction dropped; minutes never wrap into hours.
// NaN, infinity and negative times read "0:00"; times beyond the integer range are capped.
std::string formatTimecode(double seconds);

// The smallest of 1, 2, 5, 10, 15, 30, 60, 120, 300, 600 s whose labels lie at least 72 points
// apart on a `w`-point ruler spanning `d` seconds; 600 when none does.
double rulerStep(double w, double d);

struct RulerLabel {
    std::string text;
    double x = 0;  // centre, points from the lanes' left edge
    bool operator==(const RulerLabel&) const = default;
};
// Labels for i = 0 … n (n = max(⌊d / step⌋, 1)), each centred at
// min(w − 16, max(i·step / d × w, 16)).
std::vector<RulerLabel> rulerLabels(double w, double d);

}  // namespace zv
