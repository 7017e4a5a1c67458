#pragma once
// A service's own words, made fit to quote in a failure text: cut to a bound on a UTF-8
// character boundary, line ends and other control characters folded to one space each, and
// bytes that are not UTF-8 dropped. Linear in the input's length (only the bound's worth is
// read). Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zv {

// The most bytes of a service's words a failure text quotes (HTTP bodies were always cut here).
inline constexpr std::size_t kServiceTextBytes = 300;

// At most `maxBytes` bytes of `text` as described above; "…" is not added (the quote marks
// show where the words end).
std::string boundedServiceText(std::string_view text, std::size_t maxBytes = kServiceTextBytes);

// The same, as a failure value.
inline ServiceText serviceText(std::string_view text) { return ServiceText{boundedServiceText(text)}; }

}  // namespace zv
