#pragma once
// A lenient SRT reader: blocks separated by a blank line, the first line holding "-->" is
// the time line, the lines after it are the text. A block that does not read as a cue is
// skipped; the parser never fails. Pure; safe on any thread.

#include <string>
#include <string_view>
#include <vector>

#include "model/sub_cue.h"

namespace zv::DubbingEngine {

// Cues in the order of their blocks; none are sorted, merged or dropped for their timing
// (an end before its start, overlaps and out-of-order cues stay as written). Times must be
// finite "hours:minutes:seconds" with "," or "." before the fraction. A CR on its own
// inside a cue's text ends a line of that text, as a LF does (it never ends the cue).
std::vector<SubCue> parseSRT(std::string_view text);

// A cue's text as an SRT file can hold it: every line end (CR LF, CR or LF) becomes one LF,
// lines that are empty or only white space are dropped and the whole is trimmed, so text
// from a service or a user can neither end its cue early nor start cues of its own.
// Empty when nothing is left (such a cue is not written). parseSRT reads the result back
// as its lines joined by a space.
std::string srtCueText(std::string_view text);

}  // namespace zv::DubbingEngine
