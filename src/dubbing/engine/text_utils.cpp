/*
 * Trims Unicode white space and line breaks from both ends of UTF-8 text, and checks whether bytes
 * are well-formed UTF-8, both using one strict decoder. Trimming stops at the first malformed
 * sequence from either end, so invalid bytes are kept rather than stripped.
 */
#include "dubbing/engine/text_utils.h"

#include <cstdint>
#include <optional>

namespace zv::DubbingEngine::detail {
namespace {

bool isWhitespaceOrNewline(char32_t c)
{
    switch (c) {
    // Tab through CR, space, NEL, no-break space, Ogham space mark, the line and paragraph
    // separators, narrow no-break space, medium mathematical space and ideographic space.
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // U+2000 to U+200A is the block of fixed-width spaces.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the well-formed sequence starting at `i`; its length goes to `length`.
std::optional<char32_t> decodeAt(std::string_view s, size_t i, size_t& length)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    size_t n;
    char32_t c;
    char32_t minimum;
    // The lead byte fixes the length. For "é" = C3 A9: n is 2 and c is 3, then (3 << 6) | 0x29
    // gives 0xE9, which is at least 0x80 and is accepted.
    if ((b0 & 0xE0) == 0xC0) n = 2, c = b0 & 0x1F, minimum = 0x80;
    else if ((b0 & 0xF0) == 0xE0) n = 3, c = b0 & 0x0F, minimum = 0x800;
    else if ((b0 & 0xF8) == 0xF0) n = 4, c = b0 & 0x07, minimum = 0x10000;
    else return std::nullopt;
    if (i + n > s.size()) return std::nullopt;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms such as C0 80, values past U+10FFFF, and UTF-16 surrogate values.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    length = n;
    return c;
}

// Start of the sequence that ends just before `end`, when it is well-formed.
std::optional<size_t> previousStart(std::string_view s, size_t end)
{
    size_t start = end;
    // Walks back at most four bytes to the first byte that is not a continuation byte. It accepts
    // that start only if the sequence decoded there ends exactly at end.
    for (int k = 0; k < 4 && start > 0; ++k) {
        --start;
        if ((static_cast<uint8_t>(s[start]) & 0xC0) != 0x80) {
            size_t length = 0;
            if (decodeAt(s, start, length) && start + length == end) return start;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        auto c = decodeAt(text, begin, length);
        if (!c || !isWhitespaceOrNewline(*c)) break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        auto start = previousStart(text, end);
        // Stops the backward scan from crossing into the prefix that was already skipped from the
        // front.
        if (!start || *start < begin) break;
        size_t length = 0;
        auto c = decodeAt(text, *start, length);
        if (!c || !isWhitespaceOrNewline(*c)) break;
        end = *start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool isValidUtf8(std::string_view bytes)
{
    // Stops at the first malformed sequence. Empty input counts as valid.
    for (size_t i = 0; i < bytes.size();) {
        size_t length = 0;
        if (!decodeAt(bytes, i, length)) return false;
        i += length;
    }
    return true;
}

}  // namespace zv::DubbingEngine::detail
