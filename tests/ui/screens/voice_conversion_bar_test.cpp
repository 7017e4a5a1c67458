// The voice conversion bar: its texts, enabling and the order of the accent item's steps.

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "ui/kit/segmented_picker.h"
#include "ui/screens/voice_conversion_bar.h"

namespace zv::testing {
namespace {

// Each command records its call as a string in order, so a test can compare the whole sequence of
// commands the bar issued.
class VoiceBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        s = &h.make();
        // The texts asserted here are the English ones, whatever the desktop's language.
        ASSERT_TRUE(s->l10n().setLanguage(AppLanguage::en).has_value());
        commands.setAudioLanguage = [this](const std::string& code) { calls.push_back("audio " + code); };
        // The settings are read at the moment the target changes, so the recorded string shows
        // whether the accent was saved first.
        commands.setDubTargetLanguage = [this](const std::string& code) {
            // The accent is already saved when the target changes.
            const auto saved = h.settings->value("zorvella.englishLocale");
            calls.push_back("target " + code + " saved " +
                            (saved ? std::get<std::string>(*saved) : std::string("-")));
        };
        commands.openDubReview = [this] { calls.push_back("review"); };
        // The bar is created after the commands are filled in, so it is given the recording ones.
        bar = std::make_unique<VoiceConversionBar>(*s, s->l10n(), commands);
    }

    AppStateHarness h;
    CountingAppState* s = nullptr;
    VoiceBarCommands commands;
    std::vector<std::string> calls;
    std::unique_ptr<VoiceConversionBar> bar;
};

// Any code other than "original" or "narration" selects the dub segment ("ja" gives "dub").
// English shows its accent in the label ("EN-UK"), while Japanese shows a single character and
// ignores the accent passed in.
TEST(VoiceBarTexts, SegmentLabelAndWorkingTables)
{
    EXPECT_EQ(audioSourceSegment("ja"), "dub");
    EXPECT_EQ(audioSourceSegment("original"), "original");
    EXPECT_EQ(audioSourceSegment("narration"), "narration");
    EXPECT_EQ(targetLanguageLabel("en", "UK").toStdString(), "EN-UK");
    EXPECT_EQ(targetLanguageLabel("ja", "UK").toStdString(), "日");
}

// A dub language shows the dub segment, labelled with the target code (EN). Narration adds a third
// segment. The clicks send "original" and then the target's code, in that order.
TEST_F(VoiceBar, SegmentFollowsTheAudioAndChoosesTheTarget)
{
    s->audioLanguage = std::string("ja");
    s->dubTargetLang = std::string("en");
    EXPECT_EQ(bar->audioSourcePicker()->value(), "dub");
    EXPECT_EQ(bar->audioSourcePicker()->segment(1)->text().toStdString(), "EN");
    EXPECT_EQ(bar->audioSourcePicker()->count(), 2);
    s->hasNarration = true;
    EXPECT_EQ(bar->audioSourcePicker()->count(), 3);
    bar->audioSourcePicker()->segment(0)->click();
    bar->audioSourcePicker()->segment(1)->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"audio original", "audio en"}));
}

// While dubbing works, the picker is hidden and the indicator is shown, with any step text
// appended to its label. A failure brings the picker back.
TEST_F(VoiceBar, WorkingIndicator)
{
    s->dubStatus = std::string("working");
    EXPECT_TRUE(bar->audioSourcePicker()->isHidden());
    EXPECT_FALSE(bar->dubWorkingIndicator()->isHidden());
    EXPECT_EQ(bar->dubWorkingLabel()->text().toStdString(), "Dubbing…");
    s->dubStep = std::string("tts 2/5");
    EXPECT_EQ(bar->dubWorkingLabel()->text().toStdString(), "Dubbing… tts 2/5");
    s->dubStatus = std::string("failed");
    EXPECT_FALSE(bar->audioSourcePicker()->isHidden());
}

// Review needs a non-original audio language and at least one dub unit. Until then, its tooltip
// explains what is required.
TEST_F(VoiceBar, ReviewEnablingAndRenderingTable)
{
    EXPECT_FALSE(bar->dubReviewButton()->isEnabled());
    EXPECT_TRUE(bar->dubReviewButton()->toolTip().startsWith("Editable captions need the v5 engine — set your OpenAI key"));
    s->audioLanguage = std::string("de");
    EXPECT_FALSE(bar->dubReviewButton()->isEnabled());  // no units yet
    s->dubUnits = std::vector<DubUnit>(1);
    EXPECT_TRUE(bar->dubReviewButton()->isEnabled());
    EXPECT_EQ(bar->dubReviewButton()->toolTip().toStdString(), s->l10n().t(L10nKey::dubReview));
    bar->dubReviewButton()->click();
    EXPECT_EQ(calls.back(), "review");
    // Rendering disables every control except the voice sample button, which still opens its
    // sheet.
    s->phase = AppState::Phase::rendering;
    EXPECT_FALSE(bar->audioSourcePicker()->isEnabled());
    EXPECT_FALSE(bar->targetLanguageButton()->isEnabled());
    EXPECT_FALSE(bar->narrationButton()->isEnabled());
    EXPECT_FALSE(bar->dubReviewButton()->isEnabled());
    EXPECT_TRUE(bar->voiceSampleButton()->isEnabled());
    bar->voiceSampleButton()->click();
    EXPECT_TRUE(s->showVoiceSampleSheet());
}

// With English as the target, the first menu entry is an English submenu titled with the accent.
// Of its three accent items, only the second carries an icon here.
TEST_F(VoiceBar, MenuLabelChecksAndAccentOrder)
{
    s->dubTargetLang = std::string("en");
    s->englishLocale = std::string("UK");
    EXPECT_EQ(bar->targetLanguageButton()->text().toStdString(), "EN-UK");
    bar->rebuildMenu();
    QMenu* english = bar->targetLanguageMenu()->actions().at(0)->menu();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->title().toStdString(), "English (UK)");
    EXPECT_FALSE(english->icon().isNull());
    const auto accents = english->actions();
    ASSERT_EQ(accents.size(), 3);
    EXPECT_EQ(accents[0]->icon().isNull(), true);
    EXPECT_EQ(accents[1]->icon().isNull(), false);
    EXPECT_EQ(accents[2]->icon().isNull(), true);

    // Australian English while German is the target: set, saved, then English.
    s->dubTargetLang = std::string("de");
    bar->rebuildMenu();
    english = bar->targetLanguageMenu()->actions().at(0)->menu();
    EXPECT_EQ(english->title().toStdString(), "English");
    english->actions().at(2)->trigger();
    EXPECT_EQ(s->englishLocale(), "AU");
    EXPECT_EQ(calls, (std::vector<std::string>{"target en saved AU"}));
}

// Drawing the bar leaves the voice alone. Showing it resets the voice to auto, clears its name and
// saves "auto" to settings.
TEST_F(VoiceBar, ShowingResetsTheVoiceOnce)
{
    s->dubVoice = std::string("voice-123");
    s->dubVoiceName = std::string("Old");
    bar->grab();  // drawing writes nothing
    EXPECT_EQ(s->dubVoice(), "voice-123");
    bar->show();
    EXPECT_EQ(s->dubVoice(), "auto");
    EXPECT_EQ(s->dubVoiceName(), "");
    EXPECT_EQ(h.settings->value("zorvella.dubVoice"), std::optional<SettingsValue>(std::string("auto")));
    EXPECT_EQ(bar->accessibleName().toStdString(), "Voice conversion");
}

}  // namespace
}  // namespace zv::testing
