#pragma once
// Where each dubbed line is laid and how much faster than synthesised it plays.
//
// One global speaking rate keeps the narration's pace even and close to the recorded
// speech; a line moves onto a nearby click or zoom start when one lies close to its source
// sentence; no single line is sped up by more than 8 % over the global rate; lines that
// still overrun their slot are flagged; and no two lines overlap. Every decision is written
// to the project's debug log.

#include <filesystem>
#include <string>
#include <vector>

#include "model/dub_unit.h"

namespace zv::DubPipeline {

// The times (seconds of the screen recording) of the recorded clicks ("down" events of
// "events.json") and of the starts of the zoom shots ("zoom.json"), ascending, duplicates
// kept; an unreadable file adds nothing. Empty when "zorvella.eventAnchors" is stored as the
// Boolean false (any other value, or none, leaves anchors on).
std::vector<double> eventAnchors(const std::filesystem::path& projectDir);

}  // namespace zv::DubPipeline

namespace zv::DubTimingReconciler {

struct Placement {
    double start = 0;    // seconds on the words' timeline where the clip begins
    double stretch = 1;  // laid length = tgtDuration × stretch; never above 1
    std::string flag;    // "tooLong" when the sped-up clip still overruns its slot
    double slot = 0;     // seconds available to the line from `start`

    bool operator==(const Placement&) const = default;
};

// One placement per unit, in unit order. `anchors` must be ascending and on the same clock
// as the units' source times. A unit with tgtDuration 0 (a failed line) still gets one.
// Writes the rate line (when the rate is above 1.001), one line per unit and the tail
// warning (finite `videoDuration` only) to the project's debug log.
std::vector<Placement> reconcileTiming(const std::vector<DubUnit>& units, const std::vector<double>& anchors,
                                       const std::filesystem::path& projectDir, double videoDuration);

// The log lines reconcileTiming writes, without writing them (tests, tools).
std::vector<Placement> reconcileTiming(const std::vector<DubUnit>& units, const std::vector<double>& anchors,
                                       double videoDuration, std::vector<std::string>& logLines);

}  // namespace zv::DubTimingReconciler
