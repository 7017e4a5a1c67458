// The rules of the languages tab, the dubbing-engine rows and the camera track panel, as tables.

#include <cstdlib>

#include <gtest/gtest.h>

#include <QString>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_settings.h"
#include "l10n/l10n.h"
#include "support/private_stores.h"
#include "support/temp_dir.h"
#include "ui/inspector/dub_engine_rules.h"
#include "ui/inspector/languages_rules.h"
#include "ui/inspector/track_panel_rules.h"

namespace zv {
namespace {

using testing::TempDir;
using Phase = AppState::Phase;

class RulesTest : public ::testing::Test {
protected:
    TempDir dir;
    SettingsStore settings{dir.path() / "settings.json"};
    L10n loc{settings, [] { return std::vector<std::string>{"en"}; }};
};

TEST_F(RulesTest, GenerateButtonTable)
{
    struct Row {
        bool project;
        Phase phase;
        std::string status;
        bool current;
        GenerateButtonState expected;
    };
    const std::vector<Row> rows = {
        {false, Phase::idle, "idle", false, {true, "Generate Language", false}},
        {false, Phase::idle, "idle", true, {true, "Generate Language", false}},  // no project: never "Regenerate"
        {true, Phase::recorded, "idle", false, {true, "Generate Language", true}},
        {true, Phase::recorded, "idle", true, {true, "Regenerate Language", true}},
        {true, Phase::rendering, "idle", true, {true, "Regenerate Language", false}},
        {true, Phase::done, "failed", false, {true, "Generate Language", true}},
        {true, Phase::recorded, "working", false, {false, "Generate Language", true}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(generateButtonState(row.project, row.phase, row.status, row.current, loc), row.expected)
            << row.project << " " << static_cast<int>(row.phase) << " " << row.status << " " << row.current;
    EXPECT_EQ(dubProgressText("", loc), "Dubbing…");
    EXPECT_EQ(dubProgressText("tts 2/5", loc), "tts 2/5");
}

TEST_F(RulesTest, PreviewAndTargetOptions)
{
    using Options = std::vector<LanguageOption>;
    EXPECT_EQ(previewAudioOptions("es", false, loc), (Options{{"Original", "original"}, {"Español", "es"}}));
    EXPECT_EQ(previewAudioOptions("es", true, loc),
              (Options{{"Original", "original"}, {"Español", "es"}, {"Narration", "narration"}}));
    // A code outside the table is shown in upper case and chosen in no menu option.
    const Options unknown = previewAudioOptions("xx", false, loc);
    EXPECT_EQ(unknown[1], (LanguageOption{"XX", "xx"}));
    EXPECT_EQ(chosenOption(targetLanguageOptions(), "xx"), std::nullopt);
    // A dub language other than the target: no preview segment chosen.
    EXPECT_EQ(chosenOption(previewAudioOptions("es", true, loc), "ja"), std::nullopt);
    EXPECT_EQ(chosenOption(previewAudioOptions("es", true, loc), "narration"), 2u);

    const Options targets = targetLanguageOptions();
    ASSERT_EQ(targets.size(), 12u);
    EXPECT_EQ(targets.front(), (LanguageOption{"English", "en"}));
    EXPECT_EQ(targets[3], (LanguageOption{"한국어", "ko"}));
    EXPECT_EQ(targets.back(), (LanguageOption{"العربية", "ar"}));
    // Names are each language's own, whatever the interface language.
    ASSERT_TRUE(loc.setLanguage(AppLanguage::ja).has_value());
    EXPECT_EQ(targetLanguageOptions()[4].label, "Español");
    EXPECT_EQ(previewAudioOptions("fr", true, loc)[1].label, "Français");
    EXPECT_NE(previewAudioOptions("fr", true, loc)[0].label, "Original");
}

TEST_F(RulesTest, ReviewEnabling)
{
    EXPECT_TRUE(reviewButtonEnabled("es", true));
    EXPECT_FALSE(reviewButtonEnabled("es", false));
    EXPECT_FALSE(reviewButtonEnabled("original", true));
    EXPECT_FALSE(reviewButtonEnabled("narration", true));
}

TEST_F(RulesTest, StaleWarningInEveryLanguage)
{
    EXPECT_EQ(staleLinesText(0, loc), std::nullopt);
    std::set<std::string> seen;
    for (const AppLanguage language :
         {AppLanguage::en, AppLanguage::zh, AppLanguage::ja, AppLanguage::es, AppLanguage::pt, AppLanguage::ko}) {
        ASSERT_TRUE(loc.setLanguage(language).has_value());
        const std::string format = loc.tr("%d lines need voice regeneration");
        for (const std::int64_t count : {1, 3}) {
            std::string expected = format;
            expected.replace(expected.find("%d"), 2, std::to_string(count));
            EXPECT_EQ(staleLinesText(static_cast<std::size_t>(count), loc), expected);
            seen.insert(expected);
        }
    }
    EXPECT_EQ(seen.size(), 12u);  // each language its own text, no singular form
    ASSERT_TRUE(loc.setLanguage(AppLanguage::en).has_value());
    EXPECT_EQ(staleLinesText(1, loc), "1 lines need voice regeneration");
}

TEST_F(RulesTest, SaveEnablingAndTrimming)
{
    struct Row {
        std::string input;
        bool enabled;
        std::string stored;
    };
    const std::vector<Row> rows = {
        {"", false, ""},
        {"  ", false, ""},
        {"\n\n", false, ""},  // mended: line breaks alone would store an empty key
        {" \t\r\n", false, ""},
        {" sk-x \n", true, "sk-x"},
        {"sk-abc", true, "sk-abc"},
        {std::string("a\0b", 3), false, std::string("a\0b", 3)},
        {"sk-\x7f", false, "sk-\x7f"},
        {"sk-\xc2\x85x", false, "sk-\xc2\x85x"},  // a C1 control inside
        {"sk-é", true, "sk-é"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(openAIKeySaveEnabled(row.input), row.enabled) << row.input;
        if (row.enabled) {
            EXPECT_EQ(trimmedOpenAIKey(row.input), row.stored);
        }
    }
}

// Where the status finds the key: the secret store, the environment, the key file, nowhere.
TEST_F(RulesTest, EngineStatusFollowsTheSettingReader)
{
    SettingsStore::useSharedFile(dir.path() / "shared" / "settings.json");
    SecretStore::Options secrets;
    secrets.file = dir.path() / "shared" / "secrets.json";
    secrets.useKeyring = false;
    SecretStore::useShared(secrets);
    DubbingEngine::overrideHomeFolder(dir.path() / "home");
    ::unsetenv("ZORVELLA_OPENAI_KEY");
    auto status = [&] {
        return dubEngineStatusText(
            !DubbingEngine::readSetting("zorvella.openAIKey", "openai.key", "ZORVELLA_OPENAI_KEY").empty(), loc);
    };
    EXPECT_EQ(status(), "Basic sync (v4)");
    // Only "openai.key" in the per-user folder.
    std::filesystem::create_directories(dir.path() / "home" / ".zorvella");
    ASSERT_TRUE(writeFileAtomically(dir.path() / "home" / ".zorvella" / "openai.key", "sk-file\n").has_value());
    EXPECT_EQ(status(), "Precise sync (v5)");
    std::filesystem::remove(dir.path() / "home" / ".zorvella" / "openai.key");
    // Only the environment.
    ::setenv("ZORVELLA_OPENAI_KEY", "sk-env", 1);
    EXPECT_EQ(status(), "Precise sync (v5)");
    ::unsetenv("ZORVELLA_OPENAI_KEY");
    EXPECT_EQ(status(), "Basic sync (v4)");
    // A key in the plain settings file counts for nothing: keys live in the secret store.
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.openAIKey", std::string("sk-plain")).has_value());
    EXPECT_EQ(status(), "Basic sync (v4)");
    ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", "sk-secret").has_value());
    EXPECT_EQ(status(), "Precise sync (v5)");
    DubbingEngine::overrideHomeFolder(std::nullopt);
}

// The badge and the line under it name the road the next dub takes, by the rule the dub
// follows: an OpenAI key does not make it the precise one while "legacy" is asked for; a relay
// address makes it the precise one without the key, and the line says the relay carries it.
TEST_F(RulesTest, EngineBadgeAndRouteNameTheRoadTheNextDubTakes)
{
    struct Row {
        std::optional<std::string> pipeline;
        bool openAI;
        bool elevenLabs;
        const char* badge;
        const char* route;
        std::optional<std::string> missing;
        const char* relay = "";
        bool providerKey = true;
        std::string provider = "";
        bool forceRelay = false;
    };
    const char* relay = "https://relay.example.com";
    const char* relayedFish = "Next dub: Precise sync (v5) through the relay, spoken by Fish Audio";
    const char* basic = "Next dub: Basic sync (v4), spoken by ElevenLabs";
    const Row rows[] = {
        {std::nullopt, true, false, "Precise sync (v5)", "Next dub: Precise sync (v5), spoken by Fish Audio",
         std::nullopt},
        {"Legacy", true, false, "Precise sync (v5)", "Next dub: Precise sync (v5), spoken by Fish Audio", std::nullopt},
        {"legacy", true, true, "Basic sync (v4)", basic, std::nullopt},
        {"legacy", true, false, "Basic sync (v4)", basic, "Still missing: the ElevenLabs key"},
        {std::nullopt, false, true, "Basic sync (v4)", basic, std::nullopt},
        {std::nullopt, false, false, "Basic sync (v4)", basic,
         "Still missing: an OpenAI key or a relay address (or an ElevenLabs key)"},
        // A relay address alone, or beside an ElevenLabs key: the precise road, through the relay
        // (its speech too when the provider has no key), nothing missing.
        {std::nullopt, false, false, "Precise sync (v5)", relayedFish, std::nullopt, relay, false},
        {std::nullopt, false, true, "Precise sync (v5)", relayedFish, std::nullopt, relay},
        {std::nullopt, true, false, "Precise sync (v5)", relayedFish, std::nullopt, relay, false},
        // With both keys the requests go to the services themselves, unless the relay is forced.
        {std::nullopt, true, false, "Precise sync (v5)", "Next dub: Precise sync (v5), spoken by Fish Audio",
         std::nullopt, relay},
        {std::nullopt, true, false, "Precise sync (v5)", relayedFish, std::nullopt, relay, true, "", true},
        // The relay does not speak for Cartesia: its key is still missing.
        {std::nullopt, false, false, "Precise sync (v5)",
         "Next dub: Precise sync (v5) through the relay, spoken by Cartesia", "Still missing: the Cartesia key", relay,
         false, "cartesia"},
        {"legacy", false, true, "Basic sync (v4)", basic, std::nullopt, relay},
        {"legacy", false, false, "Basic sync (v4)", basic, "Still missing: the ElevenLabs key", relay},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pipeline.value_or("<absent>") + (row.openAI ? " openai" : "") + (row.elevenLabs ? " xi" : "") +
                     " relay:" + row.relay + (row.providerKey ? " speech key " : " ") + row.provider +
                     (row.forceRelay ? " forced" : ""));
        DubEngineReading reading;
        reading.dubPipeline = row.pipeline;
        if (row.openAI) reading.openAI = {"sk-test", DubbingEngine::SettingSource::saved};
        reading.provider = row.provider;
        if (row.providerKey) reading.providerKey = {"speech-key", DubbingEngine::SettingSource::saved};
        if (row.elevenLabs) reading.elevenLabs = {"xi-key", DubbingEngine::SettingSource::saved};
        reading.relay = row.relay;
        reading.forceRelay = row.forceRelay;
        const DubRouteStatus route = dubRouteStatus(reading, loc);
        EXPECT_EQ(dubEngineStatusText(route.precise, loc), row.badge);
        EXPECT_EQ(route.route, row.route);
        EXPECT_EQ(route.missing, row.missing);
    }
}

// In every interface language the badge and the route line under it call each engine by one
// name (the badge's, written with a capital or not where the line goes on around it).
TEST_F(RulesTest, TheBadgeAndTheRouteLineNameTheEngineAlike)
{
    struct Reading {
        const char* name;
        bool openAI;
        const char* relay;
        bool elevenLabs;
    };
    const Reading readings[] = {{"the key", true, "", false},
                                {"the relay", false, "https://relay.example.com", false},
                                {"the fixed voice", false, "", true}};
    for (const char* language : {"en", "zh", "ja", "ko", "es", "pt"}) {
        L10n interface{settings, [language] { return std::vector<std::string>{language}; }};
        for (const Reading& r : readings) {
            SCOPED_TRACE(std::string(language) + ", " + r.name);
            DubEngineReading reading;
            if (r.openAI) reading.openAI = {"sk-test", DubbingEngine::SettingSource::saved};
            reading.providerKey = {"speech-key", DubbingEngine::SettingSource::saved};
            if (r.elevenLabs) reading.elevenLabs = {"xi-key", DubbingEngine::SettingSource::saved};
            reading.relay = r.relay;
            const DubRouteStatus route = dubRouteStatus(reading, interface);
            const QString badge = QString::fromStdString(dubEngineStatusText(route.precise, interface));
            EXPECT_TRUE(QString::fromStdString(route.route).contains(badge, Qt::CaseInsensitive))
                << route.route << " does not name " << badge.toStdString();
        }
    }
}

// A relay address saved (as the field stores it) and no key at all: the line read from the
// settings says the precise road through the relay, in the interface language, with nothing
// missing; the forced relay is read too.
TEST_F(RulesTest, TheRouteLineReadsTheSavedRelay)
{
    const testing::PrivateStoresScope stores(dir.path() / "shared");
    ::unsetenv("ZORVELLA_OPENAI_KEY");
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.backendURL", std::string(" https://relay.example.com\n")));
    L10n chinese{settings, [] { return std::vector<std::string>{"zh"}; }};
    const DubEngineReading reading = readDubEngineSettings();
    EXPECT_EQ(reading.relay, "https://relay.example.com");
    EXPECT_FALSE(reading.forceRelay);
    for (const auto& [interface, route] :
         {std::pair<const L10n*, std::string>{&loc, "Next dub: Precise sync (v5) through the relay, spoken by Fish Audio"},
          {&chinese, "下次配音:精准同步(v5),经中转地址,由 Fish Audio 发音"}}) {
        const DubRouteStatus status = dubRouteStatus(reading, *interface);
        EXPECT_TRUE(status.precise);
        EXPECT_EQ(status.route, route);
        EXPECT_EQ(status.missing, std::nullopt);
    }
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.forceBackend", true));
    EXPECT_TRUE(readDubEngineSettings().forceRelay);
}

TEST(CameraTrackRulesTest, RowsByShapeCircleCutoutAndStyle)
{
    struct Row {
        std::string shape;
        bool circle;
        bool removeBg;
        std::string style;
        CameraTrackRows expected;  // circle switch, corner, cut-out hint, border width
    };
    const std::vector<Row> rows = {
        {"square", true, false, "none", {true, false, false, false}},
        {"square", false, false, "none", {true, true, false, false}},
        {"horizontal", true, false, "white", {false, true, false, true}},
        {"vertical", false, true, "none", {false, true, false, false}},  // no hint without a border
        {"square", true, true, "gradient", {true, false, true, true}},
        {"square", true, true, "neon", {true, false, true, true}},  // unknown style: still a width
        {"round", true, false, "blue", {false, true, false, true}},  // unknown shape: not square
    };
    for (const auto& row : rows) {
        RenderParams p;
        p.camShape = row.shape;
        p.camCircle = row.circle;
        p.camRemoveBg = row.removeBg;
        p.camBorderStyle = row.style;
        EXPECT_EQ(cameraTrackRows(p), row.expected) << row.shape << row.circle << row.removeBg << row.style;
    }
    EXPECT_EQ(camBorderStyles(), (std::vector<std::string>{"none", "white", "purple", "blue", "gradient"}));
}

}  // namespace
}  // namespace zv
