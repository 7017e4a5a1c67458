#include "base/service_text.h"

#include <algorithm>
#include <optional>

#include <QChar>
#include <nlohmann/json.hpp>

#include "base/hex_digit.h"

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

// The invisible format characters (general category Cf): zero widths, joiners, the soft
// hyphen, the bidirectional controls, the byte-order mark, the tags and the like. None shows a
// mark, so a service's words could hide in them or, for the bidirectional ones, turn the rest
// of the message around.
constexpr struct {
    char32_t first, last;
} kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool isFormatCharacter(char32_t c)
{
    for (const auto& range : kFormatCharacters) {
        if (c < range.first) return false;  // the ranges ascend
        if (c <= range.last) return true;
    }
    return false;
}

Treatment treatmentOf(char32_t c)
{
    // C0, DEL and C1 (U+0085 is a line end, U+009B a terminal's CSI), and the Unicode line
    // and paragraph separators.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return Treatment::fold;
    switch (c) {
    case U'"':
    case U'“':
    case U'”':
    case U'«':
    case U'»':
    case U'「':
    case U'」': return Treatment::neutralise;
    default: break;
    }
    if (isFormatCharacter(c)) return Treatment::drop;
    return Treatment::keep;
}

// The four hex digits of a "\uXXXX" escape at text[at], or none.
std::optional<char32_t> unicodeEscape(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<char32_t>(digit);
    }
    return value;
}

// The length of the JSON escape at text[at] that stands for `c`, or 0.
std::size_t escapeLength(std::string_view text, std::size_t at, char32_t c)
{
    if (at + 1 >= text.size() || text[at] != '\\') return 0;
    char32_t shortForm = 0;
    switch (text[at + 1]) {
    case '"': shortForm = U'"'; break;
    case '\\': shortForm = U'\\'; break;
    case '/': shortForm = U'/'; break;
    case 'b': shortForm = U'\b'; break;
    case 'f': shortForm = U'\f'; break;
    case 'n': shortForm = U'\n'; break;
    case 'r': shortForm = U'\r'; break;
    case 't': shortForm = U'\t'; break;
    default: break;
    }
    if (shortForm != 0) return shortForm == c ? 2 : 0;
    const auto unit = unicodeEscape(text, at);
    if (!unit) return 0;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {  // a pair for a character beyond the first plane
        const auto low = unicodeEscape(text, at + 6);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return 0;
        return 0x10000 + ((*unit - 0xD800) << 10 | (*low - 0xDC00)) == c ? 12 : 0;
    }
    return *unit == c ? 6 : 0;
}

// The length of `character` of a secret at text[at], as it is or JSON-escaped, or 0.
std::size_t characterLength(std::string_view text, std::size_t at, std::string_view character)
{
    // An escape first: a backslash of the key is written "\\" in JSON, whose first half
    // alone would match it as it is.
    if (utf8SequenceLength(character, 0) == character.size()) {
        if (const std::size_t escaped = escapeLength(text, at, codePoint(character)); escaped != 0) return escaped;
    }
    return text.substr(at, character.size()) == character ? character.size() : 0;
}

// A character that leaves a key's characters reading as one key when it stands between two of
// them: white space, the controls (which the cleaning folds to a space), the invisible format
// characters (which it drops), the combining marks and variation selectors (which only change
// the character before), the fillers that show as nothing (the Hangul fillers, the blank braille
// pattern) and the code points reserved to be ignored.
bool isIgnorable(char32_t c)
{
    if (c < 0x80) return c <= 0x20 || c == 0x7F;
    if (c <= 0x9F) return true;  // C1
    if (isFormatCharacter(c)) return true;
    switch (c) {
    case 0x115F:  // Hangul choseong filler
    case 0x1160:  // Hangul jungseong filler
    case 0x2065:  // reserved, default ignorable
    case 0x2800:  // braille pattern blank
    case 0x3164:  // Hangul filler
    case 0xFFA0:  // halfwidth Hangul filler
        return true;
    default: break;
    }
    if ((c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF)) return true;  // reserved, default ignorable
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:  // combining marks, variation selectors, U+034F
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Format: return true;
    default: return false;
    }
}

