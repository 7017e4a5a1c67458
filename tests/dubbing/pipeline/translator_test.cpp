/*
 * Tests the translator and the shortener against the fake OpenAI-style chat route. The areas
 * covered are unit batching, the JSON items and system prompts sent, model and reasoning settings,
 * missing or unreadable replies, cleaning and key masking in the log, and the no-key and relay
 * paths. TranslatorTest sets a key in SetUp, reads dub_debug.log as text, decodes the last chat
 * request body, and installs a fixed chat answer through answer. Pure helpers such as
 * translationUserMessage, shortenLimit and parseShortenReply are checked with plain tables.
 */
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "dubbing/pipeline/shortener.h"
#include "dubbing/pipeline/translator.h"
#include "pipeline_fixture.h"

namespace zv::DubTranslator {
namespace {

using testing::kTestKey;
using testing::OpenAIRouteConfig;
using testing::PipelineTest;
using testing::RouteSwitches;

// Builds a unit with its index, source span and source text, leaving every other field at its
// default.
DubUnit unit(int64_t i, double start, double end, std::string src = "line")
{
    DubUnit u;
    u.i = i;
    u.srcStart = start;
    u.srcEnd = end;
    u.srcText = std::move(src);
    return u;
}

std::vector<DubUnit> units(size_t n)
{
    std::vector<DubUnit> out;
    // Units are one second apart and 0.8 s long, with distinct texts "line k", so the fake's "[tr]
    // " echo can be matched to its unit.
    for (size_t k = 0; k < n; ++k) out.push_back(unit(int64_t(k), double(k), double(k) + 0.8, "line " + std::to_string(k)));
    return out;
}

class TranslatorTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        setKey(kTestKey);
    }
    std::string log() const
    {
        auto text = readFileBytes(project() / "dub_debug.log");
        // A missing log reads as empty, so later finds simply fail rather than throw.
        return text ? *text : std::string();
    }
    Json lastBody() const { return Json::parse(server.requests("/v1/chat/completions").back().body); }
    void answer(const std::string& content)
    {
        OpenAIRouteConfig config;
        config.chatContent = content;
        // A later call to answer takes effect for the requests after it, which the second half of
        // MissingLinesKeepTheSourceAndUnreadableRepliesFail relies on.
        server.addOpenAIRoutes(config);
    }
};

TEST_F(TranslatorTest, UnitsGoInSequentialBatchesOfSixty)
{
    // 61 units need two batches.
    auto out = translateUnits(units(61), "fr", project());
    ASSERT_TRUE(out) << out.error().description;
    ASSERT_EQ(out->size(), 61u);
    EXPECT_EQ((*out)[0], "[tr] line 0");
    EXPECT_EQ((*out)[60], "[tr] line 60");
    const auto requests = server.requests("/v1/chat/completions");
    ASSERT_EQ(requests.size(), 2u);
    std::vector<size_t> sizes;
    // Each user message is itself a JSON array with one item per unit, so its size gives the batch
    // sizes: 60, then 1.
    for (const auto& r : requests) sizes.push_back(Json::parse(Json::parse(r.body)["messages"][1]["content"].get<std::string>()).size());
    EXPECT_EQ(sizes, (std::vector<size_t>{60, 1}));
    // An empty unit list returns an empty result with no request, so the count stays at two.
    EXPECT_TRUE(translateUnits({}, "fr", project())->empty());
    EXPECT_EQ(server.requestCount("/v1/chat/completions"), 2u);
}

TEST(TranslationItems, SecondsRoundHalfAwayAndLimitsUseTheUnroundedLength)
{
    struct Case {
        double seconds;
        std::string lang;
        double shown;
        int64_t limit;
    };
    // Shown seconds round to one decimal, half away from zero, so 1.25 shows as 1.3. The limit
    // comes from the unrounded length, so 1.24 and 1.25 both give 4 English words. At 0.8 s
    // Chinese allows 5 where English allows 3, and 0.2 s gives the floor of 2 in both languages.
    const Case cases[] = {{0.8, "en", 0.8, 3}, {0.8, "zh", 0.8, 5}, {1.25, "en", 1.3, 4},
                          {1.24, "en", 1.2, 4}, {0.2, "en", 0.2, 2}, {0.2, "zh", 0.2, 2}};
    for (const Case& c : cases) {
        const Json items = Json::parse(translationUserMessage({unit(7, 10.0, 10.0 + c.seconds, "hi")}, c.lang));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]["i"], 7);
        EXPECT_EQ(items[0]["text"], "hi");
        EXPECT_NEAR(items[0]["seconds"].get<double>(), c.shown, 1e-9) << c.seconds;
        EXPECT_EQ(items[0]["limit"], c.limit) << c.seconds << " " << c.lang;
    }
    // Text that is not valid UTF-8 turns the whole message into an empty array.
    EXPECT_EQ(translationUserMessage({unit(0, 0, 1, "bad \xff")}, "en"), "[]");
}

