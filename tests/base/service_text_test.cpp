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
        // The other invisible format characters go as well: nothing shows where they stood.
        {"zero width space", "a\u200Bb", "ab"},
        {"zero width non-joiner and joiner", "a\u200Cb\u200Dc", "abc"},
        {"word joiner", "a\u2060b", "ab"},
        {"invisible operators", "a\u2061\u2062\u2063\u2064b", "ab"},
        {"deprecated format characters", "a\u206A\u206Fb", "ab"},
        {"soft hyphen", "in\u00ADvisible", "invisible"},
        {"mongolian vowel separator", "a\u180Eb", "ab"},
        {"arabic number sign", "\u0600" "12", "12"},
        {"interlinear annotation", "\uFFF9a\uFFFAb\uFFFB", "ab"},
        {"tags", "a\U000E0001\U000E0041\U000E007Fb", "ab"},
        {"neighbours of the format characters kept", "\u00AC\u00AE\u180D\u180F\u2010\u2065\u2070\uFFF8\uFFFC\U000E0100",
         "\u00AC\u00AE\u180D\u180F\u2010\u2065\u2070\uFFF8\uFFFC\U000E0100"},
        {"a separator between them folds", "\u2065\u206A\u2029x\u200D\u2010", "\u2065 x\u2010"},
        // Line ends and controls fold, C1 as C0; bytes that are not UTF-8 go.
        {"line ends folded", "one\r\n\r\ntwo\n", "one two"},
        {"next line (C1) folded", "one\u0085two", "one two"},
        {"a terminal's 8-bit CSI folded", "red\u009B31mtext", "red 31mtext"},
        {"every C1 control folds", "a\u0080\u0081\u008D\u0090\u009C\u009F" "b", "a b"},
        {"delete folds", "a\u007Fb", "a b"},
        {"neighbours of C1 kept", "\u007E\u00A0\u00A1", "\u007E\u00A0\u00A1"},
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
        EXPECT_EQ(serviceReplyText(c.body, {}).text, c.quoted);
    }
}