// The length of one ignorable character at text[at], as it is or JSON-escaped ("\t",
// "\u034f", a surrogate pair), or of a byte that is not UTF-8 (which the cleaning drops); 0 for
// anything else.
std::size_t ignorableLength(std::string_view text, std::size_t at)
{
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) return 1;
    if (isIgnorable(codePoint(text.substr(at, length)))) return length;
    if (text[at] != '\\' || at + 1 >= text.size()) return 0;
    switch (text[at + 1]) {
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return 2;
    default: break;
    }
    const auto unit = unicodeEscape(text, at);
    if (!unit) return 0;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
        const auto low = unicodeEscape(text, at + 6);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return 0;
        return isIgnorable(0x10000 + ((*unit - 0xD800) << 10 | (*low - 0xDC00))) ? 12 : 0;
    }
    return isIgnorable(*unit) ? 6 : 0;
}

// The length of the place at text[at] that reads as `secret`, its characters as they are or
// JSON-escaped, with any run of ignorable characters allowed between two of them; or 0 when
// none starts there.
std::size_t secretLength(std::string_view text, std::size_t at, std::string_view secret)
{
    std::size_t in = at;
    for (std::size_t s = 0; s < secret.size();) {
        if (in >= text.size()) return 0;
        std::size_t length = utf8SequenceLength(secret, s);
        if (length == 0) length = 1;  // a byte that is not UTF-8 matches only itself
        const std::string_view character = secret.substr(s, length);
        std::size_t matched = characterLength(text, in, character);
        // A backslash of the key matches the first byte of any escape as it is; an escape of a
        // character that is skipped is taken as that character first.
        const bool bareBackslash = matched == 1 && character == "\\";
        if ((matched == 0 || bareBackslash) && s > 0) {
            // Between two of the key's characters, where it shows nothing or a blank: the key
            // still reads whole to the eye around it, or once the cleaning has folded it.
            std::size_t skipped = in;
            while (skipped < text.size()) {
                const std::size_t ignored = ignorableLength(text, skipped);
                if (ignored == 0) break;
                skipped += ignored;
            }
            if (skipped != in && skipped < text.size()) {
                if (const std::size_t after = characterLength(text, skipped, character); after != 0) {
                    matched = after;
                    in = skipped;
                }
            }
        }
        if (matched == 0) return 0;
        in += matched;
        s += length;
    }
    return in - at;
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

namespace {

// boundedServiceText, telling in `read` how many bytes of `text` it read before the bound was
// full.
std::string cleanedText(std::string_view text, std::size_t maxBytes, std::size_t& read)
{
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    bool folding = false;  // the last byte written is a folded space
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        const std::string_view sequence = text.substr(at, length);
        bool full = false;
        switch (treatmentOf(codePoint(sequence))) {
        case Treatment::drop: break;
        case Treatment::fold:
            if (!folding && !out.empty()) {
                if (out.size() + 1 > maxBytes) {
                    read = at;
                    return out;
                }
                out.push_back(' ');
                folding = true;
            }
            break;
        case Treatment::neutralise:
            full = out.size() + kNeutralQuoteMark.size() > maxBytes;
            if (full) break;
            out.append(kNeutralQuoteMark);
            folding = false;
            break;
        case Treatment::keep:
            full = out.size() + length > maxBytes;
            if (full) break;
            out.append(sequence);
            folding = false;
            break;
        }
        if (full) break;
        at += length;
    }
    read = at;
    if (folding) out.pop_back();  // a folded line end closing the text
    return out;
}

}  // namespace

std::string boundedServiceText(std::string_view text, std::size_t maxBytes)
{
    std::size_t read = 0;
    return cleanedText(text, maxBytes, read);
}