TEST_F(TranslatorTest, ModelAndReasoningEffortFollowTheSetting)
{
    struct Case {
        std::optional<std::string> setting;
        std::string model;
        bool reasoning;
    };
    // With no setting the model is gpt-5-nano. The gpt-5 names get reasoning_effort "minimal",
    // while gpt-4o-mini and an empty setting get none, and an empty setting is sent as an empty
    // model name.
    const Case cases[] = {{std::nullopt, "gpt-5-nano", true}, {"gpt-5.1-mini", "gpt-5.1-mini", true},
                          {"gpt-4o-mini", "gpt-4o-mini", false}, {"", "", false}};
    for (const Case& c : cases) {
        // The setting is removed every round so that an earlier case's value cannot carry over.
        ASSERT_TRUE(SettingsStore::shared().remove("zorvella.translateModel"));
        if (c.setting) setSetting("zorvella.translateModel", *c.setting);
        ASSERT_TRUE(translateBatch(units(1), "fr", project()));
        const Json body = lastBody();
        EXPECT_EQ(body["model"], c.model);
        EXPECT_EQ(body.contains("reasoning_effort"), c.reasoning) << c.model;
        if (c.reasoning) {
            EXPECT_EQ(body["reasoning_effort"], "minimal");
        }
        EXPECT_EQ(body["response_format"], (Json{{"type", "json_object"}}));
        EXPECT_EQ(body["messages"][0]["role"], "system");
    }
}

TEST_F(TranslatorTest, SystemPromptsCarryLanguageUnitAndEnglishVariant)
{
    // tail is shared by every prompt language; only the unit just before it differs, characters
    // for zh and words for en.
    const std::string tail = ". Find the most natural native phrasing that fits; only trim toward terser wording if "
                             "the natural version genuinely runs long. Return ONLY JSON: "
                             "{\"translations\":[{\"i\":<index>,\"text\":\"<translation>\"}]}";
    const std::string zh = translationSystemPrompt("zh");
    EXPECT_EQ(zh.rfind("You are a native-中文-speaking dubbing translator for screen-recording voiceovers — ", 0), 0u);
    EXPECT_NE(zh.find("rhythm of spoken 中文, not textbook phrasing. \n\nThe spoken source"), std::string::npos);
    EXPECT_NE(zh.find("render every segment ENTIRELY in 中文: translate ALL non-中文 words"), std::string::npos);
    EXPECT_NE(zh.find("stay within `limit` characters" + tail), std::string::npos);

    // Only the exact values UK and AU change the variant; GB, lower-case uk and no setting all
    // give American English.
    const std::pair<std::optional<std::string>, std::string> variants[] = {
        {std::nullopt, "Write in natural American English"}, {"UK", "Write in natural British English"},
        {"AU", "Write in natural Australian English"},       {"GB", "Write in natural American English"},
        {"uk", "Write in natural American English"}};
    for (const auto& [setting, start] : variants) {
        ASSERT_TRUE(SettingsStore::shared().remove("zorvella.englishLocale"));
        if (setting) setSetting("zorvella.englishLocale", *setting);
        const std::string en = translationSystemPrompt("en");
        EXPECT_NE(en.find("not textbook phrasing. \n\n" + start), std::string::npos) << setting.value_or("-");
        EXPECT_NE(en.find("stay within `limit` words" + tail), std::string::npos);
        // englishVariantHint returns the same paragraph only for "en"; "fr" and upper-case "EN"
        // get an empty hint.
        EXPECT_EQ(englishVariantHint("en").rfind(" \n\n" + start, 0), 0u);
    }
    EXPECT_EQ(englishVariantHint("fr"), "");
    EXPECT_EQ(englishVariantHint("EN"), "");
}

