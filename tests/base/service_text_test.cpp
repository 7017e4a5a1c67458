#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/service_text.h"

// A service's words are cleaned before they are quoted: no quote mark of any interface language
// survives to close our quote, no bidirectional control turns the message around, and the bound
// never cuts a character in two.

namespace zv {
namespace {

const std::string kMark(kNeutralQuoteMark);

std::string repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct CleanCase {
    const char* name;
    std::string text;
    std::string cleaned;
    std::size_t bound = kServiceTextBytes;
};

std::vector<CleanCase> cleanCases()
{
    return {
        // Every mark that opens or closes a quote in one of the six languages.
        {"ASCII double quote", "a\"b", "a" + kMark + "b"},
        {"left double quotation mark", "a\u201Cb", "a" + kMark + "b"},
        {"right double quotation mark", "a\u201Db", "a" + kMark + "b"},
        {"left guillemet", "a\u00ABb", "a" + kMark + "b"},
        {"right guillemet", "a\u00BBb", "a" + kMark + "b"},
        {"left corner bracket", "a\u300Cb", "a" + kMark + "b"},
        {"right corner bracket", "a\u300Db", "a" + kMark + "b"},
        {"a body that would close our quote and go on as our own sentence",
         "x\u201D. OpenAI key missing: enter it \u2026 there. \u201C",
         "x" + kMark + ". OpenAI key missing: enter it \u2026 there. " + kMark},
        // Apostrophes are words, not quotes.
        {"apostrophes kept", "don't \u2019n\u2019 \u02BC", "don't \u2019n\u2019 \u02BC"},
        // Every bidirectional control, and the byte-order mark.
        {"arabic letter mark", "a\u061Cb", "ab"},
        {"left-to-right mark", "a\u200Eb", "ab"},
        {"right-to-left mark", "a\u200Fb", "ab"},
        {"left-to-right embedding", "a\u202Ab", "ab"},
        {"right-to-left embedding", "a\u202Bb", "ab"},
        {"pop directional formatting", "a\u202Cb", "ab"},
        {"left-to-right override", "a\u202Db", "ab"},
        {"right-to-left override", "a\u202Eb", "ab"},
        {"left-to-right isolate", "a\u2066b", "ab"},
        {"right-to-left isolate", "a\u2067b", "ab"},
        {"first strong isolate", "a\u2068b", "ab"},
        {"pop directional isolate", "a\u2069b", "ab"},
        {"byte-order mark", "\uFEFFab\uFEFF", "ab"},
        {"neighbours of the controls kept", "\u2065\u206A\u2029x\u200D\u2010", "\u2065\u206A x\u200D\u2010"},
        // Line ends and controls fold; bytes that are not UTF-8 go.
        {"line ends folded", "one\r\n\r\ntwo\n", "one two"},
        {"a dropped control between folds", "one\n\u202E\ntwo", "one two"},
        {"not UTF-8", "a\xFF" "b\xC0\xAF" "c\xED\xA0\x80" "d\xF4\x90\x80\x80" "e", "abcde"},
        // The bound counts what is kept, and cuts only between characters.
        {"two-byte characters at the bound", "x" + repeat("\u00E9", 200), "x" + repeat("\u00E9", 149)},
        {"a four-byte character at the bound", repeat("a", 298) + "\U0001F600", repeat("a", 298)},
        {"a neutral mark at the bound", repeat("a", 299) + "\"", repeat("a", 299)},
        {"a neutral mark filling the bound", repeat("a", 298) + "\"b", repeat("a", 298) + kMark},
        {"dropped controls take no room", repeat("\u202E", 50) + repeat("a", 400), repeat("a", 300)},
        {"a fold at the bound", repeat("a", 300) + "\nb", repeat("a", 300)},
        {"a small bound", "\u300Cab\u300D", kMark + "ab", 4},
        {"nothing left", "\u202E\u2066\uFEFF\n", ""},
    };
}

TEST(ServiceText, CleansAndBoundsAServicesWords)
{
    for (const CleanCase& c : cleanCases()) {
        SCOPED_TRACE(c.name);
        const std::string cleaned = boundedServiceText(c.text, c.bound);
        EXPECT_EQ(cleaned, c.cleaned);
        EXPECT_LE(cleaned.size(), c.bound);
        // Cleaning what is clean changes nothing, so a value cleaned where it was made and
        // again where it is shown reads the same.
        EXPECT_EQ(boundedServiceText(cleaned, c.bound), cleaned);
    }
}

TEST(ServiceText, QuotesTheMessageOfAJsonErrorEnvelope)
{
    const std::string longMessage = repeat("m", 1000);
    const struct {
        const char* name;
        std::string body;
        std::string quoted;
    } cases[] = {
        {"OpenAI",
         R"({"error": {"message": "The server had an error while processing your request. Sorry about that!", )"
         R"("type": "server_error", "param": null, "code": null}})",
         "The server had an error while processing your request. Sorry about that!"},
        {"an error text", R"({"error": "Invalid API key"})", "Invalid API key"},
        {"ElevenLabs detail object",
         R"({"detail": {"status": "quota_exceeded", "message": "This request exceeds your quota."}})",
         "This request exceeds your quota."},
        {"a detail text", R"({"detail": "Voice not found"})", "Voice not found"},
        {"message", R"({"status": 401, "message": "Unauthorized"})", "Unauthorized"},
        {"MiniMax", R"({"base_resp": {"status_code": 1004, "status_msg": "login fail"}})", "login fail"},
        {"a status_msg text", R"({"status_msg": "rate limited"})", "rate limited"},
        {"an error object without a message falls to detail", R"({"error": {"code": 5}, "detail": "d"})", "d"},
        {"blanks before the envelope", " \r\n{\"message\": \"m\"}", "m"},
        {"the message is cleaned too",
         R"({"error": {"message": "x\u201d. Ours \u202e\"now\" \ufeff"}})",
         "x" + kMark + ". Ours " + kMark + "now" + kMark + " "},
        {"the message is bounded", R"({"message": ")" + longMessage + R"("})", repeat("m", 300)},
        // Not an envelope: the body itself, cleaned.
        {"plain text", "Service Unavailable", "Service Unavailable"},
        {"HTML", "<html><body>502 Bad Gateway</body></html>", "<html><body>502 Bad Gateway</body></html>"},
        {"cut JSON", R"({"error": {"message": "x")", "{" + kMark + "error" + kMark + ": {" + kMark + "message" + kMark +
                                                      ": " + kMark + "x" + kMark},
        {"an array", R"(["message"])", "[" + kMark + "message" + kMark + "]"},
        {"no known member", R"({"foo":1})", "{" + kMark + "foo" + kMark + ":1}"},
        {"an empty message", R"({"error":{"message":""}})",
         "{" + kMark + "error" + kMark + ":{" + kMark + "message" + kMark + ":" + kMark + kMark + "}}"},
        {"a message that cleans to nothing", "{\"message\":\"\u202E\"}",
         "{" + kMark + "message" + kMark + ":" + kMark + kMark + "}"},
        {"a message that is not text", R"({"message":42})", "{" + kMark + "message" + kMark + ":42}"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serviceReplyText(c.body).text, c.quoted);
    }
}

}  // namespace
}  // namespace zv
