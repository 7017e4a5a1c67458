#pragma once
// One transcribed word with its times (seconds from the start of the transcribed
// microphone track). The words of a project are cached in "transcript.words.json": a
// compact JSON array of these objects in transcription order.

#include <string>

#include "base/json_coding.h"

namespace zv {

struct DubWord {
    double t0 = 0;
    double t1 = 0;
    std::string text;  // as transcribed, with one leading blank where the blank rule put one

    bool operator==(const DubWord&) const = default;
};

// "t0", "t1" and "text" are all required; unknown keys are ignored.
bool readJson(const Json& json, DubWord& out, std::string& error);
OrderedJson toJson(const DubWord& word);

}  // namespace zv
