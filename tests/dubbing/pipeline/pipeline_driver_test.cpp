/*
 * Drives runV5Pipeline against the fixture's fake HTTP server, records the progress steps it
 * reports, then checks what it leaves in the project: the units file, transcript.srt, the exported
 * microphone and the debug log. The fixture builds a 4.6-second project from spoken-like
 * microphone bursts and points Fish Audio synthesis at the fake server through an environment
 * variable. It also gives the fake OpenAI routes a small vocabulary. Cases cover cached words,
 * empty or out-of-range transcriptions, when a generated transcript may be rewritten, a missing
 * screen recording, how "translated" is decided, and refusing unsafe language codes.
 */
#include <gtest/gtest.h>

#include <QString>

#include <functional>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "dubbing/pipeline/pipeline_driver.h"
#include "dubbing/pipeline/pipeline_fixture.h"
#include "dubbing/pipeline/units_files.h"
#include "support/project_fixture.h"

namespace zv::DubPipeline {
namespace {

namespace fs = std::filesystem;
using testing::OpenAIRouteConfig;
using testing::SynthesisRouteConfig;

// Returns the text in Unicode canonical decomposition (NFD), so "é" becomes "e" plus a combining
// accent: different bytes, canonically the same text.
std::string nfd(const std::string& text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_D).toStdString();
}

// The spoken-like microphone: three sentences of 3, 2 and 2 words.
class PipelineDriverTest : public testing::PipelineTest {
protected:
    // Runs the base fixture's SetUp first. It then installs the key, the OpenAI and synthesis
    // routes, and the Fish key and voice setting, so every run in a test goes to the fake server.
    // A failed ASSERT here ends the test before its body.
    void SetUp() override
    {
        PipelineTest::SetUp();
        setKey(testing::kTestKey);
        // Words handed to the fake OpenAI routes; the tests below read them back in sentences such
        // as "Hello world again." and "Cafétime.".
        translations.vocabulary = {"Hello", "world", "again", "Café", "time", "see", "you"};
        server.addOpenAIRoutes(translations);
        server.addSynthesisRoutes();
        ::setenv("ZORVELLA_FISH_BASE", server.baseURL().c_str(), 1);
        ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", SynthesisRouteConfig().fishKey));
        setSetting("zorvella.fishVoiceID", SynthesisRouteConfig().fishVoice);
        testing::ProjectFixtureRecipe recipe;
        // The recording's length: a word beyond 4.6 s lies outside it, as the 500 s word below
        // does.
        recipe.seconds = 4.6;
        recipe.micBursts = testing::spokenLikeMicrophone();
        ASSERT_TRUE(testing::makeProjectFixture(project(), recipe));
    }
    // Clears the Fish base URL so that it does not point later tests at this test's server once
    // that server is gone.
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_FISH_BASE");
        PipelineTest::TearDown();
    }

    struct Run {
        Result<DubResult> result;
        std::vector<std::string> steps;
    };
    Run run()
    {
        // Result has no empty state, so the run starts as a placeholder failure that
        // runV5Pipeline's result replaces. The callback appends each reported step name in order.
        Run r{fail(Error{}), {}};
        r.result = runV5Pipeline(project(), "ja", "auto", [&r](const std::string& s) { r.steps.push_back(s); });
        return r;
    }
    // Reads the "ja" units file the run wrote. An unreadable file records a non-fatal failure with
    // its description and yields an empty list, so the size assertions that follow fail clearly.
    std::vector<DubUnit> units() const
    {
        auto list = readUnitsFile(project() / "dub_ja.units.json");
        EXPECT_TRUE(list) << (list ? "" : list.error().description);
        return list ? *list : std::vector<DubUnit>{};
    }
    // The debug log's text, or empty when the file is missing, so the find() checks simply fail.
    std::string log() const
    {
        auto text = readFileBytes(project() / "dub_debug.log");
        return text ? *text : std::string();
    }

    OpenAIRouteConfig translations;
};

TEST_F(PipelineDriverTest, CachedWordsSkipTheTranscriptionButTheMicrophoneIsStillExported)
{
    // Two cached words, 0.2–0.5 s and 0.65–0.95 s, make the single unit "Cached words.", whose
    // translation the fake returns as "[tr] Cached words.".
    ASSERT_TRUE(writeFileAtomically(project() / "transcript.words.json",
                                    R"([{"t0":0.2,"t1":0.5,"text":"Cached"},{"t0":0.65,"t1":0.95,"text":" words."}])"));
    const Run r = run();
    ASSERT_TRUE(r.result) << r.result.error().description;
    ASSERT_FALSE(r.steps.empty());
    // With words cached, translation is the first reported step: there is no "transcribe" step and
    // no transcription request.
    EXPECT_EQ(r.steps.front(), "translate");
    EXPECT_EQ(server.requestCount("/v1/audio/transcriptions"), 0u);
    EXPECT_TRUE(fs::exists(project() / "mic_only.m4a"));
    const auto list = units();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].srcText, "Cached words.");
    EXPECT_EQ(list[0].tgtText, "[tr] Cached words.");
    EXPECT_TRUE(list[0].translated);
    // The log's header names lang=ja, tts=fish and the translation model gpt-5-nano.
    EXPECT_NE(log().find("—— v5 管线:lang=ja tts=fish 翻译=gpt-5-nano ——\n"), std::string::npos) << log();
    EXPECT_NE(log().find("分段:1 段(共 2 词)\n"), std::string::npos) << log();
}