// A key a service echoes back is masked in the raw reply, and so also in the message a reader
// decodes from it, however the reply's JSON writes the key's characters.
TEST(ServiceText, MasksAKeyPlainOrJsonEscaped)
{
    const std::string key = "sk-AB/c\"d\\e\U0001F511";
    const struct {
        const char* name;
        std::string text;
        std::string masked;
    } cases[] = {
        {"plain", "key " + key + " refused", "key " + std::string(key.size(), '*') + " refused"},
        {"twice", key + key, std::string(2 * key.size(), '*')},
        {"unicode escapes in either case", R"(sk-\u0041\u0042/c\"d\\e\ud83d\udd11 x)", std::string(35, '*') + " x"},
        {"short escapes", R"(sk-AB\/c\"d\\e\uD83D\uDD11)", std::string(26, '*')},
        {"everything escaped",
         R"(\u0073\u006b\u002d\u0041\u0042\u002f\u0063\u0022\u0064\u005c\u0065\uD83D\uDD11)",
         std::string(78, '*')},
        {"a different character is no key", R"(sk-\u0041\u0043/c)", R"(sk-\u0041\u0043/c)"},
        {"a lone surrogate is no key", R"(sk-AB/c\"d\\e\ud83d)", R"(sk-AB/c\"d\\e\ud83d)"},
        {"a cut key stays", "sk-AB/c", "sk-AB/c"},
        {"a broken escape stays", R"(sk-\u004)", R"(sk-\u004)"},
        // What the cleaning drops, hidden inside the key, is masked with it.
        {"split by a zero width space", "sk-AB\u200B/c\"d\\e\U0001F511", std::string(key.size() + 3, '*')},
        {"split by a soft hyphen", "sk-\u00AD\u00ADAB/c\"d\\e\U0001F511", std::string(key.size() + 4, '*')},
        {"split by a byte that is not UTF-8", "sk-AB/c\"d\xFF\\e\U0001F511", std::string(key.size() + 1, '*')},
        {"split by an escaped zero width space", R"(sk-\u200bAB/c\"d\\e\uD83D\uDD11)", std::string(31, '*')},
        {"split by an escaped tag character", R"(sk-AB/c\"d\\e\uDB40\uDC41\uD83D\uDD11)", std::string(37, '*')},
        {"what is dropped around the key stays", "\u200B" + key + "\u200B",
         "\u200B" + std::string(key.size(), '*') + "\u200B"},
        // So are a line end, a control or a mark that shows nothing, as the JSON writes them.
        {"split by an escaped line end and an escaped grapheme joiner", R"(sk-AB\n\/c\"d\u034f\\e\uD83D\uDD11)",
         std::string(34, '*')},
        {"split by an escaped tab and an escaped variation selector", R"(sk-\tAB/c\"d\\e\uFE0F\uD83D\uDD11)",
         std::string(33, '*')},
        {"blanks and marks around the key stay", "\t" + key + "\u034F\n", "\t" + std::string(key.size(), '*') + "\u034F\n"},
        {"a visible character inside is no key", "sk-AB/c\"d x\\e\U0001F511", "sk-AB/c\"d x\\e\U0001F511"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        maskSecret(text, key);
        EXPECT_EQ(text, c.masked);
    }
    std::string untouched = "abc";
    maskSecret(untouched, "");
    EXPECT_EQ(untouched, "abc");

    // The message decoded from a masked envelope shows no key, though the envelope never wrote
    // the key as it is.
    const std::string plainKey = "sk-proj-Zx9/Q";
    for (const std::string& body : {std::string(R"({"error":{"message":"Incorrect API key provided: sk-proj-\u005Ax9\/Q."}})"),
                                    std::string(R"({"detail":"key \u0073\u006B-proj-Zx9\u002FQ"})")}) {
        SCOPED_TRACE(body);
        ASSERT_NE(serviceReplyText(body, {}).text.find(plainKey), std::string::npos);  // the fault shown
        std::string masked = body;
        maskSecret(masked, plainKey);
        const std::string quoted = serviceReplyText(masked, {}).text;
        EXPECT_EQ(quoted.find("Zx9"), std::string::npos) << quoted;
        EXPECT_NE(quoted.find("*****"), std::string::npos) << quoted;
        EXPECT_EQ(boundedServiceText(masked).find("Zx9"), std::string::npos);
    }
}

// A key is masked wherever the quote shows it: as the service wrote it, once the cleaning has
// taken out what stood between its pieces, as the cleaning writes a key that holds a quote mark,
// and where the bound would cut it, so no start of a key is left before the cut.
TEST(ServiceText, QuotesShowNoKeyInPlay)
{
    const std::string key = "sk-Zx9Q7c6b5a";
    const std::string stars(key.size(), '*');
    const struct {
        const char* name;
        std::string key;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"as it was sent", key, "Incorrect API key: " + key + ".", "Incorrect API key: " + stars + "."},
        {"split by a zero width space", key, "key: sk-Zx9\u200BQ7c6b5a", "key: " + stars + "***"},
        {"split by a soft hyphen", key, "key: sk-Zx9Q7\u00ADc6b5a", "key: " + stars + "**"},
        {"split by a byte that is not UTF-8", key, "key: sk-Zx9Q7c\xFF" "6b5a", "key: " + stars + "*"},
        {"split twice", key, "sk\u2060-Zx9Q\xC0\u200D7c6b5a", stars + std::string(7, '*')},
        {"joined by a folded line end", "tok en-1234", "key tok\r\nen-1234 refused", "key *********** refused"},
        {"joined by a line end and cut by the bound", "tok en-1234", std::string(295, 'a') + "tok\nen-1234",
         std::string(295, 'a') + "*****"},
        {"with its quote marks neutral", "sk-\"q\"-1234", "sk-\u201Cq\u201D-1234",
         std::string(13, '*')},
        // Split by white space or a control, which the cleaning shows as a blank, or by a
        // character that shows nothing and that the cleaning keeps: the key still reads whole.
        {"split by a tab", key, "key: sk-Zx9\tQ7c6b5a", "key: " + stars + "*"},
        {"split by a line break", key, "key: sk-Zx9\r\nQ7c6b5a", "key: " + stars + "**"},
        {"split by a next line (C1)", key, "key: sk-Zx9\u0085Q7c6b5a", "key: " + stars + "**"},
        {"split by a blank", key, "key: sk-Zx9 Q7c6b5a", "key: " + stars + "*"},
        {"split by a run of blanks and controls", key, "key: sk-Zx9 \t\x1B \u2028Q7c6b5a",
         "key: " + stars + std::string(7, '*')},
        {"split by a combining grapheme joiner", key, "key: sk-Zx9\u034FQ7c6b5a", "key: " + stars + "**"},
        {"split by a Hangul filler", key, "key: sk-Zx9\u3164Q7c6b5a", "key: " + stars + "***"},
        {"split by a Hangul choseong filler", key, "key: sk-Zx9\u115FQ7c6b5a", "key: " + stars + "***"},
        {"split by a variation selector", key, "key: sk-Zx9\uFE0FQ7c6b5a", "key: " + stars + "***"},
        {"split by a combining mark", key, "key: sk-Zx9\u0301Q7c6b5a", "key: " + stars + "**"},
        {"split between every character", key,
         "s\u3164k\t-\u034FZ\u115Fx\uFE0F9\nQ\u00857\u200Bc\u20DD6\u1160b\uFFA05\u2800a",
         std::string(key.size() + 30, '*')},
        {"split by many marks and cut by the bound", key, std::string(290, 'a') + "sk-Z" + repeat("\u034F", 300) + "x9Q7c6b5a",
         std::string(290, 'a') + std::string(10, '*')},
        {"a blank before a different character is no key", key, "sk-Zx9 Q7c6b5b", "sk-Zx9 Q7c6b5b"},
        {"a mark before a different character is no key", key, "sk-Zx9\u034FQ7c6b5b", "sk-Zx9\u034FQ7c6b5b"},
        {"cut by the bound", key, std::string(295, 'a') + key, std::string(295, 'a') + "*****"},
        {"split and cut by the bound", key, std::string(295, 'a') + "sk-Z\u200Bx9Q7c6b5a",
         std::string(295, 'a') + "*****"},
        {"with the quote marks around it neutral", key, "\"" + key + "\"", kMark + stars + kMark},
        {"another key is no key", key, "sk-Zx9Q7c6b5b", "sk-Zx9Q7c6b5b"},
        {"a key too short to be one", "abc", "abc abc", "abc abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = quotedServiceText(c.text, ServiceKeys{c.key});
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_EQ(serviceText(c.text, ServiceKeys{c.key}).text, c.quoted);
        EXPECT_LE(quoted.size(), kServiceTextBytes);
    }
    // No key in play: the text is only cleaned.
    EXPECT_EQ(quotedServiceText("sk-Zx9\u200BQ", ServiceKeys{}), "sk-Zx9Q");

    // An envelope's message, wherever the key stands in the reply and however it is written.
    const std::string body = R"({"error":{"message":"Incorrect API key provided: sk-Zx9\u200bQ7c6b5a."}})";
    EXPECT_EQ(serviceReplyText(body, ServiceKeys{key}).text, "Incorrect API key provided: " + stars + "******.");
    const std::string minimax = R"({"base_resp":{"status_code":1004,"status_msg":"invalid api key \u0073k-Zx9Q7c6b5a"}})";
    EXPECT_EQ(serviceReplyText(minimax, ServiceKeys{key}).text, "invalid api key " + std::string(18, '*'));
    // Several keys, each masked.
    EXPECT_EQ(quotedServiceText("a=sk-Zx9Q7c6b5a b=other-key-42", ServiceKeys{key, "other-key-42"}),
              "a=" + stars + " b=" + std::string(12, '*'));
}

// A log line keeps a reply's start as a quote shows it, counted in characters: one line, no
// control a terminal reading the log would act on, no key.
TEST(ServiceText, LogLinesKeepARepliesStartAsItIsQuoted)
{
    const std::string key = "sk-Zx9Q7c6b5a";
    const struct {
        const char* name;
        std::string text;
        std::size_t characters;
        std::string logged;
    } cases[] = {
        {"controls and a second line", "Sorry\x1B[2J\x1B]0;title\x07\r\nnext\u009B1m\u202Eline", 200,
         "Sorry [2J ]0;title next 1mline"},
        {"counted in characters", repeat("\u8A9E", 60), 50, repeat("\u8A9E", 50)},
        {"four-byte characters fill the count", repeat("\U0001F600", 250), 200, repeat("\U0001F600", 200)},
        {"a split key cut by the count", "ab " + key.substr(0, 6) + "\t" + key.substr(6), 5, "ab **"},
        {"a split key within the count", key.substr(0, 6) + "\u3164" + key.substr(6) + " end", 200,
         std::string(key.size() + 3, '*') + " end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loggedServiceText(c.text, ServiceKeys{key}, c.characters), c.logged);
    }
}

}  // namespace
}  // namespace zv
