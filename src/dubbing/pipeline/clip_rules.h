#pragma once
// How long a line's speech clip may be, on every dubbing road, and how a clip over that limit
// is told. Pure; any thread.

#include <string>

namespace zv::DubPipeline {

// The longest clip a line may have, in seconds: 4 times the time the line was spoken in
// (`lineSeconds`, with up to 0.5 s of the pause after it, `pauseAfter`), counted as at least
// 1 s. A reading of a line is never that slow, and a far longer clip (minutes answered for a
// two-second line) would stretch or push the whole track; such a clip is refused and its line
// stays silent, on every dubbing road. A length that is not a number counts as 0.
double longestClip(double lineSeconds, double pauseAfter);

// A refused clip's length and the limit it went over, as texts of seconds ("." whatever the
// locale), so that the clip's always reads above the limit's: one decimal, or as many more (up
// to three, both figures alike) as that takes ("4.05" where "4.00" was allowed, never "4.0"
// where "4.0" was). A clip less than a millisecond over reads a millisecond over.
struct OverLimit {
    std::string clip;
    std::string limit;

    bool operator==(const OverLimit&) const = default;
};
OverLimit overLimitFigures(double clipSeconds, double limitSeconds);

}  // namespace zv::DubPipeline
