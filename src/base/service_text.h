#pragma once
// A service's own words, made fit to quote in a failure text. Every service text a failure
// carries is made by quotedServiceText, which masks the keys in play, and is cleaned again by
// boundedServiceText where it is shown:
//
// - cut to a bound on a UTF-8 character boundary; bytes that are not UTF-8 dropped;
// - line ends and the other control characters (C0, DEL, C1) folded to one space each;
// - every mark that opens or closes a quote in one of the interface languages (“ ” « » 「 」
//   and ") replaced by kNeutralQuoteMark, so the service's words can never close our quote
//   and go on as if they were our own sentence;
// - the invisible format characters (Unicode category Cf: the bidirectional controls, zero
//   widths and joiners, the soft hyphen, U+FEFF, the tags) dropped, so the words cannot turn the
//   rest of the message around or hide in it.
//
// Linear in the input's length; reading stops once the bound is full. Pure; any thread.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zv {

// The most bytes of a service's words a failure text quotes (HTTP bodies were always cut here).
inline constexpr std::size_t kServiceTextBytes = 300;

// U+02BC MODIFIER LETTER APOSTROPHE. It is a letter, not punctuation: no reader, font or
// screen reader takes it for a quotation mark, it pairs with none of our opening marks (“ «
// 「), and it still shows that a mark stood there.
inline constexpr std::string_view kNeutralQuoteMark = "\xCA\xBC";

// At most `maxBytes` bytes of `text`, cleaned as described above; "…" is not added (the quote
// marks show where the words end).
std::string boundedServiceText(std::string_view text, std::size_t maxBytes = kServiceTextBytes);

// The keys in play in one exchange with a service: the values of the secret headers its request
// carried, or a key its client sent some other way. A text quoted from that service's replies
// shows none of them. A key of fewer than four bytes is no key a service issues and is left
// out, since masking it would star ordinary words.
class ServiceKeys {
public:
    ServiceKeys() = default;  // no key in play
    ServiceKeys(std::initializer_list<std::string_view> keys);

    void add(std::string_view key);
    // Masks (maskSecret) every key in `text`, as it was sent and as the cleaning above writes
    // it, so a key is masked in a cleaned text too.
    void mask(std::string& text) const;
    // The end of the furthest place in `text` that reads as one of the keys and starts before
    // `before`; `before` when none reaches past it.
    std::size_t maskedEnd(std::string_view text, std::size_t before) const;
    // The bytes of the longest key, 0 without one.
    std::size_t longest() const;

private:
    std::vector<std::string> keys_;
};

// A service's words made fit to quote: every key of `keys` masked in the raw text, the text
// cleaned and bounded as above, and every key masked again in the cleaned text, where the
// pieces of a key a dropped or folded character held apart have come together. Every text
// quoted from a reply is made here, so no path can quote a reply without naming its keys.
std::string quotedServiceText(std::string_view text, const ServiceKeys& keys, std::size_t maxBytes = kServiceTextBytes);

// A service's words for one line of a log: made by quotedServiceText, so the line stays one line,
// carries nothing a terminal reading the log would act on and shows no key; cut to its first
// `characters` characters (code points).
std::string loggedServiceText(std::string_view text, const ServiceKeys& keys, std::size_t characters);

// The same, as a failure value.
inline ServiceText serviceText(std::string_view text, const ServiceKeys& keys)
{
    return ServiceText{quotedServiceText(text, keys)};
}

// Overwrites with "*" every place of `text` that reads as `secret`, also where a JSON
// text writes some of its characters escaped ("\u0041" for "A", "\/" for "/"), and where
// characters that leave the secret reading whole, as they are or JSON-escaped, stand between two
// of its characters, any number of them: white space, controls, invisible format characters,
// combining marks and variation selectors, fillers that show as nothing, bytes that are not
// UTF-8. So a key a service echoes is masked both in its raw reply and in the message decoded
// from it, and a key split by a line end or a mark the eye does not see is masked whole, what
// split it included. Each place keeps its length, so a bound cuts the text where it would have.
// An empty secret masks nothing.
void maskSecret(std::string& text, std::string_view secret);

// What a service said in a reply body, to be quoted: when the body is a JSON error envelope,
// its message (OpenAI's error.message or an "error" text; a "detail" text or its message;
// "message"; MiniMax's base_resp.status_msg or a "status_msg"), otherwise the body itself;
// either made fit to quote by quotedServiceText with `keys`. An envelope whose message is
// empty gives the body.
ServiceText serviceReplyText(std::string_view body, const ServiceKeys& keys);

}  // namespace zv
