// Narration from the script: the voice per provider, the gate, its end, a blank script.

#include "dub_fixture.h"
#include "l10n/l10n.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// Replaces the narrate hook with a fake. It records the voice it gets, reports one step, fails
// with "speech failed" when the script is exactly "fail", and otherwise writes a small file named
// dub_narration.m4a in the project folder.
class NarrationCommandTest : public DubTest {
protected:
    void SetUp() override
    {
        // The base setup runs first so the hook it prepares can then be replaced.
        DubTest::SetUp();
        dubbing.narrate = [this](const fs::path& dir, const std::string& script, const std::string& voice,
                                 const DubStepHandler& onStep, std::stop_token) -> Status {
            voices.push_back(voice);
            onStep("tts 1/1");
            if (script == "fail") return fail("Zorvella.Dubbing", 60, "speech failed");
            return writeFileAtomically(dir / "dub_narration.m4a", "audio");
        };
    }
    // Holds one entry per narrate call. VoicePerProvider clears it for each case.
    std::vector<std::string> voices;
};

TEST_F(NarrationCommandTest, VoicePerProvider)
{
    struct Case {
        std::string provider, voice, myVoice;
        std::optional<std::string> passed;  // none: refused with the message
    };
    // Trace of the rules: elevenlabs with "auto" and no own voice is refused. fish with "auto" and
    // no own voice passes an empty voice. An own voice replaces "auto" for either provider. An
    // explicit voice such as "m-2" wins over an own voice.
    const std::vector<Case> cases = {
        {"elevenlabs", "auto", "", std::nullopt},
        {"elevenlabs", "auto", "mine", "mine"},
        {"elevenlabs", "v-1", "", "v-1"},
        {"fish", "auto", "", ""},
        {"fish", "auto", "mine", "mine"},
        {"minimax", "m-2", "mine", "m-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider + "/" + c.voice + "/" + c.myVoice);
        setSetting("zorvella.ttsProvider", c.provider);
        setSetting("zorvella.dubVoice", c.voice);
        setSetting("zorvella.myVoiceID", c.myVoice);
        voices.clear();
        // A new state is made after the settings are written, so it reads this case's provider and
        // voices.
        make();
        openProject();
        state->showNarrationSheet = true;
        state->narrationScript = "Hello there. Second sentence.";
        state->generateNarrationFromScript();
        waitForJobs();
        if (!c.passed) {
            EXPECT_EQ(state->errorMessage(), state->l10n().t(L10nKey::narrationNeedVoice));
            EXPECT_TRUE(state->showNarrationSheet());
            EXPECT_EQ(state->dubStatus(), "idle");
            EXPECT_TRUE(voices.empty());
        } else {
            EXPECT_EQ(voices, std::vector<std::string>{*c.passed});
            EXPECT_FALSE(state->showNarrationSheet());
        }
    }
}

TEST_F(NarrationCommandTest, SuccessFailureAndWhileWorking)
{
    make();
    const fs::path folder = openProject();
    // Playback is on so the test can see that starting a narration stops it.
    state->isPlaying = true;
    state->showNarrationSheet = true;
    state->narrationScript = "Hello there. Second sentence.";
    state->generateNarrationFromScript();
    // These hold before the job runs: the status, the stopped playback and the closed sheet are
    // set at once.
    EXPECT_EQ(state->dubStatus(), "working");
    EXPECT_FALSE(state->isPlaying());
    EXPECT_FALSE(state->showNarrationSheet());
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->dubStep(), "");
    EXPECT_TRUE(state->hasNarration());
    EXPECT_EQ(state->audioLanguage(), "narration");
    EXPECT_TRUE(state->showOriginalSubtitle());
    EXPECT_FALSE(state->showTranslatedSubtitle());
    // A successful narration triggers at least one reload.
    EXPECT_GE(state->reloads, 1);

    state->narrationScript = "fail";
    state->generateNarrationFromScript();
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "failed");
    // A narration's failure says narration, not dubbing.
    EXPECT_EQ(state->errorMessage(), "Narration failed: speech failed");
    // A failure keeps the audio language from the earlier success.
    EXPECT_EQ(state->audioLanguage(), "narration");

    // While the status says working, a new request is turned away: the sheet stays open and no job
    // starts.
    state->dubStatus = "working";
    state->showNarrationSheet = true;
    state->generateNarrationFromScript();
    EXPECT_TRUE(state->showNarrationSheet());
    EXPECT_EQ(state->runningJobs(), 0u);
}

TEST_F(NarrationCommandTest, ABlankScriptFailsInTheRealGenerator)
{
    dubbing.narrate = nullptr;  // the engine's generator
    make();
    const fs::path folder = openProject();
    state->showNarrationSheet = true;
    // The script holds only spaces, a newline and a tab.
    state->narrationScript = "  \n\t ";
    state->generateNarrationFromScript();
    // The sheet closes when the request is accepted, even though the job fails later.
    EXPECT_FALSE(state->showNarrationSheet());
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "failed");
    ASSERT_TRUE(state->errorMessage());
    // The error must be more than the dubbing failure message with an empty reason.
    EXPECT_NE(state->errorMessage(), state->l10n().format(L10nKey::dubFailed, {std::string("")}));
    EXPECT_FALSE(fs::exists(folder / "dub_narration.m4a"));
    // No narration was produced, so the original audio stays selected.
    EXPECT_EQ(state->audioLanguage(), "original");
}

}  // namespace
}  // namespace zv::testing
