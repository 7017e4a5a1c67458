// The languages tab live, on a small project made with ffmpeg (a spoken-like microphone, a
// current Spanish dub, a narration) against the local fake speech services: choosing a dubbed
// language plays it, an undubbed one is dubbed with its progress, the subtitles switch
// transcribes, the review and narration open their sheets, and the OpenAI key is stored only in
// the secret store.

#include <cstdlib>
#include <map>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "dubbing/pipeline/relay_address.h"
#include "dubbing/pipeline/units_files.h"
#include "inspector_harness.h"
#include "support/fake_speech_server.h"
#include "support/media_fixtures.h"
#include "support/private_stores.h"
#include "ui/inspector/languages_tab.h"
#include "ui/inspector/params_view.h"
#include "ui/inspector/service_key_row.h"
#include "ui/kit/glass_button.h"
#include "ui/kit/theme.h"

namespace zv {
namespace {

using namespace zv::testing;
namespace fs = std::filesystem;

// Made once per program, copied per test.
const fs::path& dubbedFixture()
{
    static TempDir* dir = new TempDir();  // lives until the program ends
    static const fs::path folder = [] {
        const auto path = dir->path() / "rec_dubbed";
        ProjectFixtureRecipe recipe;
        recipe.seconds = 4.75;
        recipe.width = 160;
        recipe.height = 90;
        recipe.fps = 10;
        recipe.micBursts = spokenLikeMicrophone();
        EXPECT_TRUE(makeProjectFixture(path, recipe));
        // A current Spanish dub of the fish provider in the user's own voice, and a narration.
        EXPECT_FALSE(makeTone(path / "dub_es_fx.m4a", 4.5, 500).empty());
        EXPECT_TRUE(writeFileAtomically(path / "dub_es_fx.json", R"({"v":"6","provider":"fish","voice":"auto"})"));
        DubUnit unit;
        unit.srcStart = 0.2;
        unit.srcEnd = 1.4;
        unit.srcText = "Hello world this.";
        unit.tgtText = "Hola mundo.";
        unit.placedStart = 0.2;
        unit.tgtDuration = 1.1;
        unit.slot = 1.2;
        EXPECT_TRUE(DubPipeline::writeUnitsFile(path / "dub_es.units.json", {unit}));
        EXPECT_FALSE(makeTone(path / "dub_narration.m4a", 4.5, 600).empty());
        return path;
    }();
    return folder;
}

class LanguagesTabTest : public ::testing::Test {
protected:
    LanguagesTabTest()
    {
        ::unsetenv("ZORVELLA_OPENAI_KEY");
        ::setenv("ZORVELLA_OPENAI_BASE", server.baseURL().c_str(), 1);
        ::setenv("ZORVELLA_FISH_BASE", server.baseURL().c_str(), 1);
        server.addOpenAIRoutes();
        server.addSynthesisRoutes();
    }
    ~LanguagesTabTest() override
    {
        ::unsetenv("ZORVELLA_OPENAI_BASE");
        ::unsetenv("ZORVELLA_FISH_BASE");
    }
    static InspectorProjectOptions options()
    {
        InspectorProjectOptions o;
        o.fixture = dubbedFixture();
        o.sharedStores = true;
        o.beforeStart = [](const fs::path&) {
            const SynthesisRouteConfig synthesis;
            EXPECT_TRUE(SecretStore::shared().write("zorvella.fishKey", synthesis.fishKey));
            EXPECT_TRUE(SettingsStore::shared().set("zorvella.fishVoiceID", synthesis.fishVoice));
        };
        return o;
    }

