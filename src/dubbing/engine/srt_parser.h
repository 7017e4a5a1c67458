#pragma once
// A lenient SRT reader: blocks separated by a blank line, the first line holding "-->" is
// the time line, the lines after it are the text. A block that does not read as a cue is
// skipped; the parser never fails. Pure; safe on any thread.

#include <string_view>
#include <vector>

#include "model/sub_cue.h"

namespace zv::DubbingEngine {

// Cues in the order of their blocks; none are sorted, merged or dropped for their timing
// (an end before its start, overlaps and out-of-order cues stay as written). Times must be
// finite "hours:minutes:seconds" with "," or "." before the fraction.
std::vector<SubCue> parseSRT(std::string_view text);

}  // namespace zv::DubbingEngine
