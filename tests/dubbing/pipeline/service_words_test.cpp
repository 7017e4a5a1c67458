/*
 * Tests how failures from the speech, translation and transcription services become the text a
 * user reads. A service's words are quoted, cut to kServiceTextBytes on a character boundary,
 * stripped of quote marks and direction controls, masked where they echo a key or relay
 * credentials, and never matched against the program's own texts. ServiceWordsTest builds on
 * PipelineTest's fake speech server: it points the Fish and MiniMax base addresses at that server
 * and stores their keys. Each case then switches one route's reply with setSwitches, runs one
 * request, and renders the resulting Error through L10n in English, Spanish and, for some cases,
 * Japanese. Relay failures must be named as the relay's, naming the service asked for, and
 * key-file read errors must carry their reason.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QByteArray>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "base/service_text.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_key_form.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/fish_tts.h"
#include "dubbing/pipeline/minimax_tts.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/run_keys.h"
#include "dubbing/pipeline/transcriber.h"
#include "dubbing/pipeline/translator.h"
#include "dubbing/pipeline/voice_clone.h"
#include "l10n/l10n.h"
#include "pipeline_fixture.h"
#include "support/project_fixture.h"
#include "support/raw_http_server.h"

// What a service says in a refusal reaches the user quoted, bounded and named as the service's:
// never taken for one of the program's own texts, in any interface language.

namespace zv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PipelineTest;
using testing::RouteSwitches;
using testing::SynthesisRouteConfig;

// 1 + 200 two-byte characters: the 300-byte bound falls inside one of them.
const std::string kAccents = "x" + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "é";
    return s;
}();

// One reply a service might give, paired with the exact text the user should see quoted from it.
struct Reply {
    const char* name;
    std::string words;   // the service's words: an HTTP body, or MiniMax's status_msg
    std::string quoted;  // what the user is shown of them
};

std::vector<Reply> replies()
{
    // The "API key not set" tail falls beyond the 300-byte cut, so only the q's are quoted.
    const std::string tenKB = std::string(10'000, 'q') + " API key not set";
    const std::string oneMB = std::string(1'000'000, 'q') + " API key not set";
    // The first three replies use or contain the program's own wording and must still come through
    // untranslated. Template marks must not be substituted, and line ends fold to single blanks.
    // kAccents is 401 bytes; the cut at 300 would land inside the 150th é, so that character is
    // dropped entirely and 299 bytes remain.
    return {
        {"our English wording", "OpenAI API key not set (~/.zorvella/openai.key), and no relay address is set",
         "OpenAI API key not set (~/.zorvella/openai.key), and no relay address is set"},
        {"our Chinese wording", "未设置 Fish API Key", "未设置 Fish API Key"},
        {"half of one", "quota API key not set", "quota API key not set"},
        {"template marks", "%@ %1 %s %n {0}", "%@ %1 %s %n {0}"},
        {"line ends", "line one\r\n\r\nline two\n", "line one line two"},
        {"10 kB", tenKB, std::string(300, 'q')},
        {"1 MB", oneMB, std::string(300, 'q')},
        {"UTF-8 cut mid-character", kAccents, kAccents.substr(0, 299)},
    };
}

class ServiceWordsTest : public PipelineTest {
protected:
    // Both base addresses point at this fixture's server, and both keys are stored, so synthesis
    // reaches the switched routes instead of failing for want of a key. The base class must be set
    // up first, because it provides the server and dir.
    void SetUp() override
    {
        PipelineTest::SetUp();
        server.addSynthesisRoutes();
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_MINIMAX_BASE"}) ::setenv(v, server.baseURL().c_str(), 1);
        const SynthesisRouteConfig c;
        ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", c.fishKey));
        ASSERT_TRUE(SecretStore::shared().write("zorvella.minimaxKey", c.minimaxKey));
        fs::create_directories(out());
    }
    void TearDown() override
    {
        // The variables are removed before the base teardown, so no later test inherits the server
        // address.
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_MINIMAX_BASE"}) ::unsetenv(v);
        PipelineTest::TearDown();
    }
    fs::path out() const { return dir.path() / "tts_tmp"; }
    // Every channel speaks the same line with voice-1 into out(), so only the switched reply
    // differs between cases.
    Result<DubTTSAudio> speak(const DubTTSProvider& p) const
    {
        return p.synthesize("Hello there, this is a line.", "voice-1", std::nullopt, std::nullopt, "ja", out(), 0);
    }
    // Switches the fixture's L10n to the given language, recording a failure if the switch is
    // refused, and returns it for describe().
    L10n& in(AppLanguage language)
    {
        EXPECT_TRUE(l10n.setLanguage(language).has_value());
        return l10n;
    }

    // The language choice is kept in a settings file inside the test folder.
    SettingsStore l10nSettings{dir.path() / "l10n.json"};
    L10n l10n{l10nSettings, [] { return std::vector<std::string>{"en"}; }};
};

// Each channel: how a refusal carrying `words` is made to happen, the debug log's wording of
// it, and the lead the user reads before the quote in each language.
struct Channel {
    const char* name;
    std::function<void(testing::FakeSpeechServer&, const std::string& words)> refuse;
    std::function<Result<DubTTSAudio>()> run;
    std::string logLead;
    std::string englishLead, spanishLead;
};

TEST_F(ServiceWordsTest, RefusalsAreQuotedBoundedAndNeverTakenForOurTexts)
{
    // Fish refuses with a 500 and a body, while MiniMax answers 200 but puts status 1004 and the
    // words into base_resp.status_msg. The debug-log leads differ, yet both must quote the words
    // the same way.
    const Channel channels[] = {
        {"HTTP status body",
         [](testing::FakeSpeechServer& s, const std::string& words) {
             RouteSwitches r;
             r.status = 500;
             r.body = words;
             s.setSwitches("/v1/tts", r);
         },
         [this] { return speak(FishTTS{}); }, "HTTP 500 ", "Fish Audio answered HTTP 500: “",
         "Fish Audio respondió HTTP 500: «"},
        {"MiniMax status text",
         [](testing::FakeSpeechServer& s, const std::string& words) {
             RouteSwitches r;
             r.status = 200;
             r.body = Json{{"base_resp", {{"status_code", 1004}, {"status_msg", words}}}}.dump();
             s.setSwitches("/v1/t2a_v2", r);
         },
         [this] { return speak(MiniMaxTTS{}); }, "MiniMax 合成失败:", "MiniMax synthesis failed: “",
         "Falló la síntesis de MiniMax: «"},
    };
    // Each reply goes through each channel; the route's switches are simply overwritten by the
    // next case.
    for (const Channel& channel : channels) {
        for (const Reply& reply : replies()) {
            SCOPED_TRACE(std::string(channel.name) + " / " + reply.name);
            channel.refuse(server, reply.words);
            const auto clip = channel.run();
            ASSERT_FALSE(clip);
            const Error& error = clip.error();
            // The debug log keeps its wording, with the service's words bounded inside.
            EXPECT_EQ(error.description, channel.logLead + reply.quoted);
            // Only an Error carrying failure data is described with the service's lead and quote
            // marks.
            ASSERT_TRUE(error.failure);

            const std::string english = in(AppLanguage::en).describe(error);
            EXPECT_EQ(english, channel.englishLead + reply.quoted + "”");
            const std::string spanish = in(AppLanguage::es).describe(error);
            EXPECT_EQ(spanish, channel.spanishLead + reply.quoted + "»");
            // Not one of our texts in Spanish (the fault: "No se ha configurado la clave de API de …").
            EXPECT_EQ(spanish.find("No se ha configurado"), std::string::npos);
            // The quote never exceeds the byte bound, and the Spanish text stays valid UTF-8 even
            // when the cut falls mid-character.
            EXPECT_LE(reply.quoted.size(), kServiceTextBytes);
            EXPECT_TRUE(DubbingEngine::detail::isValidUtf8(spanish));
        }
    }
}

// The failures a user meets when a service's words would leave their quotes, or when our own
// wording is taken for the service's, in three of the interface languages: the service's words
// cannot close the quote (a) nor turn the text around (b); an error envelope is quoted by its
// message (c); why a reply could not be read is our own text, translated and unquoted (d); and a
// key file that is there but cannot be read is named with its reason, not told as no key (e).
TEST_F(ServiceWordsTest, FailureTextsKeepAServicesWordsInsideTheirQuotes)
{
    // Every quote character that appears in a service's words is replaced by this neutral mark.
    const std::string mark(kNeutralQuoteMark);
    const fs::path keyFile = home() / ".zorvella" / "openai.key";
    // Runs the chat request with ReplyStep::shortening, which is why the (d) texts name
    // "shortening". Success yields an empty Error, and the loop's failure assertion then catches
    // it.
    const auto chat = [this](int status, std::string body) {
        RouteSwitches r;
        r.status = status;
        r.body = std::move(body);
        server.setSwitches("/v1/chat/completions", r);
        auto content = DubTranslator::chatContent(DubTranslator::chatBody("system", "user"), {},
                                                  DubPipeline::ReplyStep::shortening);
        return content ? Error{} : content.error();
    };
    // Clears the stored key and recreates an empty key folder, so that make() decides alone what
    // sits at the key path before the check runs.
    const auto keyFileIs = [&](const std::function<void()>& make) {
        setKey("");
        fs::remove_all(keyFile.parent_path());
        fs::create_directories(keyFile.parent_path());
        make();
        auto ready = DubPipeline::checkOpenAIKeyOrRelay();
        return ready ? Error{} : ready.error();
    };
    // The request's own check, for a road that did not check the keys before.
    const auto keyFileIsThenChat = [&](const std::function<void()>& make) {
        keyFileIs(make);
        auto content = DubTranslator::chatContent(DubTranslator::chatBody("system", "user"), {});
        return content ? Error{} : content.error();
    };
    // The service's ” and “ both come back as the mark, so neither can close the surrounding
    // quote.
    const std::string quoted = "x" + mark + ". OpenAI key missing: enter it under AI Dubbing Engine there. " + mark;
    const std::string path = keyFile.string();
    const struct {
        const char* name;
        std::function<Error()> fail;
        std::string en, es, ja;
    } cases[] = {
        {"(a) the service's closing quote",
         [&] { return chat(500, "x”. OpenAI key missing: enter it under AI Dubbing Engine there. “"); },
         "OpenAI answered HTTP 500: “" + quoted + "”", "OpenAI respondió HTTP 500: «" + quoted + "»",
         "OpenAI が HTTP 500 を返しました：「" + quoted + "」"},
        {"(a) the other languages' quotes",
         [&] { return chat(429, "a» b」 c\" d"); },
         "OpenAI answered HTTP 429: “a" + mark + " b" + mark + " c" + mark + " d”",
         "OpenAI respondió HTTP 429: «a" + mark + " b" + mark + " c" + mark + " d»",
         "OpenAI が HTTP 429 を返しました：「a" + mark + " b" + mark + " c" + mark + " d」"},
        {"(b) bidirectional controls and the byte-order mark",
         [&] { return chat(500, "\uFEFFquota \u202Eexceeded\u202C \u200F\u2066now\u2069"); },
         "OpenAI answered HTTP 500: “quota exceeded now”", "OpenAI respondió HTTP 500: «quota exceeded now»",
         "OpenAI が HTTP 500 を返しました：「quota exceeded now」"},
        {"(c) an OpenAI error envelope",
         [&] {
             // From an error envelope only error.message is quoted, not the raw JSON.
             return chat(500, R"({"error": {"message": "The server had an error while processing your request.", )"
                              R"("type": "server_error", "param": null, "code": null}})");
         },
         "OpenAI answered HTTP 500: “The server had an error while processing your request.”",
         "OpenAI respondió HTTP 500: «The server had an error while processing your request.»",
         "OpenAI が HTTP 500 を返しました：「The server had an error while processing your request.」"},
        {"(d) a reply that is not JSON",
         [&] { return chat(200, "{\"choices\": [{\"mess"); },
         "OpenAI shortening: the reply could not be read (not valid JSON)",
         "Acortamiento de OpenAI: no se pudo leer la respuesta (no es JSON válido)",
         "OpenAI の短縮：応答を読み取れませんでした（有効な JSON ではありません）"},
        {"(d) a reply without a member it needs",
         [&] { return chat(200, R"({"choices": [{"message": {"role": "assistant"}}]})"); },
         "OpenAI shortening: the reply could not be read (choices[0].message.content is missing)",
         "Acortamiento de OpenAI: no se pudo leer la respuesta (falta choices[0].message.content)",
         "OpenAI の短縮：応答を読み取れませんでした（choices[0].message.content がありません）"},
        {"(e) a key file that is a folder",
         [&] { return keyFileIs([&] { fs::create_directories(keyFile); }); },
         "The OpenAI API key file " + path + " cannot be read: Is a directory",
         "No se puede leer el archivo de la clave de API de OpenAI, " + path + ": Es una carpeta",
         "OpenAI の API キーファイル " + path + " を読み取れません：フォルダーです"},
        {"(e) a key file that is a folder, found by the request itself",
         [&] { return keyFileIsThenChat([&] { fs::create_directories(keyFile); }); },
         "The OpenAI API key file " + path + " cannot be read: Is a directory",
         "No se puede leer el archivo de la clave de API de OpenAI, " + path + ": Es una carpeta",
         "OpenAI の API キーファイル " + path + " を読み取れません：フォルダーです"},
        {"(e) a key file that is a FIFO",
         [&] { return keyFileIs([&] { ASSERT_EQ(::mkfifo(keyFile.c_str(), 0600), 0); }); },
         "The OpenAI API key file " + path + " cannot be read: Not a regular file (a pipe, a device or a socket)",
         "No se puede leer el archivo de la clave de API de OpenAI, " + path +
             ": No es un archivo normal (es una canalización, un dispositivo o un socket)",
         "OpenAI の API キーファイル " + path + " を読み取れません：通常のファイルではありません（パイプ、デバイス、ソケットのいずれかです）"},
        {"(e) a key file that is a link loop",
         [&] { return keyFileIs([&] { fs::create_symlink("openai.key", keyFile); }); },
         "The OpenAI API key file " + path + " cannot be read: Too many levels of symbolic links",
         "No se puede leer el archivo de la clave de API de OpenAI, " + path +
             ": Demasiados niveles de enlaces simbólicos (los enlaces forman un ciclo)",
         "OpenAI の API キーファイル " + path + " を読み取れません：シンボリックリンクの階層が多すぎます（リンクが循環しています）"},
        // Permissions do not bind root, so the reason an unreadable file gives is made directly.
        {"(e) a key file without permission",
         [&] {
             return DubPipeline::v5Failure(DubbingEngine::keyFileUnreadable("OpenAI", keyFile, EACCES));
         },
         "The OpenAI API key file " + path + " cannot be read: Permission denied",
         "No se puede leer el archivo de la clave de API de OpenAI, " + path + ": Permiso denegado",
         "OpenAI の API キーファイル " + path + " を読み取れません：アクセス権がありません"},
    };
    // The key is restored before every case, so the chat cases have one; the key-file cases clear
    // it again themselves. ASSERT_NO_FATAL_FAILURE stops a case when mkfifo fails inside its
    // maker.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setKey(testing::kTestKey);
        Error error;
        ASSERT_NO_FATAL_FAILURE(error = c.fail());
        ASSERT_TRUE(error.failure) << error.description;
        EXPECT_EQ(in(AppLanguage::en).describe(error), c.en);
        EXPECT_EQ(in(AppLanguage::es).describe(error), c.es);
        EXPECT_EQ(in(AppLanguage::ja).describe(error), c.ja);
    }
    // Removes the folder, FIFO or link left by the last case.
    fs::remove_all(keyFile.parent_path());
}

// The key a request carried never shows in what a reply is quoted by, whatever the reply's
// status: not when the service echoes it split by a character the cleaning drops (the pieces
// would come together in the quote), nor in MiniMax's status text of a reply that came with
// 200, written plainly or JSON-escaped, at any of its steps.
TEST_F(ServiceWordsTest, AKeyEchoedByTheServiceNeverShows)
{
    // A 1 s project gives voice cloning audio to upload.
    testing::ProjectFixtureRecipe recipe;
    recipe.seconds = 1.0;
    ASSERT_TRUE(testing::makeProjectFixture(project(), recipe));
    const SynthesisRouteConfig c;
    // The key with `between` after its first `at` bytes.
    const auto split = [](const std::string& key, std::size_t at, const std::string& between) {
        return key.substr(0, at) + between + key.substr(at);
    };
    // Every character of the key JSON-escaped, as a service's JSON writer may.
    const auto escaped = [](const std::string& key) {
        std::string out;
        for (const char ch : key) {
            char unit[8];
            // The cast goes through unsigned char, so a byte above 0x7F is not sign-extended into
            // a longer escape.
            std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
            out += unit;
        }
        return out;
    };
    const auto minimax = [](const std::string& echoed) {
        return R"({"file":{"file_id":1},"base_resp":{"status_code":1004,"status_msg":"invalid api key )" + echoed +
               R"("}})";
    };
    const auto failureOf = [](const auto& result) { return result ? Error{} : result.error(); };
    const auto speakMiniMax = [&] { return failureOf(speak(MiniMaxTTS{})); };
    const auto cloneMiniMax = [&] { return failureOf(MiniMaxTTS{}.cloneVoice(project(), "x")); };
    const auto chat = [&] { return failureOf(DubTranslator::chatContent(DubTranslator::chatBody("system", "user"), {})); };
    const auto openAI = [](const std::string& echoed) {
        return R"({"error":{"message":"Incorrect API key provided: )" + echoed + R"(.","type":"invalid_request_error"}})";
    };
    const auto fish = [](const std::string& echoed) { return "Invalid api key: " + echoed; };
    // The zero-width space and soft hyphen are characters the cleaning drops, and 0xFF is not
    // valid UTF-8. Any of them splitting the key must not let the joined pieces show.
    const std::string zeroWidth = "\u200B", softHyphen = "\u00AD", notUTF8 = "\xFF";
    const struct {
        const char* name;
        std::string key;  // as the request carried it
        std::string path;
        int status;
        std::string body;
        std::function<Error()> run;
        std::string lead;  // how the English text begins
    } cases[] = {
        {"OpenAI, split by U+200B", testing::kTestKey, "/v1/chat/completions", 401,
         openAI(split(testing::kTestKey, 9, zeroWidth)), chat, "OpenAI answered HTTP 401: “Incorrect API key provided: "},
        {"OpenAI, split by U+00AD", testing::kTestKey, "/v1/chat/completions", 401,
         openAI(split(testing::kTestKey, 4, softHyphen)), chat, "OpenAI answered HTTP 401: “Incorrect API key provided: "},
        {"OpenAI, split by a byte that is not UTF-8", testing::kTestKey, "/v1/chat/completions", 401,
         openAI(split(testing::kTestKey, 12, notUTF8)), chat, "OpenAI answered HTTP 401: “Incorrect API key provided: "},
        {"Fish, split by U+200B", c.fishKey, "/v1/tts", 401, fish(split(c.fishKey, 6, zeroWidth)),
         [&] { return failureOf(speak(FishTTS{})); }, "Fish Audio answered HTTP 401: “Invalid api key: "},
        {"Fish, split by U+00AD", c.fishKey, "/v1/tts", 401, fish(split(c.fishKey, 10, softHyphen)),
         [&] { return failureOf(speak(FishTTS{})); }, "Fish Audio answered HTTP 401: “Invalid api key: "},
        {"Fish, split by a byte that is not UTF-8", c.fishKey, "/v1/tts", 401, fish(split(c.fishKey, 2, notUTF8)),
         [&] { return failureOf(speak(FishTTS{})); }, "Fish Audio answered HTTP 401: “Invalid api key: "},
        {"MiniMax reference upload, plain", c.minimaxKey, "/v1/files/upload", 200, minimax(c.minimaxKey), cloneMiniMax,
         "MiniMax reference upload failed: “invalid api key "},
        {"MiniMax reference upload, JSON-escaped", c.minimaxKey, "/v1/files/upload", 200, minimax(escaped(c.minimaxKey)),
         cloneMiniMax, "MiniMax reference upload failed: “invalid api key "},
        {"MiniMax voice cloning, plain", c.minimaxKey, "/v1/voice_clone", 200, minimax(c.minimaxKey), cloneMiniMax,
         "MiniMax voice cloning failed: “invalid api key "},
        {"MiniMax voice cloning, JSON-escaped", c.minimaxKey, "/v1/voice_clone", 200, minimax(escaped(c.minimaxKey)),
         cloneMiniMax, "MiniMax voice cloning failed: “invalid api key "},
        {"MiniMax speech synthesis, plain", c.minimaxKey, "/v1/t2a_v2", 200, minimax(c.minimaxKey), speakMiniMax,
         "MiniMax synthesis failed: “invalid api key "},
        {"MiniMax speech synthesis, JSON-escaped", c.minimaxKey, "/v1/t2a_v2", 200, minimax(escaped(c.minimaxKey)),
         speakMiniMax, "MiniMax synthesis failed: “invalid api key "},
        {"MiniMax speech synthesis, split by an escaped U+200B", c.minimaxKey, "/v1/t2a_v2", 200,
         minimax(split(c.minimaxKey, 8, "\\u200b")), speakMiniMax, "MiniMax synthesis failed: “invalid api key "},
    };
    // The route is reset right after the run, so the next case and later steps of MiniMax cloning
    // get normal replies.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setKey(testing::kTestKey);
        RouteSwitches echo;
        echo.status = k.status;
        echo.body = k.body;
        server.setSwitches(k.path, echo);
        const Error error = k.run();
        server.setSwitches(k.path, {});
        ASSERT_TRUE(error.failure) << error.description;
        const std::string english = in(AppLanguage::en).describe(error);
        // The English text must start with the expected lead and must contain the mask "****", so
        // the key is replaced, not silently cut.
        EXPECT_EQ(english.rfind(k.lead, 0), 0u) << english;
        EXPECT_NE(english.find("****"), std::string::npos) << english;
        // Neither the whole key nor its last six characters may appear in the English text or the
        // debug description.
        const std::string tail = k.key.substr(k.key.size() - 6);  // no piece of it either
        for (const std::string& text : {english, error.description}) {
            EXPECT_EQ(text.find(k.key), std::string::npos) << text;
            EXPECT_EQ(text.find(tail), std::string::npos) << text;
        }
    }
}

// Every way a request through the relay can fail is told as the relay's failure, naming the
// service it was asked for: a reply it sent that cannot be read, audio from it that is no
// audio, and a request it did not carry (refused, cut, closed, a certificate, a time-out).
// Reached directly, the same faults name the service.
TEST_F(ServiceWordsTest, ARelaysFailuresAreTheRelaysNamingTheService)
{
    testing::ProjectFixtureRecipe recipe;
    recipe.seconds = 1.0;
    ASSERT_TRUE(testing::makeProjectFixture(project(), recipe));
    const fs::path audio = dir.path() / "mic.m4a";
    // A file for the transcription request to send.
    dir.write("mic.m4a", "stand-in audio bytes");
    // refusing refuses connections, notHttp answers with a line that is not HTTP, silent closes
    // without replying, and selfSigned serves TLS with a certificate the client does not trust.
    testing::RefusingPort refusing;
    testing::RawHttpServer notHttp("SSH-2.0-OpenSSH_9.2\r\n");
    testing::RawHttpServer silent("");
    testing::FakeSpeechServer selfSigned({.selfSignedTls = true});
    selfSigned.addOpenAIRoutes();
    const std::string mp3 = testing::makeMp3Bytes(1.0);

    const auto failureOf = [](const auto& result) { return result ? Error{} : result.error(); };
    const auto chat = [&] { return failureOf(DubTranslator::chatContent(DubTranslator::chatBody("system", "user"), {})); };
    const auto transcribe = [&] { return failureOf(DubTranscriber::transcribe(audio)); };
    const auto clone = [&] {
        // Removes any stored Fish voice, so cloning must send its own request to the relay.
        EXPECT_TRUE(SettingsStore::shared().remove("zorvella.fishVoiceID"));
        return failureOf(FishTTS{}.cloneVoice(project(), "x"));
    };
    const auto fishSpeaks = [&] { return failureOf(speak(FishTTS{})); };
    const auto reply = [](int status, std::string body) {
        RouteSwitches r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    // held keeps the reply back until releaseHolds, cut closes the connection early, and notAudio
    // sends text where audio is expected.
    RouteSwitches held;
    held.hold = true;
    RouteSwitches cut = reply(200, R"({"choices": [{"message": {"content": "a long line"}}]})");
    cut.closeEarly = true;
    RouteSwitches notAudio;
    notAudio.notAudio = true;
    const std::string html = "<!DOCTYPE html><html><body>Sign in to continue</body></html>";

    // whole selects an exact comparison of the English text. Otherwise, as with connection errors,
    // only the start is compared, since the rest carries the system's own reason.
    const struct {
        const char* name;
        std::string relay;  // the relay address; empty: the services are reached directly
        std::string path;   // the route whose reply is switched
        RouteSwitches switches;
        std::function<Error()> run;
        std::string english;  // the whole English text, or its start when `whole` is false
        bool whole;
        std::string spanishLead;
    } cases[] = {
        {"an HTML page with 200, for the transcription", server.baseURL(), "/v1/openai/transcribe", reply(200, html),
         transcribe, "The relay's reply to the OpenAI request could not be read (not valid JSON)", true,
         "No se pudo leer la respuesta de la dirección de relé a la solicitud de OpenAI (no es JSON válido)"},
        {"a cut JSON reply, for the translation", server.baseURL(), "/v1/openai/chat",
         reply(200, R"({"choices": [{"mess)"), chat,
         "The relay's reply to the OpenAI request could not be read (not valid JSON)", true,
         "No se pudo leer la respuesta de la dirección de relé a la solicitud de OpenAI"},
        {"an HTML page with 200, for the voice's clone", server.baseURL(), "/v1/fish/model", reply(200, html), clone,
         "The relay's reply to the Fish Audio request could not be read (not valid JSON)", true,
         "No se pudo leer la respuesta de la dirección de relé a la solicitud de Fish Audio"},
        {"text for audio", server.baseURL(), "/v1/fish/tts", notAudio, fishSpeaks,
         "The relay returned invalid audio for the Fish Audio request (too small)", true,
         "La dirección de relé devolvió un audio no válido para la solicitud de Fish Audio (demasiado pequeño)"},
        {"bytes that are no audio", server.baseURL(), "/v1/fish/tts", reply(200, std::string(2000, 'x')), fishSpeaks,
         "The relay returned invalid audio for the Fish Audio request (cannot be decoded)", true,
         "La dirección de relé devolvió un audio no válido para la solicitud de Fish Audio (no se puede decodificar)"},
        {"half the audio", server.baseURL(), "/v1/fish/tts", reply(200, mp3.substr(0, mp3.size() / 2)), fishSpeaks,
         "The relay returned invalid audio for the Fish Audio request (incomplete)", true,
         "La dirección de relé devolvió un audio no válido para la solicitud de Fish Audio (incompleto)"},
        {"a reply cut short", server.baseURL(), "/v1/openai/chat", cut, chat,
         "The relay could not carry the OpenAI request: ", false,
         "La dirección de relé no pudo llevar la solicitud de OpenAI: "},
        {"a closed port", refusing.baseURL(), "", {}, chat, "The relay could not carry the OpenAI request: ", false,
         "La dirección de relé no pudo llevar la solicitud de OpenAI: "},
        {"a connection closed without a reply", silent.baseURL(), "", {}, chat,
         "The relay could not carry the OpenAI request: ", false,
         "La dirección de relé no pudo llevar la solicitud de OpenAI: "},
        {"a certificate no one trusts", selfSigned.baseURL(), "", {}, chat,
         "The relay could not carry the OpenAI request: ", false,
         "La dirección de relé no pudo llevar la solicitud de OpenAI: "},
        {"no HTTP reply", notHttp.baseURL(), "", {}, chat, "The relay's answer to the OpenAI request is not an HTTP reply",
         true, "La respuesta de la dirección de relé a la solicitud de OpenAI no es una respuesta HTTP"},
        {"no answer in time", server.baseURL(), "/v1/openai/chat", held, chat,
         "The relay did not answer the OpenAI request in time.", true,
         "La dirección de relé no respondió a tiempo a la solicitud de OpenAI."},
        {"a closed port, reached directly", "", "", {}, chat, "The request to OpenAI failed: ", false,
         "La solicitud a OpenAI falló: "},
        {"no answer in time, reached directly", "", "/v1/chat/completions", held, chat,
         "The request to OpenAI timed out.", true, "La solicitud a OpenAI agotó el tiempo de espera."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Direct cases store the key and remove the relay address. Relay cases clear the key, set
        // the relay address and force its use.
        if (c.relay.empty()) {
            setKey(testing::kTestKey);
            ASSERT_TRUE(SettingsStore::shared().remove("zorvella.backendURL"));
        } else {
            setKey("");
            setSetting("zorvella.backendURL", c.relay);
            setSetting("zorvella.forceBackend", true);  // Fish Audio's key is set too
        }
        // A direct case with no route points the OpenAI base at the refusing port, and the base is
        // restored to the server after the run.
        const bool closedDirectly = c.relay.empty() && c.path.empty();
        if (closedDirectly) ::setenv("ZORVELLA_OPENAI_BASE", refusing.baseURL().c_str(), 1);
        if (!c.path.empty()) server.setSwitches(c.path, c.switches);
        // The short time-out applies only to held replies and is reset after the run, so other
        // cases keep the normal time-outs.
        DubPipeline::overrideRequestTimeouts(c.switches.hold ? std::optional(300ms) : std::nullopt);
        Error error;
        ASSERT_NO_FATAL_FAILURE(error = c.run());
        DubPipeline::overrideRequestTimeouts(std::nullopt);
        if (!c.path.empty()) server.setSwitches(c.path, {});
        if (closedDirectly) ::setenv("ZORVELLA_OPENAI_BASE", server.baseURL().c_str(), 1);
        ASSERT_TRUE(error.failure) << error.description;
        const std::string english = in(AppLanguage::en).describe(error);
        if (c.whole) EXPECT_EQ(english, c.english);
        else EXPECT_EQ(english.rfind(c.english, 0), 0u) << english;
        const std::string spanish = in(AppLanguage::es).describe(error);
        EXPECT_EQ(spanish.rfind(c.spanishLead, 0), 0u) << spanish;
    }
    // The TLS handshake must fail before any request reaches the untrusted server.
    EXPECT_EQ(selfSigned.requestCount(), 0u) << "nothing is sent to a peer whose certificate is not trusted";
    // Ends the held connections before the fixture shuts the server down.
    server.releaseHolds();
}

// A user name and password in the relay address are the user's own for their relay: they are
// sent (as basic authentication), and whatever the relay echoes of them, in a refusal or in a
// reply the log quotes, never shows.
TEST_F(ServiceWordsTest, ARelayAddressesCredentialsAreSentButNeverShown)
{
    const std::string user = "relay-user", password = "relay-pa$s-0123";
    // The Authorization header the relay must receive: base64 of "user:password", with the
    // password decoded.
    const std::string basic = QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
    std::string base = server.baseURL();
    // The "$" in the password is written percent-encoded as %24, which is why the header must
    // carry it decoded.
    base.insert(base.find("//") + 2, user + ":relay-pa%24s-0123@");
    setKey("");
    setSetting("zorvella.backendURL", base);
    // The relay echoes the user, the password and the received Authorization header back in a 502
    // plain-text body.
    server.addRoute("/v1/openai/chat", [user, password](const testing::RecordedRequest& r, std::vector<std::string>&) {
        return testing::RouteReply{502, "text/plain",
                                   "no access for " + user + ":" + password + " (" + r.header("Authorization") + ")"};
    });

    const auto refused = DubTranslator::chatContent(DubTranslator::chatBody("system", "user"), {});
    ASSERT_FALSE(refused);
    const auto sent = server.requests("/v1/openai/chat");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().header("Authorization"), "Basic " + basic);
    const std::string english = in(AppLanguage::en).describe(refused.error());
    EXPECT_EQ(english.rfind("The relay answered HTTP 502 to the OpenAI request: “no access for ", 0), 0u) << english;
    // Checks every form the secret could take: the user, the password, the base64 pair and the
    // percent-encoded password.
    for (const std::string& text : {english, refused.error().description})
        for (const std::string& secret : {user, password, basic, std::string("relay-pa%24s-0123")})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;

    // A translation the log quotes because it cannot be used.
    RouteSwitches unusable;
    unusable.status = 200;
    // A 200 reply whose translation contains the credentials; the step writes it to the project's
    // dub_debug.log.
    unusable.body =
        Json{{"choices", {{{"message", {{"content", "not what was asked " + password + " " + user}}}}}}}.dump();
    server.setSwitches("/v1/openai/chat", unusable);
    DubUnit unit;
    unit.srcText = "Hello.";
    unit.srcEnd = 1.0;
    ASSERT_FALSE(DubTranslator::translateBatch({unit}, "es", project()));
    const std::string log = readFileBytes(project() / "dub_debug.log").value_or("");
    // The reply's wording reaches the log, but the password and user name are removed from it.
    EXPECT_NE(log.find("not what was asked "), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    EXPECT_EQ(log.find(user), std::string::npos) << log;
}

// Why a reply could not be read is told by the place in the reply the reader stopped at.
TEST(ReplyReadingCause, NamesWhatTheReaderCouldNotTake)
{
    // Decodes the body as a chat reply, expects the decode to fail, and maps the failure to the
    // keyed cause text.
    const auto cause = [](std::string_view body) {
        auto decoded = decodeJsonExplained<DubTranslator::Resp>(body);
        EXPECT_FALSE(decoded);
        return decoded ? KeyedText{} : DubPipeline::replyReadingCause(decoded.error());
    };
    const struct {
        const char* body;
        KeyedText cause;
    } cases[] = {
        {"", {"not valid JSON"}},
        {"<html>", {"not valid JSON"}},
        {"[1]", {"not in the expected form"}},
        {"{}", {"%@ is missing", {"choices"}}},
        {R"({"choices": null})", {"%@ is missing", {"choices"}}},
        {R"({"choices": {}})", {"%@ has an unexpected value", {"choices"}}},
        {R"({"choices": [{"message": {"content": 5}}]})", {"%@ has an unexpected value", {"choices[0].message.content"}}},
        {R"({"choices": [{"message": {"content": "a"}}, {"mess": 1}]})", {"%@ is missing", {"choices[1].message"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(cause(c.body), c.cause);
    }
}

// A failure that carries no key is still matched by its description, but a service's words
// inside one (an HTTP refusal described the old way) are never read as our text.
TEST_F(ServiceWordsTest, DescriptionsAloneNeverTranslateAServicesWords)
{
    for (const Reply& reply : replies()) {
        SCOPED_TRACE(reply.name);
        // Descriptions built with the old leads, "MiniMax 合成失败:" and "HTTP 500 ", must come back
        // unchanged in Spanish, even when the service's words match one of the program's texts.
        for (const std::string& description : {"MiniMax 合成失败:" + reply.words, "HTTP 500 " + reply.words}) {
            EXPECT_EQ(in(AppLanguage::es).describe(description), description);
        }
    }
    // Our own description is still shown in the interface language.
    EXPECT_EQ(in(AppLanguage::es).describe(std::string_view("未设置 Fish API Key")),
              "No se ha configurado la clave de API de Fish");
}

}  // namespace
}  // namespace zv
