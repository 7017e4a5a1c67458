/*
 * Tests the three speech providers and the factory that picks among them, against the fixture's
 * fake speech server and, in one test, a raw socket server. ProviderTest points the Fish, Cartesia
 * and MiniMax base variables at the fake server and gives each test an empty tts_tmp folder. speak
 * sends one fixed line, and outFiles lists what the call left behind. Tests put a reply switch on
 * a route for a single call and then reset it, so no case leaks into the next. Timeout overrides
 * are also reset at the end of the tests that set them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stop_token>
#include <thread>

#include "net/http_client.h"

#include "base/secret_store.h"
#include "dubbing/pipeline/cartesia_tts.h"
#include "dubbing/pipeline/fish_tts.h"
#include "dubbing/pipeline/minimax_tts.h"
#include "dubbing/pipeline/reply_audio.h"
#include "dubbing/pipeline/synthesis_helpers.h"
#include "media/media_error.h"
#include "pipeline_fixture.h"
#include "support/raw_http_server.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PipelineTest;
using testing::RouteSwitches;
using testing::SynthesisRouteConfig;

// Switches that make a route answer with exactly this status and body; every other switch keeps
// its default.
RouteSwitches replyWith(int status, std::string body)
{
    RouteSwitches s;
    s.status = status;
    s.body = std::move(body);
    return s;
}

// Takes a pointer to a bool member, so one helper can raise any single flag, e.g.
// flagged(&RouteSwitches::hold).
RouteSwitches flagged(bool RouteSwitches::*member)
{
    RouteSwitches s;
    s.*member = true;
    return s;
}

class ProviderTest : public PipelineTest {
protected:
    // The parent runs first so the server exists before the synthesis routes are added and their
    // base URLs are exported; the output folder must exist because outFiles iterates it and
    // directory_iterator throws on a missing path.
    void SetUp() override
    {
        PipelineTest::SetUp();
        server.addSynthesisRoutes();
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_CARTESIA_BASE", "ZORVELLA_MINIMAX_BASE"})
            ::setenv(v, server.baseURL().c_str(), 1);
        fs::create_directories(out());
    }
    // The variables are removed before the parent tears down the engine environment, mirroring
    // SetUp in reverse.
    void TearDown() override
    {
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_CARTESIA_BASE", "ZORVELLA_MINIMAX_BASE"}) ::unsetenv(v);
        PipelineTest::TearDown();
    }
    void setSecret(const std::string& key, const std::string& value) const
    {
        ASSERT_TRUE(SecretStore::shared().write(key, value));
    }
    // Uses the default SynthesisRouteConfig keys, the same values the tests later compare the sent
    // key headers with.
    void setAllKeys() const
    {
        const SynthesisRouteConfig c;
        setSecret("zorvella.fishKey", c.fishKey);
        setSecret("zorvella.cartesiaKey", c.cartesiaKey);
        setSecret("zorvella.minimaxKey", c.minimaxKey);
    }
    fs::path out() const { return dir.path() / "tts_tmp"; }
    // The index names the output, so index 12 yields seg_12.m4a; the two nullopt arguments are
    // left unset in every test.
    Result<DubTTSAudio> speak(const DubTTSProvider& p, int64_t index = 0, const std::string& lang = "ja") const
    {
        return p.synthesize("Hello there, this is a line.", "voice-1", std::nullopt, std::nullopt, lang, out(), index);
    }
    // Sorted so comparisons do not depend on directory order.
    std::vector<std::string> outFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The setting is trimmed and then compared case-sensitively: " minimax\n" picks minimax, but
// "MiniMax" and unknown names fall back to fish. An empty setting defers to the tts_provider file,
// and a non-empty setting wins over the file.
TEST_F(ProviderTest, TheFactoryComparesTheTrimmedSettingExactly)
{
    struct Case {
        std::optional<std::string> setting;
        std::optional<std::string> file;
        std::string name;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "fish"}, {" minimax\n", std::nullopt, "minimax"},
        {"MiniMax", std::nullopt, "fish"},    {"Cartesia", std::nullopt, "fish"},
        {"elevenlabs", std::nullopt, "fish"}, {"", "cartesia\n", "cartesia"},
        {"cartesia", "minimax", "cartesia"},
    };
    for (const Case& c : cases) {
        // Both sources are cleared on each pass so an earlier case cannot decide a later one.
        SettingsStore::shared().remove("zorvella.ttsProvider");
        fs::remove(home() / ".zorvella" / "tts_provider");
        if (c.setting) setSetting("zorvella.ttsProvider", *c.setting);
        if (c.file) writeUserFile("tts_provider", *c.file);
        EXPECT_EQ(makeTTSProvider()->name(), c.name) << c.setting.value_or("(none)");
    }
}

// The cases run in order and share settings. Fish goes direct with a bearer key, then through a
// forced relay, then through the relay because its key is gone. Cartesia authenticates without an
// Authorization header. Each success leaves the intermediate download beside the final m4a.
TEST_F(ProviderTest, EachProviderSendsItsRequestAndReturnsAMeasuredClip)
{
    setAllKeys();
    struct Case {
        std::unique_ptr<DubTTSProvider> provider;
        std::function<void()> prepare;
        std::string path;
        bool authorization;
        std::string intermediate;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<FishTTS>(), [] {}, "/v1/tts", true, "seg_0.mp3"});
    cases.push_back({std::make_unique<FishTTS>(), [&] { useRelay(true); }, "/v1/fish/tts", false, "seg_0.mp3"});
    // backendURL is still set from the previous case; with forcing off, removing the Fish key
    // alone sends the request to the relay path.
    cases.push_back({std::make_unique<FishTTS>(),
                     [&] {
                         setSetting("zorvella.forceBackend", false);
                         ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
                     },
                     "/v1/fish/tts", false, "seg_0.mp3"});
    // The relay settings are still in place, yet Cartesia and MiniMax hit their direct paths
    // because their keys are present.
    cases.push_back({std::make_unique<CartesiaTTS>(), [] {}, "/tts/bytes", false, "seg_0.wav"});
    cases.push_back({std::make_unique<MiniMaxTTS>(), [] {}, "/v1/t2a_v2", true, "seg_0.mp3"});
    for (Case& c : cases) {
        // prepare may hold an ASSERT, which only returns from the lambda, so its failure has to be
        // caught here.
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        fs::remove_all(out());
        fs::create_directories(out());
        // Counted before the call because two Fish cases hit the same path.
        const size_t before = server.requestCount(c.path);
        auto clip = speak(*c.provider);
        ASSERT_TRUE(clip) << c.path << ": " << clip.error().description;
        EXPECT_EQ(server.requestCount(c.path), before + 1) << c.path;
        const auto r = server.requests(c.path).back();
        EXPECT_EQ(r.headerCount("Authorization"), c.authorization ? 1u : 0u) << c.path;
        EXPECT_EQ(r.headerCount("Content-Type"), 1u) << c.path;
        EXPECT_EQ(clip->url, out() / "seg_0.m4a");
        // The duration is measured from the produced audio, so it must sit within 0.1 s of the
        // fake server's spoken length for the text.
        EXPECT_NEAR(clip->duration, testing::spokenSeconds("Hello there, this is a line."), 0.1) << c.path;
        auto expected = std::vector<std::string>{c.intermediate, "seg_0.m4a"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(outFiles(), expected) << c.path;
    }
    // gtest evaluates the streamed message only on failure, so front() is reached only when the
    // list is not empty.
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();

    // This is the third Fish case's request: the model header defaults to s1, and the JSON field
    // order must match exactly.
    const auto fish = server.requests("/v1/fish/tts").back();
    EXPECT_EQ(fish.header("model"), "s1");
    EXPECT_EQ(fish.body, R"({"text":"Hello there, this is a line.","reference_id":"voice-1","format":"mp3"})");
    const auto cartesia = server.requests("/tts/bytes").back();
    EXPECT_EQ(cartesia.header("X-API-Key"), SynthesisRouteConfig().cartesiaKey);
    EXPECT_EQ(cartesia.header("Cartesia-Version"), "2025-04-16");
    // Cartesia receives the line's language, whereas MiniMax gets language_boost "auto" and no
    // language field.
    EXPECT_EQ(Json::parse(cartesia.body)["language"], "ja");
    const Json minimax = Json::parse(server.requests("/v1/t2a_v2").back().body);
    EXPECT_EQ(minimax["model"], "speech-2.8-hd");
    EXPECT_EQ(minimax["language_boost"], "auto");
    EXPECT_FALSE(minimax.contains("language"));
}

// Nothing is cached: a cartesia.key file stands in for the missing secret, fish_model replaces s1,
// and the minimaxModel setting replaces the default model. Fish has no key, so unforced useRelay
// routes it through the relay.
TEST_F(ProviderTest, ModelSettingsAndKeyFilesAreReadOnEveryCall)
{
    writeUserFile("cartesia.key", SynthesisRouteConfig().cartesiaKey + "\n");
    writeUserFile("fish_model", "speech-1.6\n");
    setSetting("zorvella.minimaxModel", "speech-02-turbo");
    setSecret("zorvella.minimaxKey", SynthesisRouteConfig().minimaxKey);
    useRelay();
    ASSERT_TRUE(speak(CartesiaTTS{}));
    ASSERT_TRUE(speak(FishTTS{}, 1));
    ASSERT_TRUE(speak(MiniMaxTTS{}, 2));
    EXPECT_EQ(server.requests("/v1/fish/tts").back().header("model"), "speech-1.6");
    EXPECT_EQ(Json::parse(server.requests("/v1/t2a_v2").back().body)["model"], "speech-02-turbo");
    EXPECT_TRUE(server.violations().empty());
}

// With no keys and no relay, each provider fails with an error naming its service, and neither a
// request nor a file is produced.
TEST_F(ProviderTest, MissingKeysFailBeforeAnythingIsSent)
{
    auto cartesia = speak(CartesiaTTS{});
    auto fish = speak(FishTTS{});
    auto minimax = speak(MiniMaxTTS{});
    ASSERT_FALSE(cartesia);
    ASSERT_FALSE(fish);
    ASSERT_FALSE(minimax);
    EXPECT_EQ(cartesia.error().description, "未设置 Cartesia API Key");
    EXPECT_EQ(fish.error().description, "未设置 Fish API Key");
    EXPECT_EQ(minimax.error().description, "未设置 MiniMax API Key");
    EXPECT_EQ(cartesia.error().domain, "Zorvella.DubV5");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(outFiles().empty());
}

// Precondition: total >= 44. The data size is written little-endian at offset 40. For total 501,
// 457 & ~1 gives 456, so one byte trails the data; for 500 it is also 456.
std::string wavOfSize(size_t total)
{
    std::string wav = testing::makeWavBytes(1.0).substr(0, total);
    // Whole samples only: an odd byte is left after the data chunk, as some writers pad.
    const uint32_t data = static_cast<uint32_t>(total - 44) & ~1u;
    for (int k = 0; k < 4; ++k) wav[40 + k] = static_cast<char>((data >> (8 * k)) & 0xFF);
    return wav;
}

// The size limit is strict: 500 bytes fails and 501 passes. A half file is reported as incomplete,
// and 2000 bytes of noise as undecodable. HTTP errors read "HTTP <status> <body>", with double
// quotes turned into U+02BC. No failing case leaves a file.
TEST_F(ProviderTest, AudioRepliesMustBeLargerThan500BytesAndWhole)
{
    setAllKeys();
    const std::string wav = testing::makeWavBytes(1.0);
    const std::string mp3 = testing::makeMp3Bytes(1.0);
    struct Case {
        std::string path;
        RouteSwitches switches;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"/tts/bytes", replyWith(200, wavOfSize(500)), "Cartesia 返回音频异常(太小)"},
        {"/tts/bytes", replyWith(200, wavOfSize(501)), ""},
        {"/tts/bytes", replyWith(200, wav.substr(0, wav.size() / 2)), "Cartesia 返回音频异常(不完整)"},
        {"/tts/bytes", flagged(&RouteSwitches::notAudio), "Cartesia 返回音频异常(太小)"},
        {"/tts/bytes", replyWith(200, std::string(2000, 'x')), "Cartesia 返回音频异常(无法解码)"},
        {"/v1/tts", replyWith(200, std::string(500, 'x')), "Fish 返回音频异常(太小)"},
        {"/v1/tts", replyWith(200, mp3.substr(0, mp3.size() / 2)), "Fish 返回音频异常(不完整)"},
        {"/v1/tts", flagged(&RouteSwitches::shortAudio), "Fish 返回音频异常(太小)"},
        // The log keeps the body's start, its quote marks neutral as wherever a service's words go.
        {"/v1/tts", replyWith(401, "{\"error\":\"bad key\"}"), "HTTP 401 {\u02BCerror\u02BC:\u02BCbad key\u02BC}"},
        {"/v1/tts", replyWith(429, "slow down"), "HTTP 429 slow down"},
        {"/tts/bytes", replyWith(500, "oops"), "HTTP 500 oops"},
    };
    for (const Case& c : cases) {
        fs::remove_all(out());
        fs::create_directories(out());
        // The switch lives only for this call; resetting it right after keeps later cases and
        // routes on the normal reply.
        server.setSwitches(c.path, c.switches);
        // Only two paths appear in the cases, so anything not /v1/tts is Cartesia.
        auto clip = c.path == "/v1/tts" ? speak(FishTTS{}) : speak(CartesiaTTS{});
        server.setSwitches(c.path, {});
        if (c.error.empty()) {
            EXPECT_TRUE(clip) << c.path << ": " << clip.error().description;
            continue;
        }
        ASSERT_FALSE(clip) << c.error;
        EXPECT_EQ(clip.error().description, c.error);
        EXPECT_TRUE(outFiles().empty()) << c.error;
    }
}

// A reply that never ends, or never stops dripping, ends the line's request with an error
// that names the service, instead of filling memory or waiting for ever.
TEST_F(ProviderTest, RepliesThatNeverEndAreCutByTheirSizeOrTheirDeadline)
{
    setAllKeys();
    RouteSwitches endless;
    // endless never finishes, so only the reply size cap can stop it. drip copies that and adds a
    // 20 ms pause per byte, so the 400 ms deadline is what ends it.
    endless.endless = true;
    RouteSwitches drip = endless;
    drip.drip = 20ms;
    drip.status = 200;  // answered at once: only the deadline can end it
    drip.body = "audio, one byte at a time";
    struct Case {
        std::string path;
        RouteSwitches switches;
        std::string service;
        net::HttpErrorCode code;
    };
    const Case cases[] = {
        {"/v1/tts", endless, "Fish Audio", net::HttpErrorCode::replyTooLarge},
        {"/tts/bytes", endless, "Cartesia", net::HttpErrorCode::replyTooLarge},
        {"/v1/t2a_v2", endless, "MiniMax", net::HttpErrorCode::replyTooLarge},
        {"/v1/tts", drip, "Fish Audio", net::HttpErrorCode::timedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.service);
        // The deadline is shortened only for dripping cases; endless cases keep the default
        // timeouts, so the size cap must trip first.
        DubPipeline::overrideRequestTimeouts(c.switches.drip.count() > 0 ? std::optional(400ms) : std::nullopt);
        server.setSwitches(c.path, c.switches);
        auto clip = c.path == "/v1/tts"      ? speak(FishTTS{})
                    : c.path == "/tts/bytes" ? speak(CartesiaTTS{})
                                             : speak(MiniMaxTTS{});
        server.setSwitches(c.path, {});
        ASSERT_FALSE(clip);
        // These failures carry the HTTP domain and code, not the audio-check messages, and the
        // description still names the service, e.g. "Fish Audio".
        EXPECT_EQ(clip.error().domain, net::kHttpDomain);
        EXPECT_EQ(clip.error().code, static_cast<int>(c.code));
        EXPECT_NE(clip.error().description.find(c.service), std::string::npos) << clip.error().description;
        EXPECT_TRUE(outFiles().empty());
    }
    // TearDown resets it too; doing it here keeps the rest of this test on the default.
    DubPipeline::overrideRequestTimeouts(std::nullopt);
}

// The limit counts characters, not bytes: "語語" is two characters in six UTF-8 bytes and gets the
// same limit as "ab". It also stays between 10 and 64 MiB for a short line, and the hex-coded
// limit exceeds twice the plain one less 2 MiB.
TEST(SpeechReplyBytes, GrowWithTheLineAndDoubleWhenHexCoded)
{
    using DubPipeline::speechReplyBytes;
    EXPECT_GT(speechReplyBytes("Hi"), size_t{10} << 20);  // half a minute of the richest audio
    EXPECT_LT(speechReplyBytes("Hi"), size_t{64} << 20);
    EXPECT_GT(speechReplyBytes(std::string(200, 'a')), speechReplyBytes("Hi"));
    EXPECT_EQ(speechReplyBytes("語語"), speechReplyBytes("ab"));  // characters, not bytes
    EXPECT_GT(speechReplyBytes("Hi", true), 2 * speechReplyBytes("Hi") - (size_t{2} << 20));
}

TEST_F(ProviderTest, MiniMaxRepliesAreJudgedByStatusThenAudio)
{
    setAllKeys();
    const std::string mp3 = testing::makeMp3Bytes(1.0);
    // Uppercase hex, two digits per byte, so the accepted case shows uppercase decodes.
    std::string hex;
    for (unsigned char ch : mp3) {
        static const char* d = "0123456789ABCDEF";
        hex += d[ch >> 4];
        hex += d[ch & 15];
    }
    // Passing the discarded value omits "data" entirely, while nullptr sends "data": null.
    const auto reply = [](const Json& data, int status, const std::string& msg) {
        Json r{{"base_resp", {{"status_code", status}, {"status_msg", msg}}}};
        if (!data.is_discarded()) r["data"] = data;
        return r.dump();
    };
    const Json none(Json::value_t::discarded);
    struct Case {
        std::string body;
        std::string error;  // empty: accepted; "*": any error that is not the MiniMax message
    };
    // Missing or null data, a non-zero status, odd length and non-hex digits all fail with the
    // service's status message. 1000 digits decode to 500 bytes, which is too small and gives the
    // same message; 1002 give 501 bytes, pass the size check and fail only in the decoder.
    const Case cases[] = {
        {reply(nullptr, 0, "ok"), "MiniMax 合成失败:ok"},
        {reply(none, 0, "nodata"), "MiniMax 合成失败:nodata"},
        {reply(Json{{"audio", hex}}, 1004, "auth failed"), "MiniMax 合成失败:auth failed"},
        {reply(Json{{"audio", std::string(1000, 'a')}}, 0, "s"), "MiniMax 合成失败:s"},
        {reply(Json{{"audio", std::string(1002, 'a')}}, 0, "s"), "MiniMax 返回音频异常(无法解码)"},
        {reply(Json{{"audio", hex + "a"}}, 0, "odd"), "MiniMax 合成失败:odd"},
        {reply(Json{{"audio", "g" + hex.substr(1)}}, 0, "g"), "MiniMax 合成失败:g"},
        {reply(Json{{"audio", hex}}, 0, "upper"), ""},
        {R"({"data":{"audio":"00"}})", "*"},
        {R"({"base_resp":{"status_code":0,"status_msg":"x"})", "*"},
    };
    for (const Case& c : cases) {
        fs::remove_all(out());
        fs::create_directories(out());
        server.setSwitches("/v1/t2a_v2", replyWith(200, c.body));
        // On success the decoded mp3 stays beside the m4a, both named by index 12.
        auto clip = speak(MiniMaxTTS{}, 12);
        if (c.error.empty()) {
            ASSERT_TRUE(clip) << clip.error().description;
            EXPECT_EQ(clip->url, out() / "seg_12.m4a");
            EXPECT_EQ(outFiles(), (std::vector<std::string>{"seg_12.m4a", "seg_12.mp3"}));
            continue;
        }
        ASSERT_FALSE(clip) << c.body;
        // A reply that cannot be read names the service and the step, the decoder's words inside.
        if (c.error == "*")
            EXPECT_EQ(clip.error().description.rfind("MiniMax 语音合成:回复无法解析(", 0), 0u) << c.body;
        else EXPECT_EQ(clip.error().description, c.error);
        EXPECT_TRUE(outFiles().empty()) << c.body;
    }
}

// An older seg_3.m4a is overwritten by real audio, as its measured length over 0.5 s shows.
TEST_F(ProviderTest, AnOlderClipIsReplacedAndFailuresLeaveNoFile)
{
    setAllKeys();
    std::ofstream(out() / "seg_3.m4a") << "an older clip";
    auto clip = speak(CartesiaTTS{}, 3);
    ASSERT_TRUE(clip) << clip.error().description;
    EXPECT_GT(DubPipeline::audioDuration(out() / "seg_3.m4a"), 0.5);

    // The short deadline lets the held reply fail quickly. Neither the held nor the early-closed
    // reply leaves a file.
    DubPipeline::overrideRequestTimeouts(std::chrono::milliseconds(400));
    for (RouteSwitches s : {flagged(&RouteSwitches::hold), flagged(&RouteSwitches::closeEarly)}) {
        fs::remove_all(out());
        fs::create_directories(out());
        server.setSwitches("/v1/tts", s);
        EXPECT_FALSE(speak(FishTTS{}, 4));
        EXPECT_TRUE(outFiles().empty());
    }
    // Lets the server finish the reply it was holding from the hold case.
    server.releaseHolds();

    // A stop while a reply is converted: the earlier clip stays and nothing else is left.
    fs::remove_all(out());
    fs::create_directories(out());
    std::ofstream(out() / "seg_5.m4a") << "an older clip";
    // The token is stopped before the call, so conversion is cancelled. The older seg_5.m4a
    // survives and no mp3 is left behind.
    std::stop_source stopped;
    stopped.request_stop();
    const DubTTSReply reply{testing::makeMp3Bytes(1.0), DubTTSReply::Format::mp3, "Fish"};
    const auto cancelled = DubPipeline::storeReplyAudio(reply, out(), 5, stopped.get_token());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, int(MediaErrorCode::cancelled));
    EXPECT_EQ(outFiles(), std::vector<std::string>{"seg_5.m4a"});
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// With no setting the factory picks Fish. One instance serves eight threads, each writing only its
// own slot, and the optional shows whether a thread stored a result. A key changed afterwards is
// read on the next call, and the resulting 401 description must not contain it.
TEST_F(ProviderTest, OneProviderServesEightThreadsAndKeepsKeysOutOfErrors)
{
    setAllKeys();
    const auto provider = makeTTSProvider();
    std::vector<std::optional<Result<DubTTSAudio>>> results(8);
    {
        // The jthreads join when this block ends, so the results below are complete before they
        // are read.
        std::vector<std::jthread> threads;
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([&, k] { results[size_t(k)] = speak(*provider, k); });
    }
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(*results[size_t(k)]) << k << ": " << results[size_t(k)]->error().description;
        EXPECT_EQ((*results[size_t(k)])->url, out() / ("seg_" + std::to_string(k) + ".m4a"));
    }
    EXPECT_EQ(server.requestCount("/v1/tts"), 8u);

    const std::string wrong = "fish-wrong-key-98765";
    setSecret("zorvella.fishKey", wrong);
    auto refused = speak(*provider, 9);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description.rfind("HTTP 401 ", 0), 0u) << refused.error().description;
    EXPECT_EQ(refused.error().description.find(wrong), std::string::npos) << refused.error().description;
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The raw server always answers 500 and closes, so every call fails, but each request's head lines
// are kept. The bases are re-pointed here; TearDown still removes them.
TEST_F(ProviderTest, HeadersGoOutInTheirOrder)
{
    setAllKeys();
    // Three direct calls and one forced relay call give exactly four requests in the order listed
    // below.
    testing::RawHttpServer raw("HTTP/1.1 500 Internal\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
    for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_CARTESIA_BASE", "ZORVELLA_MINIMAX_BASE"})
        ::setenv(v, raw.baseURL().c_str(), 1);
    const SynthesisRouteConfig c;
    EXPECT_FALSE(speak(FishTTS{}));
    EXPECT_FALSE(speak(CartesiaTTS{}));
    EXPECT_FALSE(speak(MiniMaxTTS{}));
    setSetting("zorvella.backendURL", raw.baseURL());
    setSetting("zorvella.forceBackend", true);
    EXPECT_FALSE(speak(FishTTS{}));
    const std::vector<std::vector<std::string>> expected = {
        {"POST /v1/tts HTTP/1.1", "Content-Type: application/json", "Authorization: Bearer " + c.fishKey, "model: s1"},
        {"POST /tts/bytes HTTP/1.1", "Content-Type: application/json", "X-API-Key: " + c.cartesiaKey,
         "Cartesia-Version: 2025-04-16"},
        {"POST /v1/t2a_v2 HTTP/1.1", "Content-Type: application/json", "Authorization: Bearer " + c.minimaxKey},
        {"POST /v1/fish/tts HTTP/1.1", "Content-Type: application/json", "model: s1"},
    };
    ASSERT_EQ(raw.requests().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        std::vector<std::string> lines;
        // Host, Accept and Content-Length are dropped before comparing; the remaining lines must
        // match in order.
        for (const std::string& line : raw.headLines(k))
            if (line.rfind("Host", 0) != 0 && line.rfind("Accept", 0) != 0 && line.rfind("Content-Length", 0) != 0)
                lines.push_back(line);
        EXPECT_EQ(lines, expected[k]);
    }
}

}  // namespace
}  // namespace zv
