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

// Each test gets a private home and stores, the fake speech server answering the OpenAI and Fish
// Audio calls, and a state that has already opened a 4.75 s, 160x90, 10 fps project made with
// ffmpeg.
class SpeechRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Private stores are set up under the temp dir before anything reads secrets or settings.
        usePrivateStores(dir.path());
        ::unsetenv("ZORVELLA_OPENAI_KEY");
        ::setenv("ZORVELLA_OPENAI_BASE", server.baseURL().c_str(), 1);
        // The key variable is unset and the base points at the fake server, so whether an OpenAI
        // key exists is decided by what a test writes to the secret store.
        server.addOpenAIRoutes();
        useFakeFishVoice(server);

        // The state starts before the project exists, so its start-up open finds nothing.
        loc = std::make_unique<L10n>(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
        state = std::make_unique<CountingAppState>(quietServices(dir.path(), clock, meter, *loc));
        // Five passes of the event loop let the state's start-up work finish, including its open
        // of a project folder that doesn't exist yet.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ProjectFixtureRecipe recipe;
        recipe.seconds = 4.75;
        recipe.width = 160;
        recipe.height = 90;
        recipe.fps = 10;
        // Speech-like microphone bursts give the audio parts for transcription to find.
        recipe.micBursts = spokenLikeMicrophone();
        // The folder is named in the rec_ pattern under Videos/Zorvella in the private home.
        folder = dir / "Videos" / "Zorvella" / "rec_20240101_090000";
        ASSERT_TRUE(makeProjectFixture(folder, recipe));

        bool ended = false;
        // openProject reports its end through the callback; the flag is awaited, then
        // currentProject shows this folder was the one opened.
        state->openProject(folder, false, [&ended] { ended = true; });
        ASSERT_TRUE(waitFor([&] { return ended; }));
        ASSERT_EQ(state->currentProject(), folder);
    }
    void TearDown() override
    {
        // The state is destroyed first, before the variables and the private home it reads are
        // taken away.
        state.reset();
        ::unsetenv("ZORVELLA_OPENAI_BASE");
        ::unsetenv("ZORVELLA_FISH_BASE");
        ::unsetenv("ZORVELLA_ELEVENLABS_BASE");
        resetPrivateHome();
    }
    // Jobs run off the test thread; a running-job count of zero is how each test knows a
    // transcription, dub or review has ended.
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
    // Toggled a second time only if the first toggle turned subtitles off, so subtitles end up
    // shown and, with no transcript, transcription starts.
    if (!state->showSubtitles()) state->toggleSubtitles();
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "idle");
    ASSERT_TRUE(state->errorMessage());
    // rfind at position 0 tests for a prefix: the message must not start with "Dubbing failed",
    // and it must carry the service's text about the OpenAI key.
    EXPECT_EQ(state->errorMessage()->rfind("Dubbing failed", 0), std::string::npos);
    EXPECT_NE(state->errorMessage()->find("OpenAI key"), std::string::npos) << *state->errorMessage();

    // With the fake server's key now stored, the same request can succeed; the old error is
    // cleared by hand so that its absence later shows this run set none.
    ASSERT_TRUE(SecretStore::shared().write("zorvella.openAIKey", OpenAIRouteConfig().key));
    state->errorMessage = std::nullopt;
    state->transcribeProject();
    // The status turns to working inside the call, before the job has run.
    EXPECT_EQ(state->dubStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->dubStep(), "");
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_TRUE(fs::exists(folder / "transcript.srt"));
    // The fake server's transcript gives three clips; only the first one's text is checked
    // exactly.
    ASSERT_EQ(state->subtitleClips().size(), 3u);
    EXPECT_EQ(state->subtitleClips()[0].text, "Hello world this.");
}

TEST_F(SpeechRunsTest, ATwoSentenceScriptIsNarratedAndPlays)
{
    // Two sentences; the script must later be found unchanged in narration.txt.
    state->narrationScript = "Hello there. This is the second sentence.";
    state->showNarrationSheet = true;
    state->generateNarrationFromScript();
    EXPECT_EQ(state->dubStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "idle") << state->errorMessage().value_or("");
    // Once finished, the narration is the playing audio, the original subtitle is shown,
    // dub_narration.m4a is kept and the tts_tmp working folder is gone.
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
    // The dub step is recorded after each change to it, so the order the pipeline went through can
    // be checked afterwards.
    QObject::connect(state.get(), &AppState::changed, &context, [&](StateField field) {
        if (field == StateField::dubStep) steps.push_back(state->dubStep());
    });
    state->setAudioLanguage("es");  // no dub yet: it starts
    // Until the dub exists the audio stays on the original; it switches to es only when the job
    // finishes.
    EXPECT_EQ(state->audioLanguage(), "original");
    EXPECT_EQ(state->dubStatus(), "working");
    ASSERT_TRUE(waitForJobs());
    ASSERT_EQ(state->dubStatus(), "idle") << state->errorMessage().value_or("");
    // Steps in the order the pipeline made them, then the emptied step.
    std::string seen;
    for (const auto& step : steps) seen += "[" + step + "]";
    // For example [][transcribe][translate]...[assemble][]: at least four entries, with any steps
    // between translate and assemble left unchecked.
    ASSERT_GE(steps.size(), 4u) << seen;
    EXPECT_EQ(steps.front(), "");
    EXPECT_EQ(steps[1], "transcribe");
    EXPECT_EQ(steps[2], "translate");
    EXPECT_EQ(steps[steps.size() - 2], "assemble");
    EXPECT_EQ(steps.back(), "");
    EXPECT_EQ(state->audioLanguage(), "es");
    EXPECT_TRUE(state->showTranslatedSubtitle());
    // The state's units must equal those read back from dub_es.units.json, so what plays is what
    // was saved.
    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(state->dubUnits(), *file);
    ASSERT_FALSE(state->subtitleClips().empty());
    // A prefix test: the first translated subtitle begins with the fake server's "[tr] " marker.
    EXPECT_EQ(state->subtitleClips()[0].text.rfind("[tr] ", 0), 0u) << state->subtitleClips()[0].text;

    // A review edit, then Apply: that line is spoken again and the stale set empties.
    state->openDubReview();
    ASSERT_TRUE(state->showDubReview());
    // The unit's i field is the id that editTranslation takes, and it becomes the only stale id.
    const int64_t edited = state->dubUnits()[0].i;
    state->editTranslation(static_cast<int>(edited), "Texto nuevo", true);
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{static_cast<int>(edited)});
    // The TTS request count is taken before Apply so the requests made by Apply alone can be
    // counted.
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