TEST_F(PipelineDriverTest, NothingRecognisedFailsAndKeepsTheOldTranscript)
{
    // An answer with no text and no words must stop the run after the transcribe step with the
    // no-speech error.
    server.addRoute("/v1/audio/transcriptions", [](const testing::RecordedRequest&, std::vector<std::string>&) {
        return testing::RouteReply{200, "application/json", R"({"text":"","words":[]})"};
    });
    ASSERT_TRUE(writeFileAtomically(project() / "transcript.srt", "old subtitles"));
    const Run r = run();
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), v5Error("没有识别到语音内容"));
    EXPECT_EQ(r.steps, std::vector<std::string>{"transcribe"});
    // The failed run leaves an existing transcript.srt as it was, while the microphone export made
    // before transcription stays.
    EXPECT_EQ(readFileBytes(project() / "transcript.srt").value_or(""), "old subtitles");
    EXPECT_TRUE(fs::exists(project() / "mic_only.m4a"));
}

TEST_F(PipelineDriverTest, WordsOnlyBeyondTheRecordingAreNoSpeech)
{
    // The microphone runs 4.6 s: a word at 500 s is none of it.
    server.addRoute("/v1/audio/transcriptions", [](const testing::RecordedRequest&, std::vector<std::string>&) {
        return testing::RouteReply{200, "application/json",
                                   R"({"text":"late","words":[{"word":"late","start":500,"end":501}]})"};
    });
    ASSERT_TRUE(writeFileAtomically(project() / "transcript.srt", "old subtitles"));
    const Run r = run();
    ASSERT_FALSE(r.result) << "a dub was made of a word outside the recording";
    EXPECT_EQ(r.result.error(), v5Error("没有识别到语音内容"));
    EXPECT_EQ(readFileBytes(project() / "transcript.srt").value_or(""), "old subtitles");
    EXPECT_FALSE(fs::exists(project() / "dub_ja_fx.m4a"));
    // Refused before translation: no chat request was sent and no dub track exists.
    EXPECT_EQ(server.requestCount("/v1/chat/completions"), 0u);
}

TEST_F(PipelineDriverTest, ADubRenewsOnlyATranscriptItGeneratedItself)
{
    // Writes a two-word cache so the next run skips transcription and generates a one-cue
    // transcript from these words. An ASSERT inside a lambda only leaves the lambda, which is why
    // its calls are wrapped in ASSERT_NO_FATAL_FAILURE.
    const auto cacheWords = [&](const std::string& a, const std::string& b) {
        ASSERT_TRUE(writeFileAtomically(project() / "transcript.words.json",
                                        R"([{"t0":0.2,"t1":0.5,"text":")" + a + R"("},{"t0":0.65,"t1":0.95,"text":" )" + b +
                                            R"(."}])"));
    };
    const auto transcript = [&] { return readFileBytes(project() / "transcript.srt").value_or("(none)"); };
    // The generated transcript runs from the first word's start, 0.2 s, to the last word's end,
    // 0.95 s.
    const std::string generatedFirst = "1\n00:00:00,200 --> 00:00:00,950\nCached words.\n\n";
    const std::string generatedSecond = "1\n00:00:00,200 --> 00:00:00,950\nOther words.\n\n";
    const std::string edited = "1\n00:00:00,200 --> 00:00:00,950\nMy own words.\n\n";

    struct Case {
        const char* name;
        std::function<void()> before;  // after a first dub generated generatedFirst
        bool translationFails;
        std::string expected;
    };
    // Only a transcript that is still the generated one, or is missing, gets rewritten. Removing
    // the .transcript.srt.generated record makes even an untouched generated file count as kept.
    const Case cases[] = {
        {"generated and untouched: renewed", [] {}, false, generatedSecond},
        {"edited since: kept", [&] { ASSERT_TRUE(writeFileAtomically(project() / "transcript.srt", edited)); }, false,
         edited},
        {"edited since, and the dub fails: kept",
         [&] { ASSERT_TRUE(writeFileAtomically(project() / "transcript.srt", edited)); }, true, edited},
        {"deleted: written anew", [&] { fs::remove(project() / "transcript.srt"); }, false, generatedSecond},
        {"no record of a generation: kept",
         [&] { fs::remove(project() / ".transcript.srt.generated"); }, false, generatedFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: no translation failure left from the previous case, no
        // transcript, and a fresh first dub that generates generatedFirst.
        server.setSwitches("/v1/chat/completions", {});
        fs::remove(project() / "transcript.srt");
        ASSERT_NO_FATAL_FAILURE(cacheWords("Cached", "words"));
        ASSERT_TRUE(run().result);
        ASSERT_EQ(transcript(), generatedFirst);
        ASSERT_NO_FATAL_FAILURE(c.before());
        ASSERT_NO_FATAL_FAILURE(cacheWords("Other", "words"));
        if (c.translationFails) {
            testing::RouteSwitches broken;
            broken.status = 500;
            broken.body = "down";
            server.setSwitches("/v1/chat/completions", broken);
        }
        // A failing translation makes the whole run fail.
        EXPECT_EQ(run().result.has_value(), !c.translationFails);
        EXPECT_EQ(transcript(), c.expected);
    }
}