TEST_F(TranslatorTest, MissingLinesKeepTheSourceAndUnreadableRepliesFail)
{
    // The fenced reply translates unit 0, gives a blank text for unit 2, and adds index 9, which
    // is outside the batch.
    answer(R"(```json
{"result":[{"i":0,"text":"un"},{"i":2,"text":"  \t"},{"i":9,"text":"stray"}]}
```)");
    auto out = translateUnits(units(3), "fr", project());
    ASSERT_TRUE(out) << out.error().description;
    // The blank text counts as missing and the stray index is ignored, so two of the three units
    // keep their source text.
    EXPECT_EQ(*out, (std::vector<std::string>{"un", "line 1", "line 2"}));
    EXPECT_NE(log().find("⚠️ 翻译缺 2 段,这些段保留原文\n"), std::string::npos) << log();

    answer("Sorry, I cannot help with that request today.");
    auto failed = translateUnits(units(3), "fr", project());
    ASSERT_FALSE(failed);
    // A reply with no readable JSON fails the whole call with code 61, and the start of the reply
    // is logged.
    EXPECT_EQ(failed.error().description, "翻译返回格式异常");
    EXPECT_EQ(failed.error().code, 61);
    EXPECT_NE(log().find("⚠️ 翻译解析失败，原文片段：Sorry, I cannot help"), std::string::npos);
}

// An unreadable reply is kept in the log as any reply is quoted: reading the log in a terminal
// must not clear it, retitle it or turn its lines around, each entry stays one line, and the key
// the service echoed shows nowhere, split as it may be.
TEST_F(TranslatorTest, AnUnreadableReplyIsLoggedCleanedAndMasked)
{
    const std::string key = kTestKey;
    // The key is split by a tab and two non-ASCII characters, so masking must still find it across
    // those separators.
    const std::string split = key.substr(0, 6) + "\t" + key.substr(6, 4) + "\u3164" + key.substr(10, 4) + "\u034F" +
                              key.substr(14);
    // The reply mixes terminal escape sequences, a bell, a C1 control, a right-to-left override,
    // and a next-line character followed by a real line break.
    answer("Sorry\x1B[2J\x1B]0;owned\x07 \u009B31mred\u202Esdrawkcab\u0085\nsecond line, key " + split + " end");
    auto failed = translateUnits(units(2), "fr", project());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description, "翻译返回格式异常");

    const std::string text = log();
    const std::string entry = "⚠️ 翻译解析失败，原文片段：";
    const size_t at = text.find(entry);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    // ESC turns into a blank here, while the C1 and direction characters leave no gap.
    EXPECT_NE(line.find("Sorry [2J ]0;owned"), std::string::npos) << line;
    // The next-line and newline pair leaves a single blank, and the split key becomes as many
    // asterisks as its byte length, separators included.
    EXPECT_NE(line.find("31mredsdrawkcab second line, key " + std::string(split.size(), '*') + " end"), std::string::npos)
        << line;
    for (const std::string_view control : {"\x1B", "\x07", "\u009B", "\u202E", "\u0085"})
        EXPECT_EQ(text.find(control), std::string::npos) << text;
    // No byte below 0x20 other than the newline remains anywhere in the log.
    for (const char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
    // Three of the key's pieces are also searched for on their own, so none of them survived
    // masking.
    for (const std::string_view piece : {key.substr(0, 6), key.substr(6, 4), key.substr(14)})
        EXPECT_EQ(text.find(piece), std::string::npos) << text;
}

TEST_F(TranslatorTest, AFailingLaterBatchFailsTheWholeTranslation)
{
    std::atomic<int> calls{0};
    // The route counts calls so that the second batch's request gets a 500 while the first
    // succeeds.
    server.addRoute("/v1/chat/completions", [&](const testing::RecordedRequest&, std::vector<std::string>&) {
        if (++calls == 2) return testing::RouteReply{500, "application/json", "down"};
        return testing::RouteReply{200, "application/json",
                                   R"({"choices":[{"message":{"content":"{\"translations\":[{\"i\":0,\"text\":\"x\"}]}"}}]})"};
    });
    auto out = translateUnits(units(61), "fr", project());
    ASSERT_FALSE(out);
    // The failed batch's error becomes the error of the whole call, even though the first 60 units
    // were translated.
    EXPECT_EQ(out.error().description, "HTTP 500 down");
}

TEST_F(TranslatorTest, WithoutKeyOrRelayNothingIsSent)
{
    // An empty key counts as no key.
    setKey("");
    auto out = translateUnits(units(2), "fr", project());
    ASSERT_FALSE(out);
    ASSERT_TRUE(out.error().failure);
    EXPECT_EQ(out.error().failure->key, kNoKeyMessage);
    // The shortener also refuses without sending anything.
    EXPECT_FALSE(shortenLongLines(unit(0, 0, 1), "fr"));
    EXPECT_EQ(server.requestCount(), 0u);
    useRelay();
    EXPECT_TRUE(translateUnits(units(2), "fr", project()));
    // With the relay on, chat requests go to the relay's route.
    EXPECT_EQ(server.requestCount("/v1/openai/chat"), 1u);
}

TEST(ShortenBudget, SlotOrScaledClipLengthAndALimitOfAtLeastTwo)
{
    struct Case {
        double slot;
        double duration;
        std::string flag;
        std::string lang;
        std::string shown;
        int64_t limit;
    };
    // A 2.0 s slot is used as the budget as is. With no slot the budget comes from the clip
    // length, with 3.0 s showing as 2.5 and 0.3 s as 0.4, whether or not tooLong is set. A 0.04 s
    // slot is not used, and the budget shows 0.8. Limits never go below 2.
    const Case cases[] = {
        {2.0, 9, "", "en", "2.0", 5},        {2.0, 9, "", "zh", "2.0", 11},
        {0, 3.0, "tooLong", "en", "2.5", 6},  {0, 3.0, "", "en", "2.5", 6},
        {0, 0.3, "tooLong", "en", "0.4", 2},  {0.04, 1.0, "", "en", "0.8", 2},
    };
    for (const Case& c : cases) {
        DubUnit u = unit(0, 0, 1);
        u.slot = c.slot;
        u.tgtDuration = c.duration;
        u.flag = c.flag;
        // For each case the limit and the seconds shown in the prompt are checked together.
        EXPECT_EQ(shortenLimit(u, c.lang), c.limit) << c.slot << " " << c.duration;
        EXPECT_NE(shortenSystemPrompt(u, c.lang).find(" within " + c.shown + " seconds at a natural"),
                  std::string::npos) << c.shown;
    }
}

TEST_F(TranslatorTest, ShorteningSendsOnePromptAndReadsTheReply)
{
    DubUnit u = unit(4, 0, 2, "原来的句子");
    u.tgtText = "The original, far too long line";
    u.slot = 2.0;
    // Blanks around the JSON text are trimmed from the result.
    answer(R"({"text":"  Shorter line.  "})");
    auto text = shortenLongLines(u, "en");
    ASSERT_TRUE(text) << text.error().description;
    EXPECT_EQ(*text, "Shorter line.");
    const Json body = lastBody();
    // The user message pairs the source line with the current line and names the language in full.
    EXPECT_EQ(body["messages"][1]["content"],
              "Original (source): 原来的句子\nCurrent English line (too long): The original, far too long line");
    const std::string system = body["messages"][0]["content"];
    EXPECT_EQ(system.rfind("You are a native-English-speaking dubbing script editor. Rewrite the given English "
                           "voiceover line so it can be spoken comfortably within 2.0 seconds at a natural, "
                           "unhurried pace (no speed-up) — but it must",
                           0),
              0u);
    // For a 2.0 s budget in English the word target is 5, the same limit the ShortenBudget table
    // expects.
    EXPECT_NE(system.find("delivery typical of US tutorial/screencast narration. \n\nMake it SHORTER than the current "
                          "line: aim for at most 5 words. Preserve the original meaning"),
              std::string::npos);
    const std::string end = "Keep it one natural spoken line. Return ONLY JSON: {\"text\":\"<rewritten line>\"}";
    EXPECT_EQ(system.substr(system.size() - end.size()), end);

    // A fenced reply holding only an empty quoted string reads as empty, so the call fails.
    answer("  ```\n\"\"\n```  ");
    auto empty = shortenLongLines(u, "en");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().description, "AI 缩短返回为空");
}

TEST(ShortenReply, IsReadLeniently)
{
    // Fences and one pair of quotes are stripped. When text is blank or not a string, line or
    // output is read instead, and the result is trimmed. Otherwise the reply comes back as given,
    // so JSON after prose, an array, or an object whose only text is blank is returned unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"```json\n{\"text\":\"Fenced.\"}\n```", "Fenced."},
        {"\"A quoted line.\"", "A quoted line."},
        {"'single'", "single"},
        {R"({"text":"   ","line":"From line"})", "From line"},
        {R"({"text":"   "})", R"({"text":"   "})"},
        {R"({"text":5,"output":" out\n"})", "out"},
        {"Sure: {\"text\":\"x\"}", "Sure: {\"text\":\"x\"}"},
        {"[\"a\"]", "[\"a\"]"},
        {"", ""},
        {" \n ", ""},
    };
    for (const auto& [reply, expected] : cases) EXPECT_EQ(parseShortenReply(reply), expected) << reply;
}

}  // namespace
}  // namespace zv::DubTranslator
