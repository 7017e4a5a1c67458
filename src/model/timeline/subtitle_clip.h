#pragma once
// One subtitle line held in memory by the application state (no file of its own).
// `start` and `end` are seconds of the recording.

#include <optional>
#include <string>

namespace zv {

struct SubtitleClip {
    int id = 0;
    double start = 0;
    double end = 0;
    std::string text;
    std::optional<int> unitIndex;  // the dubbing unit the line belongs to
    bool tooLong = false;          // the dubbed line is too long for its slot
    bool stale = false;            // the dubbed audio no longer matches the text
    bool editable = false;

    bool operator==(const SubtitleClip&) const = default;
};

}  // namespace zv