    FakeSpeechServer server;
    InspectorProject project{options()};
};

TEST_F(LanguagesTabTest, DubsPlaysTranscribesAndStoresTheKey)
{
    QuietAppState& state = *project.state;
    Theme::attach(&state);
    ParamsView view(state, nullptr, {});
    view.resize(340, 1100);
    view.show();
    state.inspectorTab = "languages";
    auto* tab = dynamic_cast<LanguagesTab*>(view.page());
    ASSERT_NE(tab, nullptr);
    DubEngineRows* engine = tab->dubEngineRows();

    // The key: typed hidden, stored in the secret store only, the field emptied.
    ASSERT_TRUE(waitFor([&] { return engine->hasKey().has_value(); }));
    EXPECT_EQ(engine->statusLabel()->text(), "Basic sync (v4)");
    const std::string key = OpenAIRouteConfig().key;
    EXPECT_FALSE(engine->saveButton()->isEnabled());
    QTest::keyClicks(engine->openAIKeyField(), QString::fromStdString(key));
    EXPECT_TRUE(engine->saveButton()->isEnabled());
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(engine->openAIKeyField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Value).indexOf(QString::fromStdString(key)), -1);
    EXPECT_EQ(field->text(QAccessible::Name).indexOf("sk-"), -1);
    // No copy or cut of the hidden text.
    QGuiApplication::clipboard()->setText("before");
    engine->openAIKeyField()->selectAll();
    engine->openAIKeyField()->copy();
    engine->openAIKeyField()->cut();  // removes the selection without copying it
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    QTest::keyClicks(engine->openAIKeyField(), QString::fromStdString(key));
    EXPECT_FALSE(engine->openAIKeyField()->dragEnabled());
    QTest::keyClick(engine->openAIKeyField(), Qt::Key_Return);  // Return does nothing
    EXPECT_EQ(engine->openAIKeyField()->text().toStdString(), key);
    QTest::mouseClick(engine->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(engine->openAIKeyField()->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return tab->feedbackRow()->isVisibleTo(tab) && engine->hasKey() == true; }));
    EXPECT_TRUE(tab->feedbackOK());
    EXPECT_EQ(tab->feedbackLabel()->text(), "OpenAI key saved — re-dub to apply the v5 engine.");
    EXPECT_EQ(engine->statusLabel()->text(), "Precise sync (v5)");
    // Asked for the fixed-voice road, the badge says so, as the line under it does, key or not.
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.dubPipeline", std::string("legacy")).has_value());
    engine->refreshStatus();
    ASSERT_TRUE(waitFor([&] { return engine->reading() && engine->reading()->dubPipeline == "legacy"; }));
    EXPECT_EQ(engine->statusLabel()->text(), "Basic sync (v4)");
    EXPECT_EQ(engine->routeLabel()->text(), "Next dub: Basic sync (v4), spoken by ElevenLabs");
    // Saved again there, the key's note names the road the next dub takes: still the v4 one.
    QTest::keyClicks(engine->openAIKeyField(), QString::fromStdString(key));
    QTest::mouseClick(engine->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(engine->saving());
    ASSERT_TRUE(waitFor([&] { return !engine->saving(); }));
    EXPECT_EQ(tab->feedbackLabel()->text(), "OpenAI key saved — the next dub still uses the v4 engine.");
    EXPECT_EQ(engine->statusLabel()->text(), "Basic sync (v4)");
    ASSERT_TRUE(SettingsStore::shared().remove("zorvella.dubPipeline").has_value());
    engine->refreshStatus();
    ASSERT_TRUE(waitFor([&] { return engine->reading() && !engine->reading()->dubPipeline; }));
    EXPECT_EQ(engine->statusLabel()->text(), "Precise sync (v5)");
    EXPECT_EQ(SecretStore::shared().read("zorvella.openAIKey"), key);
    EXPECT_FALSE(engine->saveButton()->isEnabled());
    EXPECT_EQ(readFileBytes(project.dir / "config" / "settings.json").value_or("").find(key), std::string::npos);
    for (QWidget* w : view.findChildren<QWidget*>()) {
        EXPECT_EQ(w->toolTip().indexOf(QString::fromStdString(key)), -1);
        EXPECT_EQ(w->accessibleName().indexOf(QString::fromStdString(key)), -1);
    }

    // Subtitles on with the original audio and no transcript: a transcription runs.
    EXPECT_TRUE(tab->subtitlesToggle()->isChecked());
    QTest::mouseClick(tab->subtitlesToggle(), Qt::LeftButton);
    EXPECT_FALSE(state.showSubtitles());
    EXPECT_FALSE(tab->subtitlesToggle()->isChecked());
    QTest::mouseClick(tab->subtitlesToggle(), Qt::LeftButton);
    EXPECT_TRUE(state.showSubtitles());
    EXPECT_EQ(state.dubStatus(), "working");
    EXPECT_FALSE(tab->dubProgressView()->isHidden());
    EXPECT_TRUE(tab->generateLanguageButton()->isHidden());
    ASSERT_TRUE(waitFor([&] { return state.runningJobs() == 0; }));
    EXPECT_EQ(state.errorMessage(), std::nullopt);
    EXPECT_TRUE(fs::exists(project.folder / "transcript.srt"));
    EXPECT_FALSE(tab->generateLanguageButton()->isHidden());

    // Spanish as the target: its dub is current, so the button offers to regenerate it.
    auto* target = tab->targetLanguagePicker();
    EXPECT_EQ(target->currentText(), "English");
    target->activated(4);  // as a choice in the menu
    EXPECT_EQ(state.dubTargetLang(), "es");
    EXPECT_EQ(tab->generateLanguageButton()->text(), "Regenerate Language");
    ASSERT_EQ(tab->previewOptions().size(), 3u);  // with the narration
    EXPECT_EQ(tab->previewOptions()[1].label, "Español");
    EXPECT_FALSE(tab->reviewButton()->isEnabled());

    // Choosing Spanish in the preview plays it; the review opens its sheet.
    QTest::mouseClick(tab->previewAudioPicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(state.audioLanguage(), "es");
    EXPECT_EQ(state.dubStatus(), "idle");
    EXPECT_EQ(tab->previewAudioPicker()->chosen(), 1);
    EXPECT_TRUE(tab->reviewButton()->isEnabled());
    QTest::mouseClick(tab->reviewButton(), Qt::LeftButton);
    EXPECT_TRUE(state.showDubReview());
    state.showDubReview = false;
    QTest::mouseClick(tab->narrationButton(), Qt::LeftButton);
    EXPECT_TRUE(state.showNarrationSheet());
    state.showNarrationSheet = false;

    // Stale lines show their count.
    EXPECT_TRUE(tab->staleWarning()->isHidden());
    state.staleUnitIDs = std::set<int>{0, 1, 2};
    EXPECT_FALSE(tab->staleWarning()->isHidden());
    EXPECT_EQ(tab->staleWarningLabel()->text(), "3 lines need voice regeneration");
    state.staleUnitIDs = std::set<int>{};

    // French, never dubbed: the preview follows the target, so a dub starts, shows its steps
    // and ends playing French with "Regenerate Language".
    std::vector<QString> shownSteps;
    QObject context;
    QObject::connect(&state, &AppState::changed, &context, [&](StateField field) {
        if (field == StateField::dubStep && !tab->dubProgressView()->isHidden())
            shownSteps.push_back(tab->dubProgressLabel()->text());
    });
    target->activated(6);
    EXPECT_EQ(state.dubTargetLang(), "fr");
    EXPECT_EQ(state.dubStatus(), "working");
    EXPECT_EQ(state.audioLanguage(), "es");  // unchanged until the dub is made
    EXPECT_FALSE(tab->dubProgressView()->isHidden());
    EXPECT_EQ(tab->dubProgressLabel()->text(), "Dubbing…");
    EXPECT_EQ(tab->previewAudioPicker()->chosen(), -1);  // "es" is no option any more
    ASSERT_TRUE(waitFor([&] { return state.runningJobs() == 0; }));
    ASSERT_EQ(state.dubStatus(), "idle") << state.errorMessage().value_or("");
    EXPECT_EQ(state.audioLanguage(), "fr");
    EXPECT_FALSE(tab->generateLanguageButton()->isHidden());
    EXPECT_EQ(tab->generateLanguageButton()->text(), "Regenerate Language");
    EXPECT_EQ(tab->previewAudioPicker()->chosen(), 1);
    std::string steps;
    for (const auto& s : shownSteps) steps += "[" + s.toStdString() + "]";
    // The words transcribed for the subtitles are reused, so the dub starts at the translation.
    EXPECT_EQ(steps.rfind("[Dubbing…][translate]", 0), 0u) << steps;
    EXPECT_NE(steps.find("[tts 1/"), std::string::npos) << steps;
    EXPECT_NE(steps.find("[assemble]"), std::string::npos) << steps;

    // The key never reached the project's log.
    const std::string log = readFileBytes(project.folder / "dub_debug.log").value_or("");
    EXPECT_EQ(log.find(key), std::string::npos);
    EXPECT_TRUE(server.violations().empty());
}

// Every file of the folder with its bytes, to tell that a run changed nothing.
std::map<std::string, std::string> folderContents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? readFileBytes(entry.path()).value_or("?") : "<folder>";
    return files;
}

// A new user with only the OpenAI key: the rows say what the next dub lacks, the dub fails before
// any request naming the missing key and where to enter it, and once the speech provider's key
// is saved in its row the same dub runs to the end. No key reaches the settings file or the log.
TEST_F(LanguagesTabTest, TheRowsTakeEveryKeyTheDubNeedsAndTheDubChecksThemFirst)
{
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
    QuietAppState& state = *project.state;
    Theme::attach(&state);
    ParamsView view(state, nullptr, {});
    view.resize(340, 1400);
    view.show();
    state.inspectorTab = "languages";
    auto* tab = dynamic_cast<LanguagesTab*>(view.page());
    ASSERT_NE(tab, nullptr);
    DubEngineRows* engine = tab->dubEngineRows();
    ASSERT_TRUE(waitFor([&] { return engine->reading().has_value(); }));
    EXPECT_EQ(engine->openAIKeySource()->text(), "Not set");
    EXPECT_EQ(engine->routeLabel()->text(), "Next dub: Basic sync (v4), spoken by ElevenLabs");
    EXPECT_EQ(engine->missingLabel()->text(), "Still missing: an OpenAI key or a relay address (or an ElevenLabs key)");

    const std::string openAI = OpenAIRouteConfig().key;
    QTest::keyClicks(engine->openAIKeyField(), QString::fromStdString(openAI));
    QTest::mouseClick(engine->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pendingDubEngineWork() == 0 && engine->hasKey() == true; }));
    EXPECT_EQ(engine->openAIKeySource()->text(), "Saved");
    EXPECT_EQ(engine->providerPicker()->currentText(), "Fish Audio");
    EXPECT_EQ(engine->providerKeyRow()->titleLabel()->text(), "Fish Audio key");
    EXPECT_EQ(engine->providerKeyRow()->sourceLabel()->text(), "Not set");
    EXPECT_EQ(engine->routeLabel()->text(), "Next dub: Precise sync (v5), spoken by Fish Audio");
    EXPECT_FALSE(engine->missingLabel()->isHidden());
    EXPECT_EQ(engine->missingLabel()->text(), "Still missing: the Fish Audio key");

    // The dub fails at once: nothing sent, nothing written.
    const auto before = folderContents(project.folder);
    state.startDub("fr");
    ASSERT_TRUE(waitFor([&] { return state.runningJobs() == 0; }));
    EXPECT_EQ(state.dubStatus(), "failed");
    EXPECT_EQ(state.errorMessage(),
              "Dubbing failed: Speech provider key missing: enter the Fish Audio key under AI Dubbing Engine in the "
              "Languages tab.");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(folderContents(project.folder), before);

    // A relay address must be https (plain http only to this computer); the typed text stays.
    QTest::keyClicks(engine->relayField(), "http://relay.example.com");
    QTest::mouseClick(engine->relaySaveButton(), Qt::LeftButton);
    EXPECT_FALSE(tab->feedbackOK());
    EXPECT_EQ(tab->feedbackLabel()->text(),
              "The relay address must be an https address (plain http only to this computer).");
    EXPECT_EQ(engine->relayField()->text(), "http://relay.example.com");
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.backendURL"), std::nullopt);
    engine->relayField()->clear();

    // The provider's key in its row: hidden, stored as a secret, then the same dub runs through.
    const std::string fish = SynthesisRouteConfig().fishKey;
    QLineEdit* fishField = engine->providerKeyRow()->field();
    EXPECT_EQ(fishField->echoMode(), QLineEdit::Password);
    QTest::keyClicks(fishField, QString::fromStdString("  " + fish + " "));
    QTest::mouseClick(engine->providerKeyRow()->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(fishField->text().isEmpty());
    ASSERT_TRUE(waitFor([&] {
        return pendingDubEngineWork() == 0 && engine->reading() && !engine->reading()->providerKey.value.empty();
    }));
    EXPECT_TRUE(tab->feedbackOK());
    EXPECT_EQ(tab->feedbackLabel()->text(), "Fish Audio key saved — it applies to the next dub.");
    EXPECT_EQ(SecretStore::shared().read("zorvella.fishKey"), fish);
    EXPECT_EQ(engine->providerKeyRow()->sourceLabel()->text(), "Saved");
    EXPECT_TRUE(engine->missingLabel()->isHidden());
    state.startDub("fr");
    ASSERT_TRUE(waitFor([&] { return state.runningJobs() == 0; }));
    ASSERT_EQ(state.dubStatus(), "idle") << state.errorMessage().value_or("");
    EXPECT_EQ(state.audioLanguage(), "fr");
    EXPECT_GT(server.requestCount("/v1/tts"), 0u);
    EXPECT_TRUE(server.violations().empty());

    // Another provider: stored as a plain setting, and the rows follow it.
    engine->providerPicker()->activated(1);
    ASSERT_TRUE(waitFor([&] { return pendingDubEngineWork() == 0 && engine->reading() &&
                                     engine->reading()->provider == "cartesia"; }));
    EXPECT_EQ(engine->providerKeyRow()->titleLabel()->text(), "Cartesia key");
    EXPECT_EQ(engine->missingLabel()->text(), "Still missing: the Cartesia key");

    const std::string settingsFile = readFileBytes(project.dir / "config" / "settings.json").value_or("");
    const std::string log = readFileBytes(project.folder / "dub_debug.log").value_or("");
    for (const std::string& key : {openAI, fish}) {
        EXPECT_EQ(settingsFile.find(key), std::string::npos);
        EXPECT_EQ(log.find(key), std::string::npos);
    }
}

