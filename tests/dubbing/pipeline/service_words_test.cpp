#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/secret_store.h"
#include "base/service_text.h"
#include "base/settings_store.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/fish_tts.h"
#include "dubbing/pipeline/minimax_tts.h"
#include "l10n/l10n.h"
#include "pipeline_fixture.h"

// What a service says in a refusal reaches the user quoted, bounded and named as the service's:
// never taken for one of the program's own texts, in any interface language.

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::PipelineTest;
using testing::RouteSwitches;
using testing::SynthesisRouteConfig;

// 1 + 200 two-byte characters: the 300-byte bound falls inside one of them.
const std::string kAccents = "x" + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "é";
    return s;
}();

struct Reply {
    const char* name;
    std::string words;   // the service's words: an HTTP body, or MiniMax's status_msg
    std::string quoted;  // what the user is shown of them
};

std::vector<Reply> replies()
{
    const std::string tenKB = std::string(10'000, 'q') + " API key not set";
    const std::string oneMB = std::string(1'000'000, 'q') + " API key not set";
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
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_MINIMAX_BASE"}) ::unsetenv(v);
        PipelineTest::TearDown();
    }
    fs::path out() const { return dir.path() / "tts_tmp"; }
    Result<DubTTSAudio> speak(const DubTTSProvider& p) const
    {
        return p.synthesize("Hello there, this is a line.", "voice-1", std::nullopt, std::nullopt, "ja", out(), 0);
    }
    L10n& in(AppLanguage language)
    {
        EXPECT_TRUE(l10n.setLanguage(language).has_value());
        return l10n;
    }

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
    for (const Channel& channel : channels) {
        for (const Reply& reply : replies()) {
            SCOPED_TRACE(std::string(channel.name) + " / " + reply.name);
            channel.refuse(server, reply.words);
            const auto clip = channel.run();
            ASSERT_FALSE(clip);
            const Error& error = clip.error();
            // The debug log keeps its wording, with the service's words bounded inside.
            EXPECT_EQ(error.description, channel.logLead + reply.quoted);
            ASSERT_TRUE(error.failure);

            const std::string english = in(AppLanguage::en).describe(error);
            EXPECT_EQ(english, channel.englishLead + reply.quoted + "”");
            const std::string spanish = in(AppLanguage::es).describe(error);
            EXPECT_EQ(spanish, channel.spanishLead + reply.quoted + "»");
            // Not one of our texts in Spanish (the fault: "No se ha configurado la clave de API de …").
            EXPECT_EQ(spanish.find("No se ha configurado"), std::string::npos);
            EXPECT_LE(reply.quoted.size(), kServiceTextBytes);
            EXPECT_TRUE(DubbingEngine::detail::isValidUtf8(spanish));
        }
    }
}

// A failure that carries no key is still matched by its description, but a service's words
// inside one (an HTTP refusal described the old way) are never read as our text.
TEST_F(ServiceWordsTest, DescriptionsAloneNeverTranslateAServicesWords)
{
    for (const Reply& reply : replies()) {
        SCOPED_TRACE(reply.name);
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