TEST_F(PipelineDriverTest, WithoutTheScreenRecordingTheUnitsEndASecondAfterTheLastWord)
{
    // Without raw.mov, the last unit's gapAfter is exactly one second after the last word, and the
    // log has no line with the checked marker.
    fs::remove(project() / "raw.mov");
    const Run r = run();
    ASSERT_TRUE(r.result) << r.result.error().description;
    const auto list = units();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NEAR(list.back().gapAfter, 1.0, 1e-6);
    EXPECT_EQ(log().find("旁白尾端"), std::string::npos);
}

TEST_F(PipelineDriverTest, ALineCountsAsTranslatedOnlyWhenItDiffersFromItsSourceUnderCanonicalEquivalence)
{
    // Dubbing into the spoken language: every line comes back as it was.
    translations.translateLine = [](const std::string& text) { return std::optional<std::string>(text); };
    // Every line comes back identical, so none of the three units is marked translated.
    server.addOpenAIRoutes(translations);
    Run r = run();
    ASSERT_TRUE(r.result) << r.result.error().description;
    auto list = units();
    ASSERT_EQ(list.size(), 3u);
    for (const DubUnit& u : list) EXPECT_FALSE(u.translated) << u.srcText;

    // One line left out, one returned decomposed (NFD), one translated.
    translations.translateLine = [](const std::string& text) -> std::optional<std::string> {
        // Returning nullopt leaves this line out of the answer; the unit then keeps its source
        // text as its target.
        if (text.find("world") != std::string::npos) return std::nullopt;
        if (text.find("Café") != std::string::npos) return nfd(text);
        return "[tr] " + text;
    };
    server.addOpenAIRoutes(translations);
    r = run();
    ASSERT_TRUE(r.result) << r.result.error().description;
    list = units();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].srcText, "Hello world again.");
    EXPECT_EQ(list[0].tgtText, list[0].srcText);
    EXPECT_FALSE(list[0].translated);
    // No blank after "Café": the blank rule only joins words that meet on ASCII letters.
    EXPECT_EQ(list[1].srcText, "Cafétime.");
    // The NFD target differs in bytes yet is canonically equal to the source, so it must not count
    // as translated.
    EXPECT_EQ(list[1].tgtText, nfd("Cafétime."));
    EXPECT_NE(list[1].tgtText, list[1].srcText);
    EXPECT_FALSE(list[1].translated);
    EXPECT_EQ(list[2].tgtText, "[tr] " + list[2].srcText);
    EXPECT_TRUE(list[2].translated);
}

TEST_F(PipelineDriverTest, AnUnsafeLanguageCodeIsRefusedBeforeAnythingIsWritten)
{
    // The second one is safe in every letter but too long to name a file: refused before
    // any paid request too.
    for (const std::string& code : {std::string("../ja"), std::string(300, 'j')}) {
        // Notes whether the debug log existed before the run, so the check below shows the refused
        // run neither created nor removed it.
        const auto before = readFileBytes(project() / "dub_debug.log");
        // Called without a progress callback; it must fail before exporting the microphone,
        // touching the log or sending any request to the fake server.
        const Result<DubResult> refused = runV5Pipeline(project(), code, "auto");
        ASSERT_FALSE(refused) << code;
        EXPECT_FALSE(fs::exists(project() / "mic_only.m4a"));
        EXPECT_EQ(readFileBytes(project() / "dub_debug.log").has_value(), before.has_value());
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

}  // namespace
}  // namespace zv::DubPipeline
