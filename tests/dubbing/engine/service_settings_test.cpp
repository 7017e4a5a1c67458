#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/service_key_form.h"
#include "dubbing/engine/service_settings.h"
#include "engine_fixture.h"

namespace zv {
namespace {
namespace fs = std::filesystem;
using namespace DubbingEngine;

struct SettingCase {
    const char* name;
    std::string key;
    std::string file;
    std::optional<std::string> variable;  // the variable the reader names
    std::optional<std::string> stored;    // in the secret store (service keys) or settings store
    std::optional<std::string> environment;
    std::optional<std::string> keyFile;
    std::string expected;
};

class ReadSetting : public testing::EngineTest {};

// Runs `read` on a thread of its own whose effective capabilities lack the file permission
// overrides (capabilities belong to a thread, so the rest of the process keeps them), so a
// file's permissions bind the read even when the tests run as root. Fails when the
// capabilities cannot be given up.
template <class Read>
std::expected<std::invoke_result_t<Read>, std::string> withoutPermissionOverride(Read read)
{
    std::expected<std::invoke_result_t<Read>, std::string> result = std::unexpected(std::string("not run"));
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            result = std::unexpected(std::string("capget: ") + std::strerror(errno));
            return;
        }
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header, data) != 0) {
            result = std::unexpected(std::string("capset: ") + std::strerror(errno));
            return;
        }
        result = read();
    }).join();
    return result;
}

TEST_F(ReadSetting, ConsultsStoreThenEnvironmentThenKeyFile)
{
    const std::string openAI = "zorvella.openAIKey";
    const std::string env = "ZORVELLA_OPENAI_KEY";
    const std::vector<SettingCase> cases = {
        {"stored value trimmed", openAI, "openai.key", env, "  sk-store \n", "sk-env", "sk-file", "sk-store"},
        {"stored blanks fall through", openAI, "openai.key", env, " \t\n", "sk-env", "sk-file", "sk-env"},
        {"environment before file", openAI, "openai.key", env, std::nullopt, "  sk-env\n", "sk-file", "sk-env"},
        {"blank environment falls through", openAI, "openai.key", env, std::nullopt, "   ", " sk-file\r\n", "sk-file"},
        {"file only", openAI, "openai.key", env, std::nullopt, std::nullopt, "sk-file\n", "sk-file"},
        {"unicode blanks trimmed", openAI, "openai.key", env, "\u3000sk-wide\u00a0", std::nullopt, std::nullopt, "sk-wide"},
        {"blank file is unset", openAI, "openai.key", env, std::nullopt, std::nullopt, " \n\n", ""},
        {"nothing anywhere", openAI, "openai.key", env, std::nullopt, std::nullopt, std::nullopt, ""},
        {"file not UTF-8", "zorvella.fishKey", "fish.key", std::nullopt, std::nullopt, std::nullopt, "key\xff\xfe", ""},
        {"no environment unless named", "zorvella.ttsProvider", "tts_provider", std::nullopt, std::nullopt, "minimax",
         "cartesia\n", "cartesia"},
        {"plain setting from the settings store", "zorvella.fishModel", "fish_model", std::nullopt, " s2 ", std::nullopt,
         "s1", "s2"},
        {"secret key from the secret store", "zorvella.minimaxKey", "minimax.key", std::nullopt, "mm-secret",
         std::nullopt, "mm-file", "mm-secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir scratch;
        SettingsStore::useSharedFile(scratch / "settings.json");
        SecretStore::Options secrets;
        secrets.file = scratch / "secrets.json";
        secrets.useKeyring = false;
        SecretStore::useShared(secrets);
        overrideHomeFolder(scratch / "home");
        if (c.stored && isServiceKey(c.key)) {
            ASSERT_TRUE(SecretStore::shared().write(c.key, *c.stored).has_value());
        } else if (c.stored) {
            ASSERT_TRUE(SettingsStore::shared().set(c.key, *c.stored).has_value());
        }
        if (c.environment) ::setenv(env.c_str(), c.environment->c_str(), 1);
        else ::unsetenv(env.c_str());
        if (c.keyFile) scratch.write("home/.zorvella/" + c.file, *c.keyFile);
        EXPECT_EQ(readSetting(c.key, c.file, c.variable), c.expected);
        // The reading that tells its source gives the same value.
        EXPECT_EQ(readSettingWithSource(c.key, c.file, c.variable).value, c.expected);
    }
}

// The rows of the dubbing engine say where the key in effect comes from: the first source
// holding a value, in the reader's order.
TEST_F(ReadSetting, TellsWhichSourceGaveTheValue)
{
    const std::string key = "zorvella.openAIKey";
    const std::string env = "ZORVELLA_OPENAI_KEY";
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env), SettingReading{});
    writeUserFile("openai.key", " sk-file\n");
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env), (SettingReading{"sk-file", SettingSource::keyFile}));
    ::setenv(env.c_str(), "sk-env", 1);
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env), (SettingReading{"sk-env", SettingSource::environment}));
    // Only a reader that names the variable consults it.
    EXPECT_EQ(readSettingWithSource(key, "openai.key").source, SettingSource::keyFile);
    ASSERT_TRUE(SecretStore::shared().write(key, "sk-saved").has_value());
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env), (SettingReading{"sk-saved", SettingSource::saved}));
    // Blanks are no value: the next source shows through.
    ASSERT_TRUE(SecretStore::shared().write(key, " \n").has_value());
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env).source, SettingSource::environment);
    writeUserFile("openai.key", "\n");
    ::unsetenv(env.c_str());
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env), SettingReading{});
    // A key file that is not text gives no value, but the reading names it.
    writeUserFile("openai.key", "sk-\xff\xfe");
    EXPECT_EQ(readSettingWithSource(key, "openai.key", env),
              (SettingReading{"", SettingSource::none, home() / ".zorvella" / "openai.key"}));
}

