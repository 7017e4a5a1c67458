#pragma once
// printf-style interface templates, filled without the C library's printf: a template comes from a
// translation table, so it must never be able to read an argument that was not passed, or read
// one as the wrong type.
//
// Accepted placeholders: "%d" (integer), "%@" (text), "%.0f", "%.1f", "%.2f" (number with that
// many decimals, always with a "." decimal point whatever the process locale), and "%%" (one
// percent sign). Anything else after a "%" makes the template invalid.
//
// Pure functions; any thread.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace zv {

using TemplateArg = std::variant<std::int64_t, double, std::string>;

// The placeholders of `text` in order, each spelled as written ("%d", "%.1f", "%%"); none when
// the text holds a "%" that starts no accepted placeholder.
std::optional<std::vector<std::string>> templatePlaceholders(std::string_view text);

// Fills `text` with `args`, one per placeholder other than "%%", in order. Fails (domain
// "Zorvella.L10n") on an invalid template, a missing or surplus argument, or an argument of the
// wrong kind ("%d" takes an integer, "%@" a text, "%.Nf" a number: an integer is widened).
Result<std::string> fillTemplate(std::string_view text, const std::vector<TemplateArg>& args);

// Fills a translated template, never trusting it further than its English original: a
// translation whose placeholders differ from the English text's (in kind, number or order) is
// not used, and the English text is filled instead. If the chosen text cannot be filled with
// these values, it is returned unfilled.
std::string fillTranslatedTemplate(std::string_view translated, std::string_view english,
                                   const std::vector<TemplateArg>& args);

// The values that fill `pattern` to give exactly `text`, or none when no filling does: the
// inverse of fillTemplate. "%@" takes any text (the shortest that lets the rest match, so a
// later "%@" gets the longer part), "%d" an optional "-" and all the digits that follow (an
// integer), "%.Nf" likewise a decimal number (a double), "%%" one percent sign. A "%@" followed
// at once by a number placeholder matches nothing. Time linear in the text's length for a
// given pattern; values are copied only once found.
std::optional<std::vector<TemplateArg>> matchTemplate(std::string_view pattern, std::string_view text);

}  // namespace zv