// A relay address and no OpenAI key (nor a Fish Audio key), with or without an ElevenLabs key:
// Generate takes the current road through the relay (its transcription, translation and speech
// paths; nothing to the services themselves, nothing to ElevenLabs) and the dub plays. A relay
// that fails is told as the relay's failure, not the service's.
TEST_F(SpeechRunsTest, ARelayCarriesTheDubAndItsFailureIsItsOwn)
{
    ElevenLabsRouteConfig elevenLabs;
    elevenLabs.voices = {"auto"};
    server.addElevenLabsRoutes(elevenLabs);
    ::setenv("ZORVELLA_ELEVENLABS_BASE", server.baseURL().c_str(), 1);
    // No Fish Audio key is left; the relay address is stored in the shared settings next.
    ASSERT_TRUE(SecretStore::shared().remove("zorvella.fishKey"));
    ASSERT_TRUE(SettingsStore::shared().set("zorvella.backendURL", server.baseURL()));
    // Two rows: es with no ElevenLabs key, then fr with one; the key written for fr is still
    // stored when the failing run below starts.
    const struct {
        const char* lang;
        bool elevenLabsKey;
    } rows[] = {{"es", false}, {"fr", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang);
        if (row.elevenLabsKey) {
            ASSERT_TRUE(SecretStore::shared().write("zorvella.elevenLabsKey", elevenLabs.key));
        }
        // The words are heard again for each row.
        fs::remove(folder / "transcript.words.json");
        // Counts are taken before each row's dub, so each row checks only its own requests: one
        // transcription, at least one chat and at least three speech calls through the relay.
        const size_t transcribed = server.requestCount("/v1/openai/transcribe");
        const size_t translated = server.requestCount("/v1/openai/chat");
        const size_t spoken = server.requestCount("/v1/fish/tts");
        state->startDub(row.lang);
        ASSERT_TRUE(waitForJobs());
        ASSERT_EQ(state->dubStatus(), "idle") << state->errorMessage().value_or("");
        EXPECT_EQ(state->audioLanguage(), row.lang);
        EXPECT_TRUE(fs::exists(folder / ("dub_" + std::string(row.lang) + "_fx.m4a")));
        EXPECT_EQ(server.requestCount("/v1/openai/transcribe"), transcribed + 1);
        EXPECT_GT(server.requestCount("/v1/openai/chat"), translated);
        EXPECT_GE(server.requestCount("/v1/fish/tts"), spoken + 3);
        for (const char* direct :
             {"/v1/audio/transcriptions", "/v1/chat/completions", "/v1/tts", "/v1/dubbing", "/v1/text-to-speech/auto"})
            EXPECT_EQ(server.requestCount(direct), 0u) << direct;
        // The fake server must have noted no broken route rule; the first one is shown if any
        // were.
        EXPECT_TRUE(server.violations().empty()) << server.violations().front();
    }
    const std::string log = readFileBytes(folder / "dub_debug.log").value_or("");
    // The debug log must not name the legacy(v4) road for either row.
    EXPECT_EQ(log.find("legacy(v4)"), std::string::npos) << log;

    RouteSwitches failing;
    // The relay's transcription path answers 502 with this body; the state must then report failed
    // and quote the status and body as the relay's, under the dubbing prefix.
    failing.status = 502;
    failing.body = "upstream unavailable";
    server.setSwitches("/v1/openai/transcribe", failing);
    // The words file is removed again, so the dub has to transcribe and reaches the failing path.
    fs::remove(folder / "transcript.words.json");
    state->startDub("de");
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(state->dubStatus(), "failed");
    EXPECT_EQ(state->errorMessage(),
              "Dubbing failed: The relay answered HTTP 502 to the OpenAI request: “upstream unavailable”");
}

}  // namespace
}  // namespace zv::testing
