// The keys of a dub are checked before anything is sent or written: a missing speech-provider
// key, or a key that cannot be sent as it is, fails the run at once, naming the key, with no
// request and no changed file; a key from any source the setting reader knows, or the relay
// for Fish Audio, lets it through.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "dubbing/pipeline/pipeline_driver.h"
#include "dubbing/pipeline/pipeline_fixture.h"
#include "dubbing/pipeline/run_keys.h"
#include "support/project_fixture.h"

extern char** environ;

namespace zv::DubPipeline {
namespace {

namespace fs = std::filesystem;

// Every file of the folder with its bytes, to tell that a run changed nothing.
std::map<std::string, std::string> folderContents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = readFileBytes(entry.path()).value_or("<unreadable>");
        else files[entry.path().string()] = "<folder>";
    return files;
}

class RunKeys : public testing::PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        setKey(testing::kTestKey);
        server.addSynthesisRoutes();
        ::setenv("ZORVELLA_FISH_BASE", server.baseURL().c_str(), 1);
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 4.6;
        recipe.micBursts = testing::spokenLikeMicrophone();
        ASSERT_TRUE(testing::makeProjectFixture(project(), recipe));
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_FISH_BASE");
        PipelineTest::TearDown();
    }
};

TEST_F(RunKeys, AMissingProviderKeyFailsTheDubBeforeAnyRequestOrFile)
{
    struct Case {
        const char* provider;  // stored "zorvella.ttsProvider"; "" leaves it unset
        const char* named;
    };
    const Case cases[] = {{"", "Fish Audio"}, {"fish", "Fish Audio"}, {"elevenlabs", "Fish Audio"},
                          {"cartesia", "Cartesia"}, {"minimax", "MiniMax"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        if (*c.provider) setSetting("zorvella.ttsProvider", std::string(c.provider));
        const auto before = folderContents(dir.path());
        auto run = runV5Pipeline(project(), "ja", "auto", {});
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().domain, kV5Domain);
        EXPECT_EQ(run.error().description,
                  std::string("缺少语音服务商密钥:请在“语言”标签页的“AI 配音引擎”中填写 ") + c.named + " 密钥。");
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_EQ(folderContents(dir.path()), before);
    }
}

