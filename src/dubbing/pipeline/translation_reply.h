#pragma once
// Reading the chat model's translation reply. The model is asked for
// {"translations":[{"i":<index>,"text":"<line>"}]} but answers in several shapes; what
// cannot be read is skipped, never fatal.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_coding.h"
#include "model/dub_unit.h"

namespace zv::DubTranslator {

using TranslationMap = std::map<int64_t, std::string>;

// Items of one array: the line under the first present key of "text", "translation",
// "t" (skipped when that value is not a text), the index under "i", else "index" (an
// integral number within 64 bits; skipped otherwise); a later index replaces an earlier
// one. When no element is an object, an array of exactly as many texts as `units` maps
// them to the units' `i` in order.
TranslationMap parseTranslationItem(const OrderedJson& array, const std::vector<DubUnit>& units);

// The reply content: trimmed, unfenced, cut from the first "{" or "[" to the last "}" or
// "]", then read as an array of items, or an object holding one under a known or any
// key, or an object of decimal indexes to lines. Anything unusable gives an empty map.
TranslationMap parseTranslationReply(std::string_view content, const std::vector<DubUnit>& units);

}  // namespace zv::DubTranslator