// A key file that is there but cannot be read is named with the system's reason, never taken
// for no file; reading it never waits (a FIFO without a writer).
TEST_F(ReadSetting, NamesAKeyFileThatIsThereButCannotBeRead)
{
    const std::string key = "zorvella.openAIKey";
    const fs::path folder = home() / ".zorvella";
    const fs::path file = folder / "openai.key";
    const struct {
        const char* name;
        std::function<void()> make;
        int error;  // 0: no file to tell
    } cases[] = {
        {"no file", [] {}, 0},
        {"a folder", [&] { fs::create_directories(file); }, EISDIR},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, EINVAL},
        {"a link loop", [&] { fs::create_symlink("openai.key", file); }, ELOOP},
        {"a link to nothing", [&] { fs::create_symlink("gone.key", file); }, ENOENT},
        {"no permission", [&] {
             dir.write("home/.zorvella/openai.key", "sk-file");
             fs::permissions(file, fs::perms::none);
         }, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(c.make());
        SettingReading expected;
        if (c.error != 0) {
            expected.unreadableFile = file;
            expected.unreadableError = c.error;
        }
        // Root reads a file of no permission unless its thread gives up the override first.
        const auto reading = withoutPermissionOverride([&] { return readSettingWithSource(key, "openai.key"); });
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(*reading, expected);
        // A value from another source is the reading; the file is not looked at then.
        ::setenv("ZORVELLA_OPENAI_KEY", "sk-env", 1);
        EXPECT_EQ(readSettingWithSource(key, "openai.key", "ZORVELLA_OPENAI_KEY"),
                  (SettingReading{"sk-env", SettingSource::environment}));
        ::unsetenv("ZORVELLA_OPENAI_KEY");
    }
    fs::remove_all(folder);
}