// A relay address typed with a user name and password: the field shows the password masked at
// once, after Save and when the rows are made again (a restart), the settings file never holds
// it, and the masked form saved for another port is refused until the password is typed again.
// Where the secret store cannot take it, the address is refused in the interface language and
// nothing is stored.
TEST_F(LanguagesTabTest, TheRelayAddressFieldNeverShowsItsPassword)
{
    const std::string password = "Relay-Pa55-w0rd";
    const QString mask = QString::fromUtf8(DubPipeline::kMaskedPassword.data(), DubPipeline::kMaskedPassword.size());
    QuietAppState& state = *project.state;
    auto rowsOf = [&](ParamsView& view) {
        view.show();
        state.inspectorTab = "languages";
        auto* tab = dynamic_cast<LanguagesTab*>(view.page());
        EXPECT_NE(tab, nullptr);
        return tab;
    };
    auto expectNoPassword = [&](DubEngineRows* engine) {
        EXPECT_EQ(engine->relayField()->text().indexOf(QString::fromStdString(password)), -1);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(engine->relayField());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(QAccessible::Value).indexOf(QString::fromStdString(password)), -1);
        EXPECT_EQ(readFileBytes(project.dir / "config" / "settings.json").value_or("").find(password), std::string::npos);
    };
    const std::string typed = "https://relay-user:" + password + "@relay.example.com:8443/v1";
    const QString shown = "https://relay-user:" + mask + "@relay.example.com:8443/v1";
    {
        ParamsView view(state, nullptr, {});
        LanguagesTab* tab = rowsOf(view);
        ASSERT_NE(tab, nullptr);
        DubEngineRows* engine = tab->dubEngineRows();
        ASSERT_TRUE(waitFor([&] { return engine->reading().has_value(); }));
        QTest::keyClicks(engine->relayField(), QString::fromStdString(typed));
        QTest::mouseClick(engine->relaySaveButton(), Qt::LeftButton);
        expectNoPassword(engine);
        ASSERT_TRUE(waitFor([&] { return pendingDubEngineWork() == 0 && engine->reading()->relay != ""; }));
        EXPECT_TRUE(tab->feedbackOK());
        EXPECT_EQ(tab->feedbackLabel()->text(), "Relay address saved.");
        EXPECT_EQ(engine->relayField()->text(), shown);
        EXPECT_FALSE(engine->relaySaveButton()->isEnabled());
        expectNoPassword(engine);
        EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.backendURL"), "https://relay.example.com:8443/v1");

        // The masked form saved again with the port edited: the stored password does not go to
        // another port. Refused and told; what was typed stays in the field to be corrected.
        engine->relayField()->setFocus();
        engine->relayField()->setSelection(static_cast<int>(shown.indexOf("8443")), 4);
        QTest::keyClicks(engine->relayField(), "9443");
        const QString moved = "https://relay-user:" + mask + "@relay.example.com:9443/v1";
        QTest::mouseClick(engine->relaySaveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return pendingDubEngineWork() == 0 && !tab->feedbackOK(); }));
        EXPECT_EQ(tab->feedbackLabel()->text(), "No stored password goes with this relay address, so it was not saved: "
                                                "type the password again for the new address");
        EXPECT_EQ(engine->relayField()->text(), moved);
        EXPECT_TRUE(engine->relaySaveButton()->isEnabled());
        EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.backendURL"), "https://relay.example.com:8443/v1");

        // The password typed again in place of the mask: saved for the new port.
        engine->relayField()->setFocus();
        engine->relayField()->setSelection(static_cast<int>(moved.indexOf(mask)), static_cast<int>(mask.size()));
        QTest::keyClicks(engine->relayField(), QString::fromStdString(password));
        QTest::mouseClick(engine->relaySaveButton(), Qt::LeftButton);
        expectNoPassword(engine);
        ASSERT_TRUE(waitFor([&] {
            return pendingDubEngineWork() == 0 && engine->reading()->relay == "https://relay.example.com:9443/v1";
        }));
        EXPECT_TRUE(tab->feedbackOK());
        EXPECT_EQ(engine->relayField()->text(), moved);
        expectNoPassword(engine);
    }
    // Made again, as after a restart: masked.
    ParamsView view(state, nullptr, {});
    LanguagesTab* tab = rowsOf(view);
    ASSERT_NE(tab, nullptr);
    DubEngineRows* engine = tab->dubEngineRows();
    ASSERT_TRUE(waitFor([&] { return engine->reading().has_value() && pendingDubEngineWork() == 0; }));
    EXPECT_EQ(engine->relayField()->text(), "https://relay-user:" + mask + "@relay.example.com:9443/v1");
    EXPECT_TRUE(engine->relayNote()->isHidden());
    expectNoPassword(engine);

    // A secret store that cannot take a new password: refused, in the interface language.
    testing::useASecretStoreThatCannotBeWritten(project.dir.path());
    ASSERT_TRUE(project.loc->setLanguage(AppLanguage::pt).has_value());
    engine->relayField()->setFocus();
    engine->relayField()->selectAll();
    QTest::keyClicks(engine->relayField(), QString::fromStdString("https://other:" + password + "-2@relay2.example.com"));
    QTest::mouseClick(engine->relaySaveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pendingDubEngineWork() == 0 && !tab->feedbackOK(); }));
    EXPECT_TRUE(tab->feedbackLabel()->text().startsWith(
        "O cofre de segredos não pode guardar o usuário e a senha do endereço de retransmissão, então o endereço não "
        "foi salvo: "))
        << tab->feedbackLabel()->text().toStdString();
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.backendURL"), "https://relay.example.com:9443/v1");
    expectNoPassword(engine);
    ASSERT_TRUE(project.loc->setLanguage(AppLanguage::en).has_value());
}

// A store that cannot be written: its own description, no success, and nothing stored.
TEST_F(LanguagesTabTest, AFailedStoreWriteShowsItsDescription)
{
    testing::useASecretStoreThatCannotBeWritten(project.dir.path());

    QuietAppState& state = *project.state;
    ParamsView view(state, nullptr, {});
    view.show();
    state.inspectorTab = "languages";
    auto* tab = dynamic_cast<LanguagesTab*>(view.page());
    ASSERT_NE(tab, nullptr);
    DubEngineRows* engine = tab->dubEngineRows();
    QTest::keyClicks(engine->openAIKeyField(), "sk-secret-value");
    QTest::mouseClick(engine->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return tab->feedbackRow()->isVisibleTo(tab); }));
    EXPECT_FALSE(tab->feedbackOK());
    EXPECT_FALSE(tab->feedbackLabel()->text().isEmpty());
    EXPECT_EQ(tab->feedbackLabel()->text().indexOf("sk-secret-value"), -1);
    EXPECT_EQ(SecretStore::shared().read("zorvella.openAIKey"), std::nullopt);
}

}  // namespace
}  // namespace zv
