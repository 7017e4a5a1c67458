/*
 * Tests the transcriber: how reply words become DubWord texts joined by blanks, how words are kept
 * to the recording's span in start order, and how transcribe and transcribeCached talk to a fake
 * or raw HTTP server. TranscriberTest builds a two-second audio-only movie with three tone bursts
 * in SetUp. Tests call transcribe directly, or through transcribeCached, which reads and writes
 * transcript.words.json in the project and logs to dub_debug.log. The cases pin the exact
 * multipart upload, what counts as a cache hit, empty results, failures that must leave the cache
 * unchanged, and runs without a key or through a relay.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dubbing/pipeline/transcriber.h"
#include "pipeline_fixture.h"
#include "support/media_fixtures.h"
#include "support/project_fixture.h"
#include "support/raw_http_server.h"

namespace zv::DubTranscriber {
namespace {

using namespace std::chrono_literals;
using testing::kTestKey;
using testing::PipelineTest;
using testing::RawHttpServer;
using testing::RouteSwitches;

// Keeps only the text of each word, so expectations can compare strings while times are checked
// separately.
std::vector<std::string> texts(const std::vector<DubWord>& words)
{
    std::vector<std::string> out;
    for (const DubWord& w : words) out.push_back(w.text);
    return out;
}

TEST(TranscriptionWords, ABlankGoesBetweenAsciiLettersAndDigitsOnly)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> texts;
    };
    // A blank is prefixed only when the previous word ends and this word starts with an ASCII
    // letter or digit. So "Hello","world" gives " world", while "world","." and "end.","Next" do
    // not. With " a" then "b " the previous word ends in 'a', so "b " gets " b ". With "a " then
    // "b" it ends in a blank, so "b" gets none. Neither "你好" nor "é" is ASCII.
    const Case cases[] = {
        {{"Hello", "world", "."}, {"Hello", " world", "."}},
        {{"你好", "world"}, {"你好", "world"}},
        {{"Xcode", "15"}, {"Xcode", " 15"}},
        {{"end.", "Next"}, {"end.", "Next"}},
        {{"a", "", "b"}, {"a", "", "b"}},  // an empty word is kept and breaks the pair
        {{"é", "x"}, {"é", "x"}},
        {{" a", "b "}, {" a", " b "}},
        {{"a ", "b"}, {"a ", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<W> reply;
        double t = 0;
        for (const std::string& w : c.words) {
            // Each word starts at t and ends 0.25 s later, with t stepping by 0.5, so every reply
            // entry has a distinct start to match against.
            reply.push_back({w, t, t + 0.25});
            t += 0.5;
        }
        const auto words = wordsFromReply(reply);
        EXPECT_EQ(texts(words), c.texts);
        // One word comes out per reply entry, in order, empty ones included, so indexes line up
        // and starts pass through unchanged.
        for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k].t0, reply[k].start);
    }
}

TEST(TranscriptionWords, OnlyWordsInsideTheRecordingAreKeptInTheOrderOfTheirStarts)
{
    const double inf = INFINITY;
    struct Case {
        const char* name;
        std::vector<DubWord> words;
        double length;
        std::vector<DubWord> kept;
        size_t dropped;
    };
    // The cases fix these rules. Words are sorted by start, and equal starts keep reply order. A
    // start at or past the length, a word wholly before zero, or any non-finite time drops the
    // word and counts it. An end past the length is cut to the length, a start below zero is
    // raised to zero, and an end before its start is raised to the start. A length of 0 sets no
    // upper bound.
    const Case cases[] = {
        {"in order and inside", {{0.2, 0.5, "a"}, {1, 2, " b"}}, 12, {{0.2, 0.5, "a"}, {1, 2, " b"}}, 0},
        {"out of order, equal starts keep the reply's order",
         {{3, 4, "c"}, {1, 2, "a"}, {1, 1.5, "b"}},
         12,
         {{1, 2, "a"}, {1, 1.5, "b"}, {3, 4, "c"}},
         0},
        {"a word far beyond the recording", {{1, 2, "a"}, {500, 501, "late"}}, 12, {{1, 2, "a"}}, 1},
        {"a word starting at the end", {{12, 12.5, "x"}}, 12, {}, 1},
        {"a word running past the end is cut", {{11.5, 14, "x"}}, 12, {{11.5, 12, "x"}}, 0},
        {"a word before the start", {{-3, -1, "x"}, {-0.5, 0.5, "y"}}, 12, {{0, 0.5, "y"}}, 1},
        {"times that are not finite", {{NAN, 1, "x"}, {1, inf, "y"}, {-inf, 1, "z"}}, 12, {}, 3},
        {"an end before its start", {{2, 1, "x"}}, 12, {{2, 2, "x"}}, 0},
        {"unknown length cuts nothing at the end", {{500, 501, "late"}}, 0, {{500, 501, "late"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is preset so the test fails if wordsInRecording leaves dropped unwritten instead of
        // setting it to 0.
        size_t dropped = 99;
        EXPECT_EQ(wordsInRecording(c.words, c.length, dropped), c.kept);
        EXPECT_EQ(dropped, c.dropped);
    }
}

class TranscriberTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        // Three spoken-like words; the pause after the second ends a sentence.
        testing::MovieRecipe recipe;
        recipe.video = false;
        recipe.seconds = 2.0;
        // These burst spans are the times TranscribesTheSpokenWordsWithTheirTimes expects back,
        // within 0.06 s.
        recipe.toneBursts = {{0.2, 0.5}, {0.65, 0.95}, {1.5, 1.8}};
        speech = testing::makeMovie(dir / "speech.m4a", recipe);
        ASSERT_FALSE(speech.empty());
    }
    std::string cache() const { return dir.read("project/transcript.words.json"); }
    bool cacheExists() const { return std::filesystem::exists(project() / "transcript.words.json"); }

    std::filesystem::path speech;
};

TEST_F(TranscriberTest, TranscribesTheSpokenWordsWithTheirTimes)
{
    setKey(kTestKey);
    auto words = transcribe(speech);
    ASSERT_TRUE(words) << words.error().description;
    // " world." carries a blank from the joining rule, while "this." gets none because the word
    // before it ends in a period.
    EXPECT_EQ(texts(*words), (std::vector<std::string>{"Hello", " world.", "this."}));
    const double times[][2] = {{0.2, 0.5}, {0.65, 0.95}, {1.5, 1.8}};
    // The k < 3 bound keeps the loop inside times even if more words came back; a wrong count
    // already fails the text check above.
    for (size_t k = 0; k < words->size() && k < 3; ++k) {
        EXPECT_NEAR((*words)[k].t0, times[k][0], 0.06);
        EXPECT_NEAR((*words)[k].t1, times[k][1], 0.06);
    }
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();
    EXPECT_EQ(server.requestCount("/v1/audio/transcriptions"), 1u);
}

TEST_F(TranscriberTest, TheUploadIsByteExact)
{
    const std::string reply = R"({"words":[{"word":"Hi","start":0.1,"end":0.4}]})";
    // RawHttpServer answers with this one fixed response and records the raw request, so header
    // lines and body bytes can be compared exactly. Content-Length is computed from the reply so
    // the client reads all of it.
    RawHttpServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
    ::setenv("ZORVELLA_OPENAI_BASE", raw.baseURL().c_str(), 1);
    // The environment variable set just above points the client at the raw server before the key
    // is set.
    setKey(kTestKey);
    // The audio holds binary bytes, including a NUL, a CR LF and a boundary-like marker, followed
    // by 5000 further bytes, so any text handling of the upload would show in the body. The
    // explicit length 37 is needed to keep the embedded NUL.
    const std::string audio = std::string("\0\1\2RIFF\r\n--zorvella-not-a-boundary\r\n", 37) + std::string(5000, '\x7f');
    // The file's own name is not sent: the expected file part below names it mic.m4a with
    // audio/mp4 no matter what.
    const auto file = dir.write("any-name.wav", audio);
    auto words = transcribe(file);
    ASSERT_TRUE(words) << words.error().description;
    EXPECT_EQ(*words, (std::vector<DubWord>{{0.1, 0.4, "Hi"}}));

    const auto head = raw.headLines(0);
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(head[0], "POST /v1/audio/transcriptions HTTP/1.1");
    std::string boundary;
    std::vector<std::string> ours;
    for (const std::string& line : head) {
        // 44 is the length of "Content-Type: multipart/form-data; boundary=" (14 + 20 + 10), so
        // substr leaves just the boundary.
        if (line.rfind("Content-Type: multipart/form-data; boundary=", 0) == 0) boundary = line.substr(44);
        // Only Content-Type and Authorization lines are collected, so the comparison below proves
        // each appears exactly once.
        if (line.rfind("Content-Type", 0) == 0 || line.rfind("Authorization", 0) == 0) ours.push_back(line);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type: multipart/form-data; boundary=" + boundary,
                                              std::string("Authorization: Bearer ") + kTestKey}));
    // Only the boundary's length of 45 and its prefix are pinned; the rest of it is left free.
    ASSERT_EQ(boundary.size(), 45u);
    EXPECT_EQ(boundary.rfind("zorvella-", 0), 0u);
    // The body must be exactly four form parts in this order: model, response_format,
    // timestamp_granularities[], then the file. Each part opens with --boundary and CR LF, the
    // file bytes are unaltered, and the closing --boundary-- follows them.
    const std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n" +  //
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n" +
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"timestamp_granularities[]\"\r\n\r\nword\r\n" +
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"mic.m4a\"\r\nContent-Type: audio/mp4\r\n\r\n" +
        audio + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(raw.body(0), expected);
}

TEST_F(TranscriberTest, TheCacheAnswersOnlyWhenItHoldsWords)
{
    setKey(kTestKey);
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no cache file
        bool hit;
    };
    // Only a readable list with at least one well-typed word is a hit. An absent file, an empty
    // list, a word without text, a time given as a string, or invalid JSON all lead to a real
    // request. Unknown fields such as extra are ignored.
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"empty list", "[]", false},
        {"one word", R"([{"t0":0.1,"t1":0.2,"text":"Cached","extra":1}])", true},
        {"an element without text", R"([{"t0":0.1,"t1":0.2}])", false},
        {"garbage", "{not json", false},
        {"a word list of the wrong type", R"([{"t0":"0.1","t1":0.2,"text":"x"}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed each round so that a previous case's cache or log line cannot
        // satisfy this case.
        std::filesystem::remove(project() / "transcript.words.json");
        std::filesystem::remove(project() / "dub_debug.log");
        if (c.file) dir.write("project/transcript.words.json", *c.file);
        // Counting from before lets this case's request be told apart from the earlier ones.
        const size_t before = server.requestCount();
        std::vector<std::string> steps;
        auto words = transcribeCached(speech, project(), [&](const std::string& s) { steps.push_back(s); });
        ASSERT_TRUE(words) << words.error().description;
        const std::string log = dir.read("project/dub_debug.log");
        if (c.hit) {
            EXPECT_EQ(*words, (std::vector<DubWord>{{0.1, 0.2, "Cached"}}));
            EXPECT_TRUE(steps.empty());
            EXPECT_EQ(server.requestCount(), before);
            // On a hit the file stays byte for byte as written, extra field included, so a hit
            // never rewrites the cache.
            EXPECT_EQ(cache(), *c.file);
            EXPECT_NE(log.find("] 转写缓存命中:1 词(跳过转写)\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(words->size(), 3u);
            EXPECT_EQ(steps, std::vector<std::string>{"transcribe"});
            EXPECT_EQ(server.requestCount(), before + 1);
            EXPECT_NE(log.find("] 转写(云端 OpenAI Whisper):3 词\n"), std::string::npos) << log;
            // On a miss the fresh words are stored and must decode back to exactly what was
            // returned.
            auto stored = decodeJson<std::vector<DubWord>>(cache());
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, *words);
            EXPECT_EQ(cache().find('\n'), std::string::npos);  // compact
            // No colon followed by a space shows that no pretty-printing spaces were written
            // either.
            EXPECT_EQ(cache().find("\": "), std::string::npos);
        }
    }
    // Without a callback the cache works the same.
    std::filesystem::remove(project() / "transcript.words.json");
    // Called with no callback, a miss must still succeed.
    EXPECT_TRUE(transcribeCached(speech, project()));
}

TEST_F(TranscriberTest, WordsOutOfOrderOrBeyondTheRecordingAreSortedAndDropped)
{
    setKey(kTestKey);
    RouteSwitches reply;
    reply.status = 200;
    // The reply holds a word far past the two-second speech, words out of start order, and a word
    // whose end runs to 7 s.
    reply.body = R"({"words":[{"word":"late","start":500,"end":501},{"word":"b","start":1.0,"end":1.2},)"
                 R"({"word":"a","start":0.2,"end":0.4},{"word":"tail","start":1.9,"end":7}]})";
    server.setSwitches("/v1/audio/transcriptions", reply);
    auto words = transcribeCached(speech, project());
    ASSERT_TRUE(words) << words.error().description;
    // "late" is the one word dropped, and the rest come back in start order.
    ASSERT_EQ(texts(*words), (std::vector<std::string>{"a", " b", " tail"}));
    // "tail" is cut to the recording's length: the 0.05 slack allows a measured length slightly
    // over 2.0 s, and staying above 1.9 shows the word was cut rather than dropped.
    EXPECT_LE(words->back().t1, 2.0 + 0.05);
    EXPECT_GT(words->back().t1, 1.9);
    auto stored = decodeJson<std::vector<DubWord>>(cache());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *words);
    const std::string log = dir.read("project/dub_debug.log");
    // The drop count reaches the log as a warning that names one word.
    EXPECT_NE(log.find("⚠️ 转写结果中 1 个词不在录音之内"), std::string::npos) << log;

    // A cache written before (or by hand) is held to the same rule.
    dir.write("project/transcript.words.json", R"([{"t0":600,"t1":601,"text":"late"},{"t0":0.3,"t1":0.5,"text":"x"}])");
    auto cached = transcribeCached(speech, project());
    ASSERT_TRUE(cached);
    // Only the cached word inside the recording is returned.
    EXPECT_EQ(*cached, (std::vector<DubWord>{{0.3, 0.5, "x"}}));
}

TEST_F(TranscriberTest, NoWordsAreStoredButAnswerNothingLater)
{
    setKey(kTestKey);
    RouteSwitches noWords;
    noWords.status = 200;
    noWords.body = R"({"text":""})";
    server.setSwitches("/v1/audio/transcriptions", noWords);
    auto words = transcribeCached(speech, project());
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->empty());
    // A reply with no words array stores an empty list.
    EXPECT_EQ(cache(), "[]");
    ASSERT_TRUE(transcribeCached(speech, project()));
    // "[]" counts as a miss, so the second call asks the service again, making two requests in
    // all.
    EXPECT_EQ(server.requestCount("/v1/audio/transcriptions"), 2u);
}

TEST_F(TranscriberTest, EveryFailureLeavesTheCacheAsItWas)
{
    setKey(kTestKey);
    struct Case {
        const char* name;
        RouteSwitches switches;
        std::string domain;
    };
    // make starts from a default RouteSwitches and applies one change, so each case states only
    // what differs.
    auto make = [](auto change) {
        RouteSwitches s;
        change(s);
        return s;
    };
    // HTTP status errors and unreadable replies carry the pipeline's own error domain. A held,
    // cut-short, endless or dripping connection reports the HTTP layer's domain instead.
    const Case cases[] = {
        {"401", make([](RouteSwitches& s) { s.status = 401, s.body = R"({"error":"no"})"; }), "Zorvella.DubV5"},
        {"429", make([](RouteSwitches& s) { s.status = 429; }), "Zorvella.DubV5"},
        {"500", make([](RouteSwitches& s) { s.status = 500; }), "Zorvella.DubV5"},
        {"first request fails", make([](RouteSwitches& s) { s.failFirst = 1; }), "Zorvella.DubV5"},
        {"hold", make([](RouteSwitches& s) { s.hold = true; }), net::kHttpDomain},
        {"close early", make([](RouteSwitches& s) { s.closeEarly = true; }), net::kHttpDomain},
        // A reply that cannot be read names the service and the step.
        {"malformed JSON", make([](RouteSwitches& s) { s.malformedJson = true; }), "Zorvella.DubV5"},
        {"a word without end",
         make([](RouteSwitches& s) { s.status = 200, s.body = R"({"words":[{"word":"a","start":0}]})"; }),
         "Zorvella.DubV5"},
        {"an endless reply", make([](RouteSwitches& s) { s.endless = true; }), net::kHttpDomain},
        {"a reply dripping for ever",
         make([](RouteSwitches& s) { s.status = 200, s.body = R"({"words":[]})", s.endless = true, s.drip = 20ms; }),
         net::kHttpDomain},
    };
    // A cache of "[]" is a miss, so every case sends a request, yet every failure must leave
    // exactly this file behind.
    dir.write("project/transcript.words.json", "[]");
    for (const Case& c : cases) {
        server.setSwitches("/v1/audio/transcriptions", c.switches);
        // Only the held and the dripping replies wait for a time-out; the others may take their
        // time to decode.
        const bool waits = c.switches.hold || c.switches.drip.count() > 0;
        // The 400 ms override keeps the waiting cases short; nullopt applies no override for the
        // others.
        DubPipeline::overrideRequestTimeouts(waits ? std::optional(400ms) : std::nullopt);
        const size_t before = server.requestCount();
        auto words = transcribeCached(speech, project());
        ASSERT_FALSE(words) << c.name;
        EXPECT_EQ(words.error().domain, c.domain) << c.name << ": " << words.error().description;
        // Malformed JSON and every 200 reply that is not endless must fail with a description that
        // starts with the parse-failure prefix.
        if (c.switches.malformedJson || (c.switches.status == 200 && !c.switches.endless)) {
            EXPECT_EQ(words.error().description.rfind("OpenAI 转写:回复无法解析(", 0), 0u) << words.error().description;
        }
        // An endless reply must still name the service in its description, even though its domain
        // is the HTTP one.
        if (c.switches.endless) {
            EXPECT_NE(words.error().description.find("OpenAI"), std::string::npos) << words.error().description;
        }
        EXPECT_EQ(cache(), "[]") << c.name;
        // waitForRequests confirms that this case's request reached the server and that, at that
        // moment, exactly one new request had arrived.
        EXPECT_EQ(server.waitForRequests(before + 1), before + 1) << c.name;
    }
}

TEST_F(TranscriberTest, WithoutKeyOrRelayNothingIsSentAndTheRelayGetsNoKey)
{
    // No key is set until useRelay, so the call fails before any request and creates no cache
    // file.
    auto words = transcribeCached(speech, project());
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error(), DubPipeline::v5Failure(kNoKeyMessage));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(cacheExists());

    // With the relay on, transcription goes to the relay's own route rather than the
    // transcriptions path.
    useRelay();
    auto relayed = transcribe(speech);
    ASSERT_TRUE(relayed) << relayed.error().description;
    EXPECT_EQ(relayed->size(), 3u);
    EXPECT_EQ(server.requestCount("/v1/openai/transcribe"), 1u);
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();

    // A missing audio file fails before sending, so the count stays at the relay's single request.
    auto missing = transcribe(dir / "no-such.m4a");
    ASSERT_FALSE(missing);
    EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace zv::DubTranscriber
