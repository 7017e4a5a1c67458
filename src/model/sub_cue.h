#pragma once
// One subtitle cue read from an SRT file. A plain value: not coded to JSON.

#include <string>

namespace zv {

struct SubCue {
    double start = 0;  // seconds
    double end = 0;    // seconds; may lie before `start` when the file says so
    std::string text;  // the cue's lines joined into one

    bool operator==(const SubCue&) const = default;
};

}  // namespace zv