// Each service key is read from its own setting, variable (the OpenAI key's alone) and key
// file, and comes with its problem: why it reads as unset although its key file is there,
// named by the service.
TEST_F(ReadSetting, ReadsEachServiceKeyWithItsProblem)
{
    const struct {
        ServiceKey which;
        const char* setting;
        const char* file;
        const char* title;
        bool readsTheVariable;
    } cases[] = {
        {ServiceKey::openAI, "zorvella.openAIKey", "openai.key", "OpenAI", true},
        {ServiceKey::fish, "zorvella.fishKey", "fish.key", "Fish Audio", false},
        {ServiceKey::cartesia, "zorvella.cartesiaKey", "cartesia.key", "Cartesia", false},
        {ServiceKey::minimax, "zorvella.minimaxKey", "minimax.key", "MiniMax", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const fs::path file = home() / ".zorvella" / c.file;
        ::setenv("ZORVELLA_OPENAI_KEY", "sk-env", 1);
        ServiceKeyReading reading = readServiceKey(c.which);
        EXPECT_EQ(reading.value, c.readsTheVariable ? "sk-env" : "");
        EXPECT_EQ(reading.problem, std::nullopt);
        ::unsetenv("ZORVELLA_OPENAI_KEY");

        writeUserFile(c.file, " sk-file\n");
        reading = readServiceKey(c.which);
        EXPECT_EQ(static_cast<const SettingReading&>(reading), (SettingReading{"sk-file", SettingSource::keyFile}));
        EXPECT_EQ(reading.problem, std::nullopt);

        writeUserFile(c.file, "sk-\xff");
        reading = readServiceKey(c.which);
        EXPECT_EQ(reading.value, "");
        EXPECT_EQ(reading.problem, keyFileNotText(c.title, file));

        fs::remove(file);
        fs::create_directories(file);
        EXPECT_EQ(readServiceKey(c.which).problem, keyFileUnreadable(c.title, file, EISDIR));

        // A saved key is the reading, and the file is not looked at then.
        ASSERT_TRUE(SecretStore::shared().write(c.setting, "sk-saved"));
        reading = readServiceKey(c.which);
        EXPECT_EQ(reading.value, "sk-saved");
        EXPECT_EQ(reading.problem, std::nullopt);
        ASSERT_TRUE(SecretStore::shared().remove(c.setting));
        fs::remove_all(file);
    }
}

TEST_F(ReadSetting, KeepsServiceKeysOutOfThePlainSettingsFile)
{
    // A key in the plain settings file is not a source: keys live in the secret store.
    setSetting("zorvella.openAIKey", std::string("sk-plain"));
    EXPECT_EQ(readSetting("zorvella.openAIKey", "openai.key", "ZORVELLA_OPENAI_KEY"), "");
    ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", "sk-secret").has_value());
    EXPECT_EQ(readSetting("zorvella.openAIKey", "openai.key", "ZORVELLA_OPENAI_KEY"), "sk-secret");
    EXPECT_EQ(dir.read("config/settings.json").find("sk-secret"), std::string::npos);
    EXPECT_TRUE(isServiceKey("zorvella.elevenLabsKey"));
    EXPECT_FALSE(isServiceKey("zorvella.ttsProvider"));
}

TEST_F(ReadSetting, ReadsSourcesAnewOnEveryCall)
{
    EXPECT_EQ(readSetting("zorvella.ttsProvider", "tts_provider"), "");  // no "~/.zorvella" at all
    writeUserFile("tts_provider", "minimax");
    EXPECT_EQ(readSetting("zorvella.ttsProvider", "tts_provider"), "minimax");
    writeUserFile("tts_provider", "cartesia");
    EXPECT_EQ(readSetting("zorvella.ttsProvider", "tts_provider"), "cartesia");
    setSetting("zorvella.ttsProvider", std::string("fish"));
    EXPECT_EQ(readSetting("zorvella.ttsProvider", "tts_provider"), "fish");
}

TEST(DubError, CarriesDomainCodeAndMessage)
{
    const Error e = dubError("配音转码失败");
    EXPECT_EQ(e, (Error{"Zorvella.Dubbing", 60, "配音转码失败"}));
}

TEST(FileNamePart, AcceptsOnlyLettersDigitsDashAndUnderscore)
{
    for (const char* good : {"en", "zh-Hans", "pt_BR", "v2", "narration"}) EXPECT_TRUE(isSafeFileNamePart(good)) << good;
    for (const char* bad : {"", "../en", "en/x", "en.", "a b", "x\n", "é", "en\\x"})
        EXPECT_FALSE(isSafeFileNamePart(bad)) << bad;
    auto refused = checkFileNamePart("../../etc", "语言代码");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().domain, "Zorvella.Dubbing");
    EXPECT_TRUE(refused.error().description.starts_with("语言代码"));
}

TEST(LanguageCode, IsAFileNamePartOfBoundedLength)
{
    struct Case {
        std::string code;
        bool taken;
    };
    const Case cases[] = {
        {"ja", true},
        {"zh-Hans-CN", true},
        {std::string(kMaxLanguageCodeLength, 'a'), true},
        {std::string(kMaxLanguageCodeLength + 1, 'a'), false},
        {std::string(300, 'a'), false},
        {"", false},
        {"../ja", false},
    };
    for (const Case& c : cases) {
        const Status status = checkLanguageCode(c.code);
        EXPECT_EQ(status.has_value(), c.taken) << c.code.size() << " " << c.code;
        if (!status) {
            EXPECT_TRUE(status.error().description.starts_with("语言代码")) << status.error().description;
        }
    }
}

}  // namespace
}  // namespace zv
