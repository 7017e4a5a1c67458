// Transcription and narration end to end: the engine's own calls against the local fake speech
// server, on a project made with ffmpeg and opened by the state.

#include <cstdlib>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/units_files.h"
#include "project_harness.h"
#include "support/fake_speech_server.h"
#include "support/private_stores.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

class SpeechRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        usePrivateStores(dir.path());
        ::unsetenv("ZORVELLA_OPENAI_KEY");
        ::setenv("ZORVELLA_OPENAI_BASE", server.baseURL().c_str(), 1);
        server.addOpenAIRoutes();
        useFakeFishVoice(server);

        // The state starts before the project exists, so its start-up open finds nothing.
        loc = std::make_unique<L10n>(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
        state = std::make_unique<CountingAppState>(quietServices(dir.path(), clock, meter, *loc));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ProjectFixtureRecipe recipe;
        recipe.seconds = 4.75;
        recipe.width = 160;
        recipe.height = 90;
        recipe.fps = 10;
        recipe.micBursts = spokenLikeMicrophone();
        folder = dir / "Videos" / "Zorvella" / "rec_20240101_090000";
        ASSERT_TRUE(makeProjectFixture(folder, recipe));

        bool ended = false;
        state->openProject(folder, false, [&ended] { ended = true; });
        ASSERT_TRUE(waitFor([&] { return ended; }));
        ASSERT_EQ(state->currentProject(), folder);
    }
    void TearDown() override
    {
        state.reset();
        ::unsetenv("ZORVELLA_OPENAI_BASE");
        ::unsetenv("ZORVELLA_FISH_BASE");
        resetPrivateHome();
    }
    bool waitForJobs()
    {
        return waitFor([&] { return state->runningJobs() == 0; });
    }

    TempDir dir;
    FakeSpeechServer server;
    fs::path folder;
    std::unique_ptr<L10n> loc;
    ManualScheduler clock;
    FakeMicMeter meter;
    std::unique_ptr<CountingAppState> state;
};

TEST_F(SpeechRunsTest, TranscriptionFailsBareThenSucceeds)
{
    // No OpenAI key: the transcription fails with the service's own text, and ends idle.
    state->toggleSubtitles();  // on (the fixture has no transcript)
    if (!state->showSubtitles()) state->toggleSubtitles();
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "idle");
    ASSERT_TRUE(state->errorMessage());
    EXPECT_EQ(state->errorMessage()->rfind("Dubbing failed", 0), std::string::npos);
    EXPECT_NE(state->errorMessage()->find("OpenAI key"), std::string::npos) << *state->errorMessage();

    ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", OpenAIRouteConfig().key));
    state->errorMessage = std::nullopt;
    state->transcribeProject();
    EXPECT_EQ(state->dubStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->dubStep(), "");
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_TRUE(fs::exists(folder / "transcript.srt"));
    ASSERT_EQ(state->subtitleClips().size(), 3u);
    EXPECT_EQ(state->subtitleClips()[0].text, "Hello world this.");
}

TEST_F(SpeechRunsTest, ATwoSentenceScriptIsNarratedAndPlays)
{
    state->narrationScript = "Hello there. This is the second sentence.";
    state->showNarrationSheet = true;
    state->generateNarrationFromScript();
    EXPECT_EQ(state->dubStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "idle") << state->errorMessage().value_or("");
    EXPECT_EQ(state->audioLanguage(), "narration");
    EXPECT_TRUE(state->hasNarration());
    EXPECT_TRUE(state->showOriginalSubtitle());
    EXPECT_TRUE(fs::exists(folder / "dub_narration.m4a"));
    EXPECT_FALSE(fs::exists(folder / "tts_tmp"));
    auto script = readFileBytes(folder / "narration.txt");
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, "Hello there. This is the second sentence.");
}

TEST_F(SpeechRunsTest, ADubPlaysItsUnitsAndAReviewApplyRespeaksTheEditedLine)
{
    ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", OpenAIRouteConfig().key));
    std::vector<std::string> steps;
    QObject context;
    QObject::connect(state.get(), &AppState::changed, &context, [&](StateField field) {
        if (field == StateField::dubStep) steps.push_back(state->dubStep());
    });
    state->setAudioLanguage("es");  // no dub yet: it starts
    EXPECT_EQ(state->audioLanguage(), "original");
    EXPECT_EQ(state->dubStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    ASSERT_EQ(state->dubStatus(), "idle") << state->errorMessage().value_or("");
    // Steps in the order the pipeline made them, then the emptied step.
    std::string seen;
    for (const auto& step : steps) seen += "[" + step + "]";
    ASSERT_GE(steps.size(), 4u) << seen;
    EXPECT_EQ(steps.front(), "");
    EXPECT_EQ(steps[1], "transcribe");
    EXPECT_EQ(steps[2], "translate");
    EXPECT_EQ(steps[steps.size() - 2], "assemble");
    EXPECT_EQ(steps.back(), "");
    EXPECT_EQ(state->audioLanguage(), "es");
    EXPECT_TRUE(state->showTranslatedSubtitle());
    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(state->dubUnits(), *file);
    ASSERT_FALSE(state->subtitleClips().empty());
    EXPECT_EQ(state->subtitleClips()[0].text.rfind("[tr] ", 0), 0u) << state->subtitleClips()[0].text;

    // A review edit, then Apply: that line is spoken again and the stale set empties.
    state->openDubReview();
    ASSERT_TRUE(state->showDubReview());
    const int64_t edited = state->dubUnits()[0].i;
    state->editTranslation(static_cast<int>(edited), "Texto nuevo", true);
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{static_cast<int>(edited)});
    const std::size_t spokenBefore = server.requestCount("/v1/tts");
    state->applyDubReview();
    EXPECT_EQ(state->reviewStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->reviewStatus(), "idle");
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_FALSE(state->showDubReview());
    EXPECT_TRUE(state->staleUnitIDs().empty());
    const auto spoken = server.requests("/v1/tts");
    ASSERT_EQ(spoken.size(), spokenBefore + 1);  // the other lines come from the sentence cache
    EXPECT_NE(spoken.back().body.find("Texto nuevo"), std::string::npos);
    file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(state->dubUnits(), *file);
    EXPECT_EQ(state->subtitleClips()[0].text, "Texto nuevo");
    EXPECT_FALSE(state->subtitleClips()[0].stale);
}

}  // namespace
}  // namespace zv::testing
