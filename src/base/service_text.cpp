#include "base/service_text.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zv {

namespace {

// Length of the well-formed UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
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

// The code point of the well-formed sequence `s`.
char32_t codePoint(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    switch (s.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

enum class Treatment { keep, fold, neutralise, drop };

Treatment treatmentOf(char32_t c)
{
    if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) return Treatment::fold;
    switch (c) {
    case U'"':
    case U'“':
    case U'”':
    case U'«':
    case U'»':
    case U'「':
    case U'」': return Treatment::neutralise;
    case 0x061C:
    case 0x200E:
    case 0x200F:
    case 0xFEFF: return Treatment::drop;
    default: break;
    }
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return Treatment::drop;
    return Treatment::keep;
}

// The first non-empty text among an envelope's message members, or none.
const nlohmann::json* envelopeMessage(const nlohmann::json& body)
{
    const auto text = [](const nlohmann::json& object, const char* member) -> const nlohmann::json* {
        const auto it = object.find(member);
        if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
        return &*it;
    };
    // A member that is a text, or an object with a "message" text.
    const auto textOrMessage = [&](const char* member) -> const nlohmann::json* {
        const auto it = body.find(member);
        if (it == body.end()) return nullptr;
        if (it->is_object()) return text(*it, "message");
        return text(body, member);
    };
    if (const auto* found = textOrMessage("error")) return found;
    if (const auto* found = textOrMessage("detail")) return found;
    if (const auto* found = text(body, "message")) return found;
    if (const auto base = body.find("base_resp"); base != body.end() && base->is_object()) {
        if (const auto* found = text(*base, "status_msg")) return found;
    }
    return text(body, "status_msg");
}

}  // namespace

std::string boundedServiceText(std::string_view text, std::size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    bool folding = false;  // the last byte written is a folded space
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        const std::string_view sequence = text.substr(at, length);
        at += length;
        switch (treatmentOf(codePoint(sequence))) {
        case Treatment::drop: continue;
        case Treatment::fold:
            if (!folding && !out.empty()) {
                if (out.size() + 1 > maxBytes) return out;
                out.push_back(' ');
                folding = true;
            }
            continue;
        case Treatment::neutralise:
            if (out.size() + kNeutralQuoteMark.size() > maxBytes) break;
            out.append(kNeutralQuoteMark);
            folding = false;
            continue;
        case Treatment::keep:
            if (out.size() + length > maxBytes) break;
            out.append(sequence);
            folding = false;
            continue;
        }
        break;  // the bound is full
    }
    if (folding) out.pop_back();  // a folded line end closing the text
    return out;
}

ServiceText serviceReplyText(std::string_view body)
{
    const std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && body[start] == '{') {
        const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        if (parsed.is_object()) {
            if (const nlohmann::json* message = envelopeMessage(parsed)) {
                std::string words = boundedServiceText(message->get_ref<const std::string&>());
                if (words.find_first_not_of(' ') != std::string::npos) return ServiceText{std::move(words)};
            }
        }
    }
    return serviceText(body);
}

}  // namespace zv
