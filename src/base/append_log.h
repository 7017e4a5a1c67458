#pragma once
// Appends whole lines to a log file. Each call is one O_APPEND write, so writers in
// parallel (threads or processes) never lose or interleave lines. Failures are dropped:
// a log must never break the work it records.

#include <filesystem>
#include <string_view>

namespace zv {

// Appends `line` plus a line feed, creating the file when it is missing.
void appendLogLine(const std::filesystem::path& file, std::string_view line);

// Local wall-clock time as "HH:mm:ss".
std::string localClockText();

}  // namespace zv
