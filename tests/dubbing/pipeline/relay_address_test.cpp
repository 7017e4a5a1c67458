// The relay address's user name and password are a secret: kept in the secret store, never in the
// settings file, shown masked, kept when the masked form is saved again, moved out of a settings
// file written the old way, and refused with the reason when the secret store cannot take them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/file_io.h"
#include "dubbing/pipeline/pipeline_fixture.h"
#include "dubbing/pipeline/relay_address.h"
#include "l10n/l10n.h"
#include "support/private_stores.h"
#include "support/small_disk.h"

namespace zv::DubPipeline {
namespace {

namespace fs = std::filesystem;

const std::string kMask(kMaskedPassword);

mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Every file under `folder` that holds `secret`, with its permission bits.
std::vector<std::pair<fs::path, mode_t>> filesHolding(const fs::path& folder, const std::string& secret)
{
    std::vector<std::pair<fs::path, mode_t>> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (readFileBytes(entry.path()).value_or("").find(secret) != std::string::npos)
            found.emplace_back(entry.path(), modeOf(entry.path()));
    }
    return found;
}

class RelayAddressTest : public testing::PipelineTest {
protected:
    fs::path settingsFile() const { return SettingsStore::shared().file(); }
    std::string settingsText() const { return readFileBytes(settingsFile()).value_or(""); }

    // A settings file as an earlier version wrote it, readable by everyone, with copies beside
    // it that hold the same, then the store reopened over it.
    void writeOldSettings(const std::string& address) const
    {
        const std::string text =
            "{\n  \"zorvella.backendURL\" : \"" + address + "\",\n  \"zorvella.language\" : \"ja\"\n}\n";
        fs::create_directories(settingsFile().parent_path());
        for (const char* name : {"settings.json", "settings.json.unreadable-2024-05-01T10:00:00Z", ".settings.json.tmp-Ab12Cd"}) {
            ASSERT_TRUE(writeFileAtomically(settingsFile().parent_path() / name, text, 0644, true));
        }
        SettingsStore::useSharedFile(settingsFile());
    }

    L10n& in(AppLanguage language)
    {
        EXPECT_TRUE(l10n.setLanguage(language).has_value());
        return l10n;
    }

