#pragma once
// A service's own words, made fit to quote in a failure text. Every service text a failure
// carries goes through boundedServiceText, once where it is made and again where it is shown:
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
#include <string>
#include <string_view>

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

// The same, as a failure value.
inline ServiceText serviceText(std::string_view text) { return ServiceText{boundedServiceText(text)}; }

// Overwrites with "*" every place of `text` that reads as `secret`, also where a JSON
// text writes some of its characters escaped ("\u0041" for "A", "\/" for "/"), so a key a
// service echoes is masked both in its raw reply and in the message decoded from it. Each
// place keeps its length, so a bound cuts the text where it would have. An empty secret
// masks nothing.
void maskSecret(std::string& text, std::string_view secret);

// What a service said in a reply body, to be quoted: when the body is a JSON error envelope,
// its message (OpenAI's error.message or an "error" text; a "detail" text or its message;
// "message"; MiniMax's base_resp.status_msg or a "status_msg"), otherwise the body itself;
// either cleaned and bounded as above. An envelope whose message is empty gives the body.
ServiceText serviceReplyText(std::string_view body);

}  // namespace zv
