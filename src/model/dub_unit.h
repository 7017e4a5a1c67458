#pragma once
// One dubbed sentence of a language. The list of one language is the project file
// "dub_" + code + ".units.json": a JSON array of these objects, `i` ascending from 0.
//
// Times are seconds. Source times are on the time base of the transcribed words; the
// placed and subtitle times are on the edited timeline of the dubbed track.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json_coding.h"

namespace zv {

struct DubUnit {
    int64_t i = 0;            // position in the list, counted from 0
    double srcStart = 0;
    double srcEnd = 0;
    double gapAfter = 0;      // silence up to the next unit (or the video's end); never negative
    std::string srcText;
    std::string tgtText;      // empty until translated
    double placedStart = 0;   // where the synthesised clip starts in the dubbed track
    double tgtDuration = 0;   // length of the synthesised clip before time-scaling
    double stretch = 1.0;     // the laid length is tgtDuration × stretch
    std::string flag;         // empty or "tooLong"
    double slot = 0;          // time available to the line
    bool translated = true;   // the unit has a target-language line of its own
    std::optional<double> subStart;  // set once the user moved or resized the subtitle
    std::optional<double> subEnd;

    bool operator==(const DubUnit&) const = default;
};

// A unit whose line has no sound: its synthesis failed or its clip was refused, and its length
// is 0 (as for a unit never spoken). Such a line has no subtitle.
inline bool hasNoSound(const DubUnit& unit) { return !(unit.tgtDuration > 0); }

// Every key is required except "subStart" and "subEnd" (absent or null: none);
// unknown keys are ignored; a wrong type fails.
bool readJson(const Json& json, DubUnit& out, std::string& error);
// Every field in declaration order; "subStart"/"subEnd" only when set.
OrderedJson toJson(const DubUnit& unit);

}  // namespace zv