    SettingsStore l10nSettings{dir.path() / "l10n.json"};
    L10n l10n{l10nSettings, [] { return std::vector<std::string>{"en"}; }};
};

// What each typed address leaves in the settings and the secret store, what the field shows and
// where the requests go.
TEST_F(RelayAddressTest, AnAddressIsStoredWithoutItsUserNameAndPassword)
{
    const struct {
        const char* typed;
        const char* setting;
        std::string shown;
        const char* full;
        const char* secret;  // the password or user name that must stay out of the settings file
    } cases[] = {
        {" https://alice:s3cret-Pw@relay.example.com:8443/v1 \n", "https://relay.example.com:8443/v1",
         "https://alice:" + kMask + "@relay.example.com:8443/v1", "https://alice:s3cret-Pw@relay.example.com:8443/v1",
         "s3cret-Pw"},
        {"https://carol:p%40ss%3Aw0rd@relay.example.com", "https://relay.example.com",
         "https://carol:" + kMask + "@relay.example.com", "https://carol:p%40ss%3Aw0rd@relay.example.com", "p%40ss"},
        {"http://bob-the-user@127.0.0.1:9000", "http://127.0.0.1:9000", "http://bob-the-user@127.0.0.1:9000",
         "http://bob-the-user@127.0.0.1:9000", "bob-the-user"},
        {"https://relay.example.com/base", "https://relay.example.com/base", "https://relay.example.com/base",
         "https://relay.example.com/base", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(saveRelayAddress(c.typed));
        EXPECT_EQ(SettingsStore::shared().stringValue(kRelaySetting), c.setting);
        const RelayAddress read = readRelayAddress();
        EXPECT_EQ(read.address, c.setting);
        EXPECT_EQ(read.shown(), c.shown);
        EXPECT_EQ(read.full(), c.full);
        EXPECT_EQ(relayBaseURL(), c.full);
        EXPECT_FALSE(read.problem.has_value());
        if (c.secret) {
            EXPECT_EQ(SecretStore::shared().read(kRelaySecret), c.full);
            EXPECT_EQ(settingsText().find(c.secret), std::string::npos) << settingsText();
            EXPECT_EQ(modeOf(SecretStore::shared().file()), 0600);
        } else {
            EXPECT_EQ(SecretStore::shared().read(kRelaySecret), std::nullopt);
        }
    }
    ASSERT_TRUE(saveRelayAddress(""));
    EXPECT_EQ(SettingsStore::shared().stringValue(kRelaySetting), std::nullopt);
    EXPECT_EQ(relayBaseURL(), "");
}

// The masked form keeps the stored password for the address it was typed for, its path edited
// too; an address typed without its user part has none any more; a password is never sent to an
// address the settings were changed to by other means.
TEST_F(RelayAddressTest, TheMaskedPasswordStandsForTheStoredOne)
{
    ASSERT_TRUE(saveRelayAddress("https://alice:s3cret-Pw@relay.example.com/v1"));
    const RelayAddress stored = readRelayAddress();
    ASSERT_TRUE(saveRelayAddress(unmaskedRelayAddress(stored.shown(), stored)));
    EXPECT_EQ(relayBaseURL(), "https://alice:s3cret-Pw@relay.example.com/v1");

    const std::string moved = "https://alice:" + kMask + "@Relay.Example.com:443/v2";
    EXPECT_EQ(unmaskedRelayAddress(" " + moved + "\n", readRelayAddress()), "https://alice:s3cret-Pw@Relay.Example.com:443/v2");
    ASSERT_TRUE(saveRelayAddress(unmaskedRelayAddress(moved, readRelayAddress())));
    EXPECT_EQ(relayBaseURL(), "https://alice:s3cret-Pw@Relay.Example.com:443/v2");
    EXPECT_EQ(readRelayAddress().shown(), moved);

    // Changed behind the program's back: the address alone.
    setSetting(kRelaySetting, std::string("https://elsewhere.example.com"));
    EXPECT_EQ(relayBaseURL(), "https://elsewhere.example.com");
    setSetting(kRelaySetting, std::string("https://Relay.Example.com:443/v2"));
    EXPECT_EQ(relayBaseURL(), "https://alice:s3cret-Pw@Relay.Example.com:443/v2");

    ASSERT_TRUE(saveRelayAddress("https://Relay.Example.com:443/v2"));
    EXPECT_EQ(relayBaseURL(), "https://Relay.Example.com:443/v2");
    EXPECT_EQ(SecretStore::shared().read(kRelaySecret), std::nullopt);
}

class RelayMaskTest : public RelayAddressTest {
protected:
    void SetUp() override
    {
        RelayAddressTest::SetUp();
        ASSERT_TRUE(saveRelayAddress(full));
        settingsBefore = settingsText();
    }
    void expectUnchanged() const
    {
        EXPECT_EQ(relayBaseURL(), full);
        EXPECT_EQ(SecretStore::shared().read(kRelaySecret), full);
        EXPECT_EQ(settingsText(), settingsBefore);
    }

    const std::string full = "https://alice:s3cret-Pw@relay.example.com/v1";
    std::string settingsBefore;
};

// The masked form saved for another scheme, host or port: refused in the interface language,
// and nothing stored changes. Typed again, the password is saved for the new address.
TEST_F(RelayMaskTest, TheStoredPasswordGoesOnlyToItsOwnOrigin)
{
    const char* elsewhere[] = {
        "https://alice:MASK@relay.exampel.com/v1",       // a typo in the host
        "https://alice:MASK@relay.example.com:8443/v1",  // another port
        "https://alice:MASK@relay.example.com.evil.example/v1",
        "http://alice:MASK@127.0.0.1/v1",                // another scheme and host
    };
    for (std::string typed : elsewhere) {
        typed.replace(typed.find("MASK"), 4, kMask);
        SCOPED_TRACE(typed);
        EXPECT_EQ(unmaskedRelayAddress(typed, readRelayAddress()), typed);
        const auto refused = saveRelayAddress(unmaskedRelayAddress(typed, readRelayAddress()));
        ASSERT_FALSE(refused);
        EXPECT_EQ(in(AppLanguage::en).describe(refused.error()),
                  "No stored password goes with this relay address, so it was not saved: type the password again "
                  "for the new address");
        expectUnchanged();
    }

    const struct {
        AppLanguage language;
        const char* text;
    } told[] = {
        {AppLanguage::zh, "没有与此中转地址对应的已存密码,因此未保存该地址:请为新地址重新输入密码"},
        {AppLanguage::ja, "この中継アドレスに対応する保存済みのパスワードがないため、アドレスは保存されませんでした：新しいアドレス用にパスワードをもう一度入力してください"},
        {AppLanguage::es, "Ninguna contraseña guardada corresponde a esta dirección de relé, así que no se guardó: vuelve a "
                          "escribir la contraseña para la nueva dirección"},
        {AppLanguage::pt, "Nenhuma senha salva corresponde a este endereço de retransmissão, então ele não foi salvo: "
                          "digite a senha novamente para o novo endereço"},
        {AppLanguage::ko, "이 중계 주소에 맞는 저장된 비밀번호가 없어 주소를 저장하지 않았습니다: 새 주소에 맞게 비밀번호를 다시 입력하세요"},
    };
    const auto refused = saveRelayAddress("https://alice:" + kMask + "@relay.example.com:8443/v1");
    ASSERT_FALSE(refused);
    for (const auto& t : told) EXPECT_EQ(in(t.language).describe(refused.error()), t.text);

    // The password typed again for the new port is saved with it.
    ASSERT_TRUE(saveRelayAddress("https://alice:s3cret-Pw@relay.example.com:8443/v1"));
    EXPECT_EQ(relayBaseURL(), "https://alice:s3cret-Pw@relay.example.com:8443/v1");
}

// The mask is no password: typed as it is or percent-encoded, or left in the field after the
// password behind it went from the secret store (another process, a keyring that stopped
// answering), it is refused with the same words, never stored nor sent.
TEST_F(RelayMaskTest, TheMaskIsNeverStoredOrSentAsThePassword)
{
    const std::string encoded = "%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2";
    for (const std::string& typed : {"https://alice:" + kMask + "@relay.example.com/v1",
                                     "https://alice:" + encoded + "@relay.example.com/v1"}) {
        SCOPED_TRACE(typed);
        const auto refused = saveRelayAddress(typed);
        ASSERT_FALSE(refused);
        EXPECT_EQ(in(AppLanguage::en).describe(refused.error()),
                  "No stored password goes with this relay address, so it was not saved: type the password again "
                  "for the new address");
        expectUnchanged();
    }

    ASSERT_TRUE(SecretStore::shared().remove(kRelaySecret));
    const RelayAddress bare = readRelayAddress();
    EXPECT_EQ(bare.full(), "https://relay.example.com/v1");
    const std::string shownBefore = "https://alice:" + kMask + "@relay.example.com/v1";
    EXPECT_FALSE(saveRelayAddress(unmaskedRelayAddress(shownBefore, bare)));
    EXPECT_EQ(SecretStore::shared().read(kRelaySecret), std::nullopt);
    EXPECT_EQ(relayBaseURL(), "https://relay.example.com/v1");
    for (const auto& [file, mode] : filesHolding(dir.path(), kMask)) ADD_FAILURE() << file << " holds the mask";
}

// A save whose settings file cannot be written is told, and changes nothing: neither the address
// in effect with its password, nor what the file holds once it can be written again.
TEST_F(RelayAddressTest, ASaveThatFailsLeavesTheAddressAsItWas)
{
    const std::string full = "https://alice:s3cret-Pw@relay.example.com/v1";
    ASSERT_TRUE(saveRelayAddress(full));
    // As the program runs: changes reach the file later, or at a flush.
    SettingsStore::shared().setCoalescing(std::chrono::hours(1));
    // A folder where the file should be: every replacement of the file fails.
    fs::remove(settingsFile());
    fs::create_directory(settingsFile());

    for (const char* typed : {"https://bob:n3w-Pw@relay2.example.com/v2", "https://relay2.example.com/v2", ""}) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(saveRelayAddress(typed));
        EXPECT_EQ(SettingsStore::shared().stringValue(kRelaySetting), "https://relay.example.com/v1");
        EXPECT_EQ(relayBaseURL(), full);
        EXPECT_EQ(SecretStore::shared().read(kRelaySecret), full);
    }

    fs::remove(settingsFile());
    ASSERT_TRUE(SettingsStore::shared().flush());
    EXPECT_NE(settingsText().find("\"https://relay.example.com/v1\""), std::string::npos) << settingsText();
    EXPECT_EQ(settingsText().find("relay2"), std::string::npos) << settingsText();
}

// A settings file written the old way: the first read moves the password to the secret store,
// the settings file and its copies no longer let anyone else read it, and nothing is lost.
TEST_F(RelayAddressTest, AnOldSettingsFileIsMendedOnTheFirstRead)
{
    const std::string full = "https://alice:s3cret-Pw@relay.example.com/v1";
    writeOldSettings(full);
    ASSERT_EQ(SettingsStore::shared().stringValue(kRelaySetting), full);

    EXPECT_EQ(relayBaseURL(), full);
    EXPECT_EQ(SettingsStore::shared().stringValue(kRelaySetting), "https://relay.example.com/v1");
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.language"), "ja");
    EXPECT_EQ(SecretStore::shared().read(kRelaySecret), full);
    EXPECT_EQ(settingsText().find("s3cret-Pw"), std::string::npos) << settingsText();
    EXPECT_NE(settingsText().find("https://relay.example.com/v1"), std::string::npos) << settingsText();
    for (const auto& [file, mode] : filesHolding(dir.path(), "s3cret-Pw")) EXPECT_EQ(mode & 077, 0) << file;
    // The copies are kept, for the user to look at.
    EXPECT_TRUE(fs::exists(settingsFile().parent_path() / "settings.json.unreadable-2024-05-01T10:00:00Z"));

    // Reopened, as by the next run: the same relay, nothing more to mend.
    SettingsStore::useSharedFile(settingsFile());
    const RelayAddress again = readRelayAddress();
    EXPECT_EQ(again.full(), full);
    EXPECT_FALSE(again.problem.has_value());
}

// A settings file that is a link into a dotfiles folder, written the old way: mended where the
// link points, the link kept, and nothing there that others can read holds the password. Where
// that folder cannot take the new file, the file the link names becomes private, and the reading
// says why.
TEST_F(RelayAddressTest, ALinkedSettingsFileIsMendedWhereItPoints)
{
    const std::string full = "https://alice:s3cret-Pw@relay.example.com/v1";
    const std::string text = "{\n  \"zorvella.backendURL\" : \"" + full + "\",\n  \"zorvella.language\" : \"ja\"\n}\n";
    const auto linkInto = [&](const fs::path& dotfiles) {
        fs::create_directories(dotfiles);
        for (const char* name : {"zorvella.json", "zorvella.json~"})
            EXPECT_TRUE(writeFileAtomically(dotfiles / name, text, 0644, true));
        fs::create_directories(settingsFile().parent_path());
        fs::remove(settingsFile());
        fs::create_symlink(dotfiles / "zorvella.json", settingsFile());
        SettingsStore::useSharedFile(settingsFile());
        ASSERT_EQ(SettingsStore::shared().stringValue(kRelaySetting), full);
    };

    const fs::path dotfiles = dir.path() / "dotfiles";
    linkInto(dotfiles);
    EXPECT_EQ(relayBaseURL(), full);
    EXPECT_FALSE(readRelayAddress().problem.has_value());
    ASSERT_TRUE(fs::is_symlink(settingsFile()));
    EXPECT_EQ(fs::read_symlink(settingsFile()), dotfiles / "zorvella.json");
    const std::string mended = readFileBytes(dotfiles / "zorvella.json").value_or("");
    EXPECT_EQ(mended.find("s3cret-Pw"), std::string::npos) << mended;
    EXPECT_NE(mended.find("\"https://relay.example.com/v1\""), std::string::npos) << mended;
    EXPECT_NE(mended.find("\"ja\""), std::string::npos) << mended;
    for (const auto& [file, mode] : filesHolding(dir.path(), "s3cret-Pw")) EXPECT_EQ(mode & 077, 0) << file;
    // Later settings go through the link too.
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.language", std::string("ko")));
    EXPECT_TRUE(fs::is_symlink(settingsFile()));
    EXPECT_NE(readFileBytes(dotfiles / "zorvella.json").value_or("").find("\"ko\""), std::string::npos);

    testing::SmallDisk disk(4, 64);
    if (!disk.ok()) GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(SecretStore::shared().remove(kRelaySecret));
    linkInto(disk / "dotfiles");
    ASSERT_TRUE(disk.fillInodes());
    const RelayAddress kept = readRelayAddress();
    EXPECT_EQ(kept.full(), full);
    ASSERT_TRUE(kept.problem.has_value());
    EXPECT_EQ(in(AppLanguage::en).describe(*kept.problem).rfind(
                  "The settings file cannot be rewritten without the relay address's user name and password: they "
                  "stay in it, which only you can read now: ",
                  0),
              0u)
        << in(AppLanguage::en).describe(*kept.problem);
    EXPECT_TRUE(fs::is_symlink(settingsFile()));
    EXPECT_EQ(modeOf(disk / "dotfiles" / "zorvella.json"), 0600);
    for (const auto& [file, mode] : filesHolding(disk.path(), "s3cret-Pw")) EXPECT_EQ(mode & 077, 0) << file;
    disk.unfill();
}

// A secret store that cannot take the password: a typed address is refused with the reason, in
// the interface language, and nothing is stored; an old settings file keeps its working relay, but
// no one else can read it any more, and the reading says why.
TEST_F(RelayAddressTest, ASecretStoreThatCannotTakeThePasswordIsTold)
{
    const fs::path blocker = testing::useASecretStoreThatCannotBeWritten(dir.path());

    ASSERT_TRUE(saveRelayAddress("https://relay.example.com"));
    const auto refused = saveRelayAddress("https://alice:s3cret-Pw@relay2.example.com");
    ASSERT_FALSE(refused);
    EXPECT_EQ(SettingsStore::shared().stringValue(kRelaySetting), "https://relay.example.com");
    EXPECT_TRUE(filesHolding(dir.path(), "s3cret-Pw").empty());
    const struct {
        AppLanguage language;
        const char* lead;
    } told[] = {
        {AppLanguage::en, "The secret store cannot take the relay address's user name and password, so the address "
                          "was not saved: "},
        {AppLanguage::zh, "密钥存储无法保存中转地址的用户名和密码,因此未保存该地址:"},
        {AppLanguage::ja, "シークレットストアに中継アドレスのユーザー名とパスワードを保存できないため、アドレスは保存されませんでした："},
        {AppLanguage::es, "El almacén de secretos no puede guardar el usuario y la contraseña de la dirección de relé, "
                          "así que la dirección no se guardó: "},
        {AppLanguage::pt, "O cofre de segredos não pode guardar o usuário e a senha do endereço de retransmissão, "
                          "então o endereço não foi salvo: "},
        {AppLanguage::ko, "비밀 저장소에 중계 주소의 사용자 이름과 비밀번호를 저장할 수 없어 주소를 저장하지 않았습니다: "},
    };
    for (const auto& t : told) {
        const std::string text = in(t.language).describe(refused.error());
        EXPECT_EQ(text.rfind(t.lead, 0), 0u) << text;
        EXPECT_NE(text.find(blocker.string()), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cret-Pw"), std::string::npos) << text;
    }

    const std::string full = "https://alice:s3cret-Pw@relay.example.com/v1";
    writeOldSettings(full);
    const RelayAddress kept = readRelayAddress();
    EXPECT_EQ(kept.full(), full);
    EXPECT_EQ(kept.shown(), "https://alice:" + kMask + "@relay.example.com/v1");
    ASSERT_TRUE(kept.problem.has_value());
    EXPECT_EQ(in(AppLanguage::en).describe(*kept.problem).rfind(
                  "The secret store cannot take the relay address's user name and password: they stay in the "
                  "settings file, which only you can read now: ",
                  0),
              0u);
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.language"), "ja");
    EXPECT_NE(settingsText().find(full), std::string::npos) << "the relay is kept";
    for (const auto& [file, mode] : filesHolding(dir.path(), "s3cret-Pw")) EXPECT_EQ(mode & 077, 0) << file;
}

}  // namespace
}  // namespace zv::DubPipeline