// A key the run would send that cannot go into a request as it is, or a key file that is not
// text, ends the run before its first request (so the paid translation never goes out), naming
// the key and its fault and never showing the key.
TEST_F(RunKeys, AMalformedKeyFailsTheDubBeforeAnyRequest)
{
    struct Provider {
        const char* stored;  // "zorvella.ttsProvider"; "" for the OpenAI key
        const char* title;
        const char* file;
    };
    const Provider providers[] = {{"", "OpenAI", "openai.key"},
                                  {"fish", "Fish Audio", "fish.key"},
                                  {"minimax", "MiniMax", "minimax.key"},
                                  {"cartesia", "Cartesia", "cartesia.key"}};
    struct Fault {
        const char* name;
        std::string keyFile;
        std::string said;  // after "<title> API Key "; "<file>" stands for the key file's path
    };
    const Fault faults[] = {
        {"line break", "sk-secret-one\nsk-secret-two\n", "含有换行,已拒绝发送"},
        {"carriage return", "sk-secret-one\rsk-secret-two", "含有换行,已拒绝发送"},
        {"NUL", std::string("sk-secret\0two", 13), "含有空字符(NUL),已拒绝发送"},
        {"10 MB", "sk-secret" + std::string(10 << 20, 'k'), "过长(10485769 字节,最多 4096 字节),已拒绝发送"},
        {"not UTF-8", "sk-secret\xff\xfe\n", "文件 <file> 不是文本(不是 UTF-8):请以纯文本保存密钥"},
    };
    for (const Provider& p : providers) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(p.title) + ", " + f.name);
            // The other key the run needs is a good one, saved; the faulty one is in its key file.
            const bool openAI = !*p.stored;
            setKey(openAI ? "" : testing::kTestKey);
            setSetting("zorvella.ttsProvider", std::string(openAI ? "fish" : p.stored));
            if (openAI) ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", testing::SynthesisRouteConfig().fishKey));
            else ASSERT_TRUE(SecretStore::shared().remove(std::string("zorvella.") + p.stored + "Key"));
            writeUserFile(p.file, f.keyFile);
            const auto before = folderContents(dir.path());

            auto run = runV5Pipeline(project(), "ja", "auto", {});
            ASSERT_FALSE(run);
            std::string said = f.said;
            if (auto at = said.find("<file>"); at != std::string::npos)
                said.replace(at, 6, (home() / ".zorvella" / p.file).string());
            EXPECT_EQ(run.error(), v5Error(std::string(p.title) + " API Key " + said));
            EXPECT_EQ(run.error().description.find("sk-secret"), std::string::npos);
            EXPECT_EQ(server.requestCount(), 0u);
            EXPECT_EQ(folderContents(dir.path()), before);
            fs::remove(home() / ".zorvella" / p.file);
        }
    }

    // A key from the environment is checked the same way.
    setKey("");
    setSetting("zorvella.ttsProvider", std::string("fish"));
    ::setenv("ZORVELLA_OPENAI_KEY", "sk-secret\xc3", 1);
    auto run = runV5Pipeline(project(), "ja", "auto", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), v5Error("OpenAI API Key 不是有效的 UTF-8 文本,已拒绝发送"));
    // A key the relay leaves unsent is not looked at.
    useRelay(true);
    writeUserFile("fish.key", "fish\nkey");
    EXPECT_TRUE(checkOpenAIKeyOrRelay());
    EXPECT_TRUE(checkSpeechProviderKey());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RunKeys, AKeyFromAnySourceOrTheRelayLetsTheRunGoOn)
{
    EXPECT_FALSE(checkSpeechProviderKey());
    // The key file of the chosen provider.
    writeUserFile("fish.key", "fish-from-file\n");
    EXPECT_TRUE(checkSpeechProviderKey());
    fs::remove(home() / ".zorvella" / "fish.key");
    // The relay carries Fish Audio without a key, but not Cartesia.
    useRelay();
    EXPECT_TRUE(checkSpeechProviderKey());
    setSetting("zorvella.ttsProvider", std::string("cartesia"));
    EXPECT_FALSE(checkSpeechProviderKey());
    ASSERT_TRUE(SecretStore::shared().write("zorvella.cartesiaKey", "cartesia-key"));
    EXPECT_TRUE(checkSpeechProviderKey());

    // OpenAI: a key or a relay.
    EXPECT_TRUE(checkOpenAIKeyOrRelay());
    setKey("");
    EXPECT_TRUE(checkOpenAIKeyOrRelay());
    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.backendURL"));
    auto missing = checkOpenAIKeyOrRelay();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description, "缺少 OpenAI 密钥:请在“语言”标签页的“AI 配音引擎”中填写,或在那里设置中转地址。");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RunKeys, WithTheFishKeySavedTheSameDubRunsToTheEnd)
{
    ASSERT_FALSE(runV5Pipeline(project(), "ja", "auto", {}));
    ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", testing::SynthesisRouteConfig().fishKey));
    auto track = runV5Pipeline(project(), "ja", "auto", {});
    ASSERT_TRUE(track) << track.error().description;
    EXPECT_TRUE(fs::exists(track->track));
    EXPECT_TRUE(server.violations().empty());
}

#if defined(ZV_DUB_TOOL)
// The dub tool says why it stopped in the interface language of the settings.
TEST_F(RunKeys, TheDubToolNamesTheMissingKeyInTheInterfaceLanguage)
{
    struct Case {
        const char* language;
        const char* lead;
    };
    const Case cases[] = {{"en", "zv-dub: Speech provider key missing: enter the Fish Audio key"},
                          {"zh", "zv-dub: 缺少语音服务商密钥"},
                          {"ja", "zv-dub: 音声プロバイダーのキーがありません"},
                          {"es", "zv-dub: Falta la clave del proveedor de voz"},
                          {"pt", "zv-dub: Falta a chave do provedor de voz"},
                          {"ko", "zv-dub: 음성 제공업체 키가 없습니다"}};
    testing::TempDir scratch;
    const fs::path config = scratch.path() / "config" / "zorvella";
    fs::create_directories(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setSetting("zorvella.language", std::string(c.language));
        for (const char* name : {"settings.json", "secrets.json"})
            if (fs::exists(dir / "config" / name))
                fs::copy_file(dir / "config" / name, config / name, fs::copy_options::overwrite_existing);
        const fs::path err = scratch.path() / "err.txt";
        std::vector<std::string> args = {ZV_DUB_TOOL, project().string(), "--language", "ja"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (scratch.path() / "config").string(),
                                        "HOME=" + home().string(), "QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "XDG_CONFIG_HOME" && name != "HOME" && name != "DBUS_SESSION_BUS_ADDRESS") env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int status = -1;
        ASSERT_EQ(posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string said = readFileBytes(err).value_or("");
        EXPECT_EQ(said.rfind(c.lead, 0), 0u) << said;
        EXPECT_EQ(server.requestCount(), 0u);
    }
}
#endif

}  // namespace
}  // namespace zv::DubPipeline
