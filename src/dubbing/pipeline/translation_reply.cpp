/*
 * Pulls line indexes and translated lines out of a chat reply of uncertain shape.
 * parseTranslationReply cleans the text down to one JSON value and tries, in order, a bare array,
 * arrays under preferred keys, arrays under any key and finally decimal keys, handing each array
 * to parseTranslationItem. The first non-empty map wins. integerValue and decimalKey turn index
 * values and keys into 64-bit integers or nothing.
 */
#include "dubbing/pipeline/translation_reply.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "dubbing/engine/text_utils.h"

namespace zv::DubTranslator {
namespace {

// Examples: 3 and 3.0 give 3; 3.5, "3", true and values beyond 64 bits give nothing.
std::optional<int64_t> integerValue(const OrderedJson& value)
{
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 2^63 itself does not fit, so the upper bound is exclusive.
        if (std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0)
            return static_cast<int64_t>(v);
    }
    return std::nullopt;
}

// An optional sign followed by decimal digits only, within 64 bits.
std::optional<int64_t> decimalKey(std::string_view key)
{
    std::string_view digits = key;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        if (magnitude > 9223372036854775808ull) return std::nullopt;
        return magnitude == 9223372036854775808ull ? std::numeric_limits<int64_t>::min()
                                                   : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::string trim(std::string_view text) { return DubbingEngine::detail::trimWhitespaceAndNewlines(text); }

}  // namespace

TranslationMap parseTranslationItem(const OrderedJson& array, const std::vector<DubUnit>& units)
{
    TranslationMap map;
    if (!array.is_array()) return map;
    // Once any element is an object the bare-text fallback is off, so an array of objects with no
    // usable item returns empty.
    bool sawObject = false;
    for (const OrderedJson& element : array) {
        if (!element.is_object()) continue;
        sawObject = true;
        const OrderedJson* line = nullptr;
        for (const char* key : {"text", "translation", "t"}) {
            if (auto it = element.find(key); it != element.end()) {
                line = &*it;
                break;
            }
        }
        if (!line || !line->is_string()) continue;
        std::optional<int64_t> index;
        if (auto it = element.find("i"); it != element.end()) index = integerValue(*it);
        if (!index)
            if (auto it = element.find("index"); it != element.end()) index = integerValue(*it);
        if (!index) continue;
        map[*index] = line->get<std::string>();
    }
    if (!map.empty() || sawObject) return map;

    std::vector<std::string> texts;
    for (const OrderedJson& element : array)
        if (element.is_string()) texts.push_back(element.get<std::string>());
    // Elements that are neither text nor object are ignored; for example ["a", 5, "b"] against two
    // units maps "a" and "b" to those units' i.
    if (texts.size() == units.size()) {
        for (size_t k = 0; k < texts.size(); ++k) map[units[k].i] = std::move(texts[k]);
    }
    return map;
}

TranslationMap parseTranslationReply(std::string_view content, const std::vector<DubUnit>& units)
{
    std::string s = trim(content);
    if (s.empty()) return {};
    // A fence opening line such as ```json is dropped up to its newline, and everything from the
    // last fence on is cut.
    if (s.rfind("```", 0) == 0) {
        if (const auto lf = s.find('\n'); lf != std::string::npos) s.erase(0, lf + 1);
        if (const auto fence = s.rfind("```"); fence != std::string::npos) s.erase(fence);
        s = trim(s);
    }
    if (!s.empty()) {
        const auto first = s.find_first_of("{[");
        const auto last = s.find_last_of("}]");
        // Example: a reply of Sure: {"translations":[...]} Done. keeps only the braces and what
        // lies between them.
        if (first != std::string::npos && last != std::string::npos && first < last) s = s.substr(first, last - first + 1);
    }
    // Parsed without exceptions: bad JSON gives a discarded value and so an empty map.
    const OrderedJson reply = OrderedJson::parse(s, nullptr, false);
    if (reply.is_discarded()) return {};
    if (reply.is_array()) return parseTranslationItem(reply, units);
    if (!reply.is_object()) return {};

    for (const char* key : {"translations", "result", "results", "data", "items", "segments", "output"}) {
        if (auto it = reply.find(key); it != reply.end() && it->is_array()) {
            auto map = parseTranslationItem(*it, units);
            // An empty result under one key does not stop the search; the next key is tried.
            if (!map.empty()) return map;
        }
    }
    for (const auto& [key, value] : reply.items()) {
        if (!value.is_array()) continue;
        auto map = parseTranslationItem(value, units);
        if (!map.empty()) return map;
    }
    TranslationMap map;
    for (const auto& [key, value] : reply.items()) {
        if (!value.is_string()) continue;
        if (auto index = decimalKey(key)) map[*index] = value.get<std::string>();
    }
    return map;
}

}  // namespace zv::DubTranslator
