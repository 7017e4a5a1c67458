#include "base/service_text.h"

#include <algorithm>

namespace zv {

namespace {

// Length of the well-formed UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string boundedServiceText(std::string_view text, std::size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    bool folding = false;  // the last byte written is a folded space
    // Every input byte is written at most once and writing stops at the bound, so no more than
    // the bound plus one sequence is read past what is kept.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const bool control = length == 1 && (lead < 0x20 || lead == 0x7F);
        const bool lineSeparator = length == 3 && text.substr(at, 3) >= "\xE2\x80\xA8" && text.substr(at, 3) <= "\xE2\x80\xA9";
        if (control || lineSeparator) {
            if (!folding && !out.empty()) {
                if (out.size() + 1 > maxBytes) break;
                out.push_back(' ');
                folding = true;
            }
            at += length;
            continue;
        }
        if (out.size() + length > maxBytes) break;
        out.append(text.substr(at, length));
        folding = false;
        at += length;
    }
    if (folding) out.pop_back();  // a folded line end closing the text
    return out;
}

}  // namespace zv
