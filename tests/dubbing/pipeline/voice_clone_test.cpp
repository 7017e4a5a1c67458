/*
 * Tests voice cloning for three TTS providers against a local test server. VoiceCloneTest points
 * each provider's base-URL environment variable at the server in SetUp and clears it in TearDown,
 * and it builds a one-second project so a clone reference can be exported. A clone first returns
 * any saved voice ID setting. Otherwise it needs an API key from the secret store (one provider
 * can use a relay instead), uploads the exported reference, saves the returned ID and writes a
 * completion line to the project log. Failed clones must save no ID and log nothing.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "dubbing/engine/audio_export.h"
#include "dubbing/pipeline/cartesia_tts.h"
#include "dubbing/pipeline/fish_tts.h"
#include "dubbing/pipeline/minimax_tts.h"
#include "dubbing/pipeline/voice_clone.h"
#include "pipeline_fixture.h"
#include "support/project_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::PipelineTest;
using testing::RouteSwitches;
using testing::SynthesisRouteConfig;

// Makes one route answer with this status and body instead of its normal reply.
RouteSwitches replyWithClone(int status, std::string body)
{
    RouteSwitches s;
    s.status = status;
    s.body = std::move(body);
    return s;
}


class VoiceCloneTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        server.addSynthesisRoutes();
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_CARTESIA_BASE", "ZORVELLA_MINIMAX_BASE"})
            ::setenv(v, server.baseURL().c_str(), 1);
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 1.0;
        ASSERT_TRUE(testing::makeProjectFixture(project(), recipe));
    }
    void TearDown() override
    {
        // Cleared so the server's URL does not outlive this test's server.
        for (const char* v : {"ZORVELLA_FISH_BASE", "ZORVELLA_CARTESIA_BASE", "ZORVELLA_MINIMAX_BASE"}) ::unsetenv(v);
        PipelineTest::TearDown();
    }
    void setSecret(const std::string& key, const std::string& value) const
    {
        ASSERT_TRUE(SecretStore::shared().write(key, value));
    }
    std::string log() const
    {
        // A missing log reads as empty, so "not found" checks pass when nothing was logged.
        auto text = readFileBytes(project() / "dub_debug.log");
        return text ? *text : std::string();
    }
    std::string reference() const
    {
        // The same reference the providers upload, so the uploaded bytes can be compared exactly.
        auto file = DubbingEngine::exportCloneReference(project());
        EXPECT_TRUE(file);
        auto bytes = readFileBytes(*file);
        return bytes ? *bytes : std::string();
    }
};

// A saved ID, even a single space, is returned as it is. The project path does not exist and no
// key is set, which shows neither is consulted, and the server sees no request.
TEST_F(VoiceCloneTest, ASavedIdentifierAnswersWithoutKeyFileOrNetwork)
{
    const std::pair<std::string, std::unique_ptr<DubTTSProvider>> cases[] = {
        {"zorvella.fishVoiceID", std::make_unique<FishTTS>()},
        {"zorvella.minimaxVoiceID", std::make_unique<MiniMaxTTS>()},
        {"zorvella.cartesiaVoiceID", std::make_unique<CartesiaTTS>()},
    };
    for (const auto& [key, provider] : cases) {
        setSetting(key, " ");
        auto id = provider->cloneVoice(dir.path() / "no-such-project", "ignored");
        ASSERT_TRUE(id) << key;
        EXPECT_EQ(*id, " ");
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(VoiceCloneTest, EachProviderUploadsTheReferenceAndSavesItsVoice)
{
    // The keys, voice IDs and file ID that the server's synthesis routes expect and return.
    const SynthesisRouteConfig c;
    setSecret("zorvella.fishKey", c.fishKey);
    setSecret("zorvella.cartesiaKey", c.cartesiaKey);
    setSecret("zorvella.minimaxKey", c.minimaxKey);

    auto fish = FishTTS{}.cloneVoice(project(), "x");
    auto cartesia = CartesiaTTS{}.cloneVoice(project(), "x");
    auto minimax = MiniMaxTTS{}.cloneVoice(project(), "x");
    ASSERT_TRUE(fish) << fish.error().description;
    ASSERT_TRUE(cartesia) << cartesia.error().description;
    ASSERT_TRUE(minimax) << minimax.error().description;
    const auto violations = server.violations();
    // gtest streams the message only on failure, so front() is reached only when violations is not
    // empty.
    EXPECT_TRUE(violations.empty()) << violations.front();

    EXPECT_EQ(*fish, c.fishVoice);
    EXPECT_EQ(*cartesia, c.cartesiaVoice);
    // This ID is made locally, so only its shape is checked: a prefix, then eight and three
    // uppercase hex digits.
    EXPECT_TRUE(std::regex_match(*minimax, std::regex("^zorvella_[0-9A-F]{8}-[0-9A-F]{3}$"))) << *minimax;
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.fishVoiceID"), c.fishVoice);
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.cartesiaVoiceID"), c.cartesiaVoice);
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.minimaxVoiceID"), *minimax);

    const std::string audio = reference();
    // Each upload route is hit once, and its last multipart part carries the exact reference
    // bytes.
    for (const char* path : {"/model", "/voices/clone", "/v1/files/upload"}) {
        ASSERT_EQ(server.requestCount(path), 1u) << path;
        EXPECT_EQ(server.requests(path).front().parts.back().data, audio) << path;
    }
    EXPECT_EQ(server.requests("/model").front().header("Authorization"), "Bearer " + c.fishKey);
    // The clone request names the uploaded file and the generated ID.
    EXPECT_EQ(Json::parse(server.requests("/v1/voice_clone").front().body),
              (Json{{"file_id", c.minimaxFileID}, {"voice_id", *minimax}}));
    const std::string text = log();
    // Each completion line ends with a newline, so the logged ID is whole and not a prefix of a
    // longer one.
    EXPECT_NE(text.find("Fish 音色克隆完成:" + c.fishVoice + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Cartesia 音色克隆完成:" + c.cartesiaVoice + "\n"), std::string::npos);
    EXPECT_NE(text.find("MiniMax 音色克隆完成:" + *minimax + "\n"), std::string::npos);

    // Saved: later clones touch nothing.
    ASSERT_TRUE(FishTTS{}.cloneVoice(project(), "x"));
    EXPECT_EQ(server.requestCount("/model"), 1u);
}

TEST_F(VoiceCloneTest, FishClonesThroughTheRelayWithoutKeyOrWhenForced)
{
    useRelay();
    ASSERT_TRUE(FishTTS{}.cloneVoice(project(), "x"));
    // Removing the saved ID is needed; otherwise the second clone would return it without any
    // request.
    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.fishVoiceID"));
    setSecret("zorvella.fishKey", SynthesisRouteConfig().fishKey);
    // Even with a key set, the forced relay means the relay route counts two requests and the
    // direct route none.
    useRelay(true);
    ASSERT_TRUE(FishTTS{}.cloneVoice(project(), "x"));
    EXPECT_EQ(server.requestCount("/v1/fish/model"), 2u);
    EXPECT_EQ(server.requestCount("/model"), 0u);
    EXPECT_TRUE(server.violations().empty());
}

TEST_F(VoiceCloneTest, FailedClonesSaveNothingAndLogNothing)
{
    const SynthesisRouteConfig c;
    struct Case {
        std::string keySetting;
        std::string key;
        std::string path;
        RouteSwitches switches;
        std::function<std::unique_ptr<DubTTSProvider>()> make;
        std::string error;  // empty: any
    };
    // The cases cover a missing key for each provider, an upload with a non-zero status code, a
    // rejected clone call, a clone reply without an ID, and an HTTP 402.
    const Case cases[] = {
        {"zorvella.minimaxKey", "", "", {}, [] { return std::make_unique<MiniMaxTTS>(); },
         "未设置 MiniMax API Key(~/.zorvella/minimax.key)"},
        {"zorvella.cartesiaKey", "", "", {}, [] { return std::make_unique<CartesiaTTS>(); },
         "未设置 Cartesia API Key(~/.zorvella/cartesia.key)"},
        {"zorvella.fishKey", "", "", {}, [] { return std::make_unique<FishTTS>(); },
         "未设置 Fish API Key(~/.zorvella/fish.key)"},
        {"zorvella.minimaxKey", c.minimaxKey, "/v1/files/upload",
         replyWithClone(200, R"({"file":{"file_id":1},"base_resp":{"status_code":2,"status_msg":"x"}})"),
         [] { return std::make_unique<MiniMaxTTS>(); }, "MiniMax 上传参考音频失败:x"},
        {"zorvella.minimaxKey", c.minimaxKey, "/v1/voice_clone",
         replyWithClone(200, R"({"base_resp":{"status_code":1013,"status_msg":"too short"}})"),
         [] { return std::make_unique<MiniMaxTTS>(); }, "MiniMax 音色克隆失败:too short"},
        {"zorvella.cartesiaKey", c.cartesiaKey, "/voices/clone", replyWithClone(200, R"({"name":"v"})"),
         [] { return std::make_unique<CartesiaTTS>(); }, ""},
        {"zorvella.fishKey", c.fishKey, "/model", replyWithClone(402, "no credit"),
         [] { return std::make_unique<FishTTS>(); }, "HTTP 402 no credit"},
    };
    for (const Case& k : cases) {
        // An empty key removes the secret, so the missing-key message is the error.
        if (k.key.empty()) ASSERT_TRUE(SecretStore::shared().remove(k.keySetting));
        else setSecret(k.keySetting, k.key);
        if (!k.path.empty()) server.setSwitches(k.path, k.switches);
        auto id = k.make()->cloneVoice(project(), "x");
        // The switches are reset right away, so later cases get the normal replies.
        if (!k.path.empty()) server.setSwitches(k.path, {});
        ASSERT_FALSE(id) << k.error;
        if (!k.error.empty()) {
            EXPECT_EQ(id.error().description, k.error);
        }
        // Every failure carries an error domain, even when its message is not pinned.
        EXPECT_EQ(id.error().domain.empty(), false);
    }
    for (const char* key : {"zorvella.fishVoiceID", "zorvella.minimaxVoiceID", "zorvella.cartesiaVoiceID"})
        EXPECT_FALSE(SettingsStore::shared().stringValue(key)) << key;
    EXPECT_EQ(log().find("音色克隆完成"), std::string::npos);
    // The upload that failed its status sent no clone request; only the second MiniMax case did.
    EXPECT_EQ(server.requestCount("/v1/voice_clone"), 1u);
    // Both upload cases with a key reach the upload route; the missing-key cases send nothing.
    EXPECT_EQ(server.requestCount("/v1/files/upload"), 2u);
}

}  // namespace
}  // namespace zv