namespace {

// Calls visit(at, length) for each place of `text` that reads as `secret` and starts before
// `before`, in order and not overlapping.
template <typename Visit>
void forEachSecretPlace(std::string_view text, std::string_view secret, std::size_t before, Visit visit)
{
    if (secret.empty()) return;
    for (std::size_t at = 0; at < std::min(before, text.size());) {
        const std::size_t length = text[at] == secret.front() || text[at] == '\\' ? secretLength(text, at, secret) : 0;
        if (length == 0) {
            ++at;
            continue;
        }
        visit(at, length);
        at += length;
    }
}

}  // namespace

void maskSecret(std::string& text, std::string_view secret)
{
    // Each place is starred behind the scan, in place and at its length.
    forEachSecretPlace(text, secret, text.size(),
                       [&](std::size_t at, std::size_t length) { text.replace(at, length, length, '*'); });
}

ServiceKeys::ServiceKeys(std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) add(key);
}

void ServiceKeys::add(std::string_view key)
{
    if (key.size() < 4) return;
    keys_.emplace_back(key);
    // A key that holds a quote mark or a control character reads otherwise once cleaned.
    std::string cleaned = boundedServiceText(key, key.size() * 2);
    if (cleaned.size() >= 4 && cleaned != key) keys_.push_back(std::move(cleaned));
}

void ServiceKeys::mask(std::string& text) const
{
    for (const std::string& key : keys_) maskSecret(text, key);
}

std::size_t ServiceKeys::maskedEnd(std::string_view text, std::size_t before) const
{
    std::size_t end = before;
    for (const std::string& key : keys_)
        forEachSecretPlace(text, key, before, [&](std::size_t at, std::size_t length) { end = std::max(end, at + length); });
    return end;
}

std::size_t ServiceKeys::longest() const
{
    std::size_t longest = 0;
    for (const std::string& key : keys_) longest = std::max(longest, key.size());
    return longest;
}

std::string quotedServiceText(std::string_view text, const ServiceKeys& keys, std::size_t maxBytes)
{
    // Cleaned past the bound by room for a whole key written the longest way (each byte a
    // six-byte escape), so a key that the bound would cut is still whole when it is masked
    // and only its stars are cut.
    const std::size_t room = maxBytes + 6 * keys.longest();
    // Only what the cleaning reads can show, so only that is masked: a long reply costs no
    // more than its quote.
    std::size_t read = 0;
    (void)cleanedText(text, room, read);
    // A key that starts in what is read is masked whole, however far the characters that show
    // nothing between its pieces carry it past the read part.
    std::string raw(text.substr(0, keys.maskedEnd(text, read)));
    keys.mask(raw);
    std::string cleaned = cleanedText(raw, room, read);
    keys.mask(cleaned);
    // The bound cuts where it cuts the raw text cleaned to `maxBytes`: a prefix of the wider
    // one, and masking kept every length.
    cleaned.resize(std::min(cleaned.size(), cleanedText(raw, maxBytes, read).size()));
    return cleaned;
}

std::string loggedServiceText(std::string_view text, const ServiceKeys& keys, std::size_t characters)
{
    std::string quoted = quotedServiceText(text, keys, 4 * characters);  // no character takes more
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < characters && at < quoted.size(); ++taken) {
        ++at;
        while (at < quoted.size() && (static_cast<unsigned char>(quoted[at]) & 0xC0) == 0x80) ++at;
    }
    quoted.resize(at);
    return quoted;
}

ServiceText serviceReplyText(std::string_view body, const ServiceKeys& keys)
{
    const std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || body[start] != '{') return serviceText(body, keys);
    // Masked before it is decoded, so a key the envelope writes escaped is masked as well.
    std::string masked(body);
    keys.mask(masked);
    const nlohmann::json parsed = nlohmann::json::parse(masked, nullptr, false);
    if (parsed.is_object()) {
        if (const nlohmann::json* message = envelopeMessage(parsed)) {
            std::string words = quotedServiceText(message->get_ref<const std::string&>(), keys);
            if (words.find_first_not_of(' ') != std::string::npos) return ServiceText{std::move(words)};
        }
    }
    return serviceText(masked, keys);
}

}  // namespace zv
