#include "l10n/text_template.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace zv {

namespace {

constexpr std::string_view kDomain = "Zorvella.L10n";
constexpr int kTemplateError = 1;

// Length of the placeholder starting at text[at] (which is '%'), or 0 if none is accepted there.
std::size_t placeholderLength(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    for (std::string_view accepted : {"%%", "%d", "%@", "%.0f", "%.1f", "%.2f"}) {
        if (rest.starts_with(accepted)) return accepted.size();
    }
    return 0;
}

std::string fixedText(double value, int decimals) {
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return std::isnan(value) ? "nan" : "inf";
    return std::string(buffer, end);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Backtracking match of pattern[p..] against text[t..], appending the values found.
bool matchFrom(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t,
               std::vector<TemplateArg>& values) {
    while (p < pattern.size()) {
        if (pattern[p] != '%') {
            if (t >= text.size() || text[t] != pattern[p]) return false;
            ++p;
            ++t;
            continue;
        }
        const std::size_t length = placeholderLength(pattern, p);
        if (length == 0) return false;
        const std::string_view placeholder = pattern.substr(p, length);
        p += length;
        if (placeholder == "%%") {
            if (t >= text.size() || text[t] != '%') return false;
            ++t;
            continue;
        }
        if (placeholder == "%@") {
            for (std::size_t end = t; end <= text.size(); ++end) {
                values.emplace_back(std::string(text.substr(t, end - t)));
                if (matchFrom(pattern, p, text, end, values)) return true;
                values.pop_back();
            }
            return false;
        }
        // A number: the longest run of its characters that lets the rest match.
        const bool decimal = placeholder != "%d";
        std::size_t end = t;
        if (end < text.size() && text[end] == '-') ++end;
        while (end < text.size() && (isDigit(text[end]) || (decimal && text[end] == '.'))) ++end;
        for (; end > t; --end) {
            const std::string_view number = text.substr(t, end - t);
            if (decimal) {
                double value = 0;
                const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
                if (ec != std::errc{} || stop != number.data() + number.size()) continue;
                values.emplace_back(value);
            } else {
                std::int64_t value = 0;
                const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
                if (ec != std::errc{} || stop != number.data() + number.size()) continue;
                values.emplace_back(value);
            }
            if (matchFrom(pattern, p, text, end, values)) return true;
            values.pop_back();
        }
        return false;
    }
    return t == text.size();
}

}  // namespace

std::optional<std::vector<TemplateArg>> matchTemplate(std::string_view pattern, std::string_view text) {
    std::vector<TemplateArg> values;
    if (!matchFrom(pattern, 0, text, 0, values)) return std::nullopt;
    return values;
}

std::optional<std::vector<std::string>> templatePlaceholders(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        const std::size_t length = placeholderLength(text, i);
        if (length == 0) return std::nullopt;
        found.emplace_back(text.substr(i, length));
        i += length - 1;
    }
    return found;
}

Result<std::string> fillTemplate(std::string_view text, const std::vector<TemplateArg>& args) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const std::size_t length = placeholderLength(text, i);
        if (length == 0) {
            return fail(std::string(kDomain), kTemplateError,
                        "unsupported placeholder in template: " + std::string(text));
        }
        const std::string_view placeholder = text.substr(i, length);
        i += length - 1;
        if (placeholder == "%%") {
            out.push_back('%');
            continue;
        }
        if (next >= args.size()) {
            return fail(std::string(kDomain), kTemplateError, "too few values for template: " + std::string(text));
        }
        const TemplateArg& arg = args[next++];
        if (placeholder == "%d") {
            const auto* value = std::get_if<std::int64_t>(&arg);
            if (!value) return fail(std::string(kDomain), kTemplateError, "%d needs an integer");
            out += std::to_string(*value);
        } else if (placeholder == "%@") {
            const auto* value = std::get_if<std::string>(&arg);
            if (!value) return fail(std::string(kDomain), kTemplateError, "%@ needs a text");
            out += *value;
        } else {
            const int decimals = placeholder[2] - '0';
            if (const auto* value = std::get_if<double>(&arg)) {
                out += fixedText(*value, decimals);
            } else if (const auto* whole = std::get_if<std::int64_t>(&arg)) {
                out += fixedText(static_cast<double>(*whole), decimals);
            } else {
                return fail(std::string(kDomain), kTemplateError, std::string(placeholder) + " needs a number");
            }
        }
    }
    if (next != args.size()) {
        return fail(std::string(kDomain), kTemplateError, "too many values for template: " + std::string(text));
    }
    return out;
}

std::string fillTranslatedTemplate(std::string_view translated, std::string_view english,
                                   const std::vector<TemplateArg>& args) {
    const auto ownPlaceholders = templatePlaceholders(translated);
    const bool sameShape = ownPlaceholders && ownPlaceholders == templatePlaceholders(english);
    const std::string_view chosen = sameShape ? translated : english;
    if (auto filled = fillTemplate(chosen, args)) return std::move(*filled);
    return std::string(chosen);
}

}  // namespace zv
