#pragma once
// Calendar dates as whole seconds since the Unix epoch (UTC), coded as ISO 8601 text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

using Date = std::chrono::sys_seconds;

// The current time, truncated to whole seconds.
Date dateNow();
// "2026-12-14T05:01:27Z".
std::string isoDateText(Date date);
// Reads "YYYY-MM-DDTHH:MM:SSZ" or with a "+hh:mm"/"-hh:mm" offset; fractional seconds
// and every other form give none.
std::optional<Date> parseIsoDate(std::string_view text);

}  // namespace zv
