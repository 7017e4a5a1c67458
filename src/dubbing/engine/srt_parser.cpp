/*
 * Parses SRT text into cues. CR LF pairs are folded into LF, the text is cut at each empty line,
 * and each block is read on its own. In a block, the first line holding "-->" gives the start and
 * end in seconds, and the lines after it give the text. A block that fails any step yields nothing
 * rather than an error. srtCueText works the other way, flattening text so it can be written as
 * one cue.
 */
#include "dubbing/engine/srt_parser.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "dubbing/engine/text_utils.h"

namespace zv::DubbingEngine {
namespace {

// Empty pieces are kept, so "a\n\nb" split on "\n" gives "a", "" and "b". Text without the
// separator comes back as one piece.
std::vector<std::string_view> splitOn(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// One whole field as a C-locale number: optional sign, digits, optional fraction and
// exponent. Infinity, not-a-number and hexadecimal forms are refused: a cue must have a
// place on the timeline.
std::optional<double> readNumber(std::string_view field)
{
    // from_chars rejects a leading '+', so one is stripped here, and a second sign after it is
    // refused. A leading '-' is left for from_chars to read.
    if (field.starts_with('+')) {
        field.remove_prefix(1);
        if (field.starts_with('-') || field.starts_with('+')) return std::nullopt;
    }
    if (field.empty()) return std::nullopt;
    double value = 0;
    const char* end = field.data() + field.size();
    // The general format refuses hexadecimal. "inf" and "nan" parse but are then refused by the
    // isfinite test.
    const auto [ptr, ec] = std::from_chars(field.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> readTime(std::string_view piece)
{
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    std::string text(piece);
    // Commas become dots, so "00:01:02,500" reads as 62.5 seconds.
    for (char& c : text)
        if (c == ',') c = '.';
    std::vector<std::string_view> fields;
    // Empty fields are dropped, so "1::2:3" still gives three fields and is accepted.
    for (auto field : splitOn(text, ":"))
        if (!field.empty()) fields.push_back(field);
    // Fields are not range-checked: "0:75:-2" is accepted as 4498 seconds. "01:02:03,5" gives 3600
    // + 120 + 3.5 = 3723.5.
    if (fields.size() != 3) return std::nullopt;
    const auto hours = readNumber(fields[0]);
    const auto minutes = readNumber(fields[1]);
    const auto seconds = readNumber(fields[2]);
    if (!hours || !minutes || !seconds) return std::nullopt;
    const double total = *hours * 3600 + *minutes * 60 + *seconds;
    // Finite fields can still add up past the double range, and that result is refused.
    if (!std::isfinite(total)) return std::nullopt;
    return total;
}

std::optional<SubCue> readBlock(std::string_view block)
{
    std::vector<std::string_view> lines;
    for (auto line : splitOn(block, "\n"))
        if (!line.empty()) lines.push_back(line);

    size_t timeLine = 0;
    while (timeLine < lines.size() && lines[timeLine].find("-->") == std::string_view::npos) ++timeLine;
    if (timeLine == lines.size()) return std::nullopt;

    const auto pieces = splitOn(lines[timeLine], "-->");
    // A second "-->" on the time line makes three pieces, and the block is dropped.
    if (pieces.size() != 2) return std::nullopt;
    const auto start = readTime(pieces[0]);
    const auto end = readTime(pieces[1]);
    if (!start || !end) return std::nullopt;

    std::string joined;
    for (size_t i = timeLine + 1; i < lines.size(); ++i) {
        // A lone CR inside a text line ends a line of text. All text lines are joined with single
        // spaces.
        for (auto piece : splitOn(lines[i], "\r")) {
            if (piece.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += piece;
        }
    }
    std::string text = detail::trimWhitespaceAndNewlines(joined);
    // A cue with no text left after trimming is dropped.
    if (text.empty()) return std::nullopt;
    return SubCue{*start, *end, std::move(text)};
}

bool isBlank(std::string_view line)
{
    // Only space, tab, vertical tab and form feed count as blank. An empty line is blank too.
    return line.find_first_not_of(" \t\v\f") == std::string_view::npos;
}

}  // namespace

std::string srtCueText(std::string_view text)
{
    std::string out;
    size_t start = 0;
    // The <= bound lets the final line be read even when it is empty. CR LF leaves an empty line
    // between the two characters, which is dropped as blank.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (!isBlank(line)) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        start = end + 1;
    }
    return detail::trimWhitespaceAndNewlines(out);
}

std::vector<SubCue> parseSRT(std::string_view input)
{
    std::string text;
    text.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // Only a CR directly followed by LF is removed. A lone CR stays in the text for readBlock
        // to split on.
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
        text += input[i];
    }
    std::vector<SubCue> cues;
    // Three or more LFs in a row leave a leading LF on the next block, and readBlock drops the
    // empty line this makes.
    for (auto block : splitOn(text, "\n\n"))
        if (auto cue = readBlock(block)) cues.push_back(std::move(*cue));
    return cues;
}

}  // namespace zv::DubbingEngine
