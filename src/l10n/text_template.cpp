#include "l10n/text_template.h"

#include <charconv>
#include <optional>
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

// One piece of a pattern: a run of literal text ("%%" already made one "%"), a text value
// ("%@") or a number ("%d", "%.Nf").
struct Piece {
    enum Kind { literal, text, integer, decimal } kind;
    std::string literalText;
};

std::optional<std::vector<Piece>> piecesOf(std::string_view pattern) {
    std::vector<Piece> pieces;
    const auto appendLiteral = [&](std::string_view text) {
        if (pieces.empty() || pieces.back().kind != Piece::literal) pieces.push_back({Piece::literal, {}});
        pieces.back().literalText += text;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            appendLiteral(pattern.substr(i, 1));
            continue;
        }
        const std::size_t length = placeholderLength(pattern, i);
        if (length == 0) return std::nullopt;
        const std::string_view placeholder = pattern.substr(i, length);
        i += length - 1;
        if (placeholder == "%%") appendLiteral("%");
        else if (placeholder == "%@") pieces.push_back({Piece::text, {}});
        else pieces.push_back({placeholder == "%d" ? Piece::integer : Piece::decimal, {}});
    }
    return pieces;
}

// The number at text[at]: an optional "-" and the longest run of digits (and "." for a
// decimal) after it, all of which must read as one number. Its end, or none.
std::optional<std::size_t> readNumber(const Piece& piece, std::string_view text, std::size_t at,
                                      std::vector<TemplateArg>* values) {
    std::size_t end = at;
    if (end < text.size() && text[end] == '-') ++end;
    const bool decimal = piece.kind == Piece::decimal;
    while (end < text.size() && (isDigit(text[end]) || (decimal && text[end] == '.'))) ++end;
    const std::string_view number = text.substr(at, end - at);
    if (number.empty()) return std::nullopt;
    if (decimal) {
        double value = 0;
        const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc{} || stop != number.data() + number.size()) return std::nullopt;
        if (values) values->emplace_back(value);
    } else {
        std::int64_t value = 0;
        const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc{} || stop != number.data() + number.size()) return std::nullopt;
        if (values) values->emplace_back(value);
    }
    return end;
}

// Matches the pieces [first, last) (literals and numbers only) at text[at]; their end, or none.
std::optional<std::size_t> matchFixed(const std::vector<Piece>& pieces, std::size_t first, std::size_t last,
                                      std::string_view text, std::size_t at, std::vector<TemplateArg>* values) {
    for (std::size_t i = first; i < last; ++i) {
        const Piece& piece = pieces[i];
        if (piece.kind == Piece::literal) {
            if (text.substr(at).substr(0, piece.literalText.size()) != piece.literalText) return std::nullopt;
            at += piece.literalText.size();
            continue;
        }
        const auto end = readNumber(piece, text, at, values);
        if (!end) return std::nullopt;
        at = *end;
    }
    return at;
}

// The earliest start at or after `from` where the pieces [first, last), which begin with a
// literal, match (and, when `toEnd`, end exactly at the end of the text). Each candidate start
// is an occurrence of the leading literal; a number read at one candidate stops at the next
// literal, so the candidates' work does not overlap and the search stays linear.
std::optional<std::size_t> earliestStart(const std::vector<Piece>& pieces, std::size_t first, std::size_t last,
                                         std::string_view text, std::size_t from, bool toEnd) {
    bool fixedLength = true;
    std::size_t length = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (pieces[i].kind != Piece::literal) fixedLength = false;
        else length += pieces[i].literalText.size();
    }
    if (toEnd && fixedLength) {
        // Only one start can end at the end of the text.
        if (text.size() < length || text.size() - length < from) return std::nullopt;
        const std::size_t start = text.size() - length;
        if (matchFixed(pieces, first, last, text, start, nullptr)) return start;
        return std::nullopt;
    }
    const std::string& lead = pieces[first].literalText;
    for (std::size_t start = text.find(lead, from); start != std::string_view::npos;
         start = text.find(lead, start + 1)) {
        const auto end = matchFixed(pieces, first, last, text, start, nullptr);
        if (end && (!toEnd || *end == text.size())) return start;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<TemplateArg>> matchTemplate(std::string_view pattern, std::string_view text) {
    const auto parsed = piecesOf(pattern);
    if (!parsed) return std::nullopt;
    const std::vector<Piece>& pieces = *parsed;
    std::vector<TemplateArg> values;
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < pieces.size()) {
        if (pieces[i].kind != Piece::text) {
            // The pieces up to the next "%@" (or the end) follow at once.
            std::size_t next = i;
            while (next < pieces.size() && pieces[next].kind != Piece::text) ++next;
            const auto end = matchFixed(pieces, i, next, text, at, &values);
            if (!end) return std::nullopt;
            at = *end;
            i = next;
            continue;
        }
        // A "%@": the shortest text after which the pieces up to the next "%@" match (for the
        // last "%@", match to the end). Taking the earliest place never loses a match: a later
        // "%@" can take whatever an earlier choice leaves.
        std::size_t next = i + 1;
        while (next < pieces.size() && pieces[next].kind != Piece::text) ++next;
        std::size_t valueEnd = at;
        if (next == i + 1) {
            // Another "%@" at once (it takes the text), or the end (this one takes it all).
            valueEnd = next == pieces.size() ? text.size() : at;
        } else {
            // A "%@" must be followed by literal text before a number: else any place could
            // start the number.
            if (pieces[i + 1].kind != Piece::literal) return std::nullopt;
            const auto start = earliestStart(pieces, i + 1, next, text, at, next == pieces.size());
            if (!start) return std::nullopt;
            valueEnd = *start;
        }
        values.emplace_back(std::string(text.substr(at, valueEnd - at)));
        at = valueEnd;
        i = i + 1;
    }
    if (at != text.size()) return std::nullopt;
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
