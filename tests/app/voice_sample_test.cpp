// The voice sample: the 12-second rule (a short take never destroys the accepted sample),
// re-cloning per audio source, and real takes from a PulseAudio sine source.

#include <thread>

#include "dub_fixture.h"
#include "support/pulse_server.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// Builds the exact text expected for a rejected take. The cases below show the duration rounded to
// whole seconds: 11.6 and 11.99 both read "12" and are still rejected, while 4.4 reads "4".
std::string shortMessage(const std::string& seconds)
{
    // As an English interface shows it.
    return "The recording is too short (" + seconds +
           " s). Read a whole passage, at least 12 seconds, so the clone has something to go on.";
}

// Puts PULSE_SERVER back as it was when the test's daemon is gone.
class PulseEnvironment {
public:
    // Reads PULSE_SERVER at construction, so the object must be created before exportServer
    // overwrites the variable.
    PulseEnvironment()
    {
        if (const char* value = std::getenv("PULSE_SERVER")) previous_ = value;
    }
    ~PulseEnvironment()
    {
        if (previous_) ::setenv("PULSE_SERVER", previous_->c_str(), 1);
        else ::unsetenv("PULSE_SERVER");
    }

private:
    // Left empty when PULSE_SERVER was unset, so the destructor then removes the variable instead
    // of setting it.
    std::optional<std::string> previous_;
};

class VoiceSampleTest : public DubTest {
protected:
    fs::path sample() const { return dir / "home" / ".zorvella" / "voice_sample_en.m4a"; }
    fs::path take() const { return state->voiceSampleTakePath(); }
};

TEST_F(VoiceSampleTest, LengthRule)
{
    make();
    fs::create_directories(sample().parent_path());
    struct Case {
        double duration;
        bool kept;
        std::string shown;
    };
    // Exactly 12.0 is kept, so the limit is inclusive. Any duration below it, even 11.99, leaves
    // the accepted bytes in place.
    for (const Case& c : {Case{12.0, true, ""}, Case{11.99, false, "12"}, Case{11.6, false, "12"},
                          Case{0, false, "0"}, Case{4.4, false, "4"}, Case{30, true, ""}}) {
        SCOPED_TRACE(c.duration);
        // Both files are rewritten on each pass, because every case removes the take and a kept
        // case also replaces the accepted sample.
        writeBytes(sample(), "accepted");
        writeBytes(take(), "take");
        // Cleared so that a kept case is not judged by the message left over from an earlier
        // rejected one.
        state->errorMessage = std::nullopt;
        state->checkVoiceSample(c.duration);
        EXPECT_FALSE(fs::exists(take()));
        EXPECT_TRUE(state->voiceSampleSaved());
        EXPECT_EQ(*readFileBytes(sample()), c.kept ? "take" : "accepted");
        if (c.kept) EXPECT_EQ(state->errorMessage(), std::nullopt);
        else EXPECT_EQ(state->errorMessage(), shortMessage(c.shown));
    }
    // No accepted sample before: a short take leaves none and says so.
    fs::remove(sample());
    writeBytes(take(), "take");
    state->checkVoiceSample(3);
    EXPECT_FALSE(state->voiceSampleSaved());
    EXPECT_FALSE(fs::exists(sample()));
}

TEST_F(VoiceSampleTest, RecloneForgetsTheProviderVoicesPerSource)
{
    setSecret("zorvella.openAIKey", "sk-test");
    int dubs = 0;
    // Replaces the dubbing run with a counter, so only the number of dub starts is checked and the
    // returned SilentLines stay empty.
    dubbing.runV5 = [&dubs](const fs::path&, const std::string&, const std::string&, const DubStepHandler&,
                            std::stop_token) -> Result<DubPipeline::SilentLines> {
        ++dubs;
        return {};
    };
    make();
    const fs::path folder = openProject();
    auto setVoices = [&] {
        for (const char* key : {"zorvella.fishVoiceID", "zorvella.cartesiaVoiceID", "zorvella.minimaxVoiceID",
                                "zorvella.myVoiceID"})
            setSetting(key, std::string("voice"));
    };
    // A reclone must clear the three provider IDs but leave zorvella.myVoiceID at "voice".
    auto forgotten = [] {
        auto& s = SettingsStore::shared();
        return !s.stringValue("zorvella.fishVoiceID") && !s.stringValue("zorvella.cartesiaVoiceID") &&
               !s.stringValue("zorvella.minimaxVoiceID") && s.stringValue("zorvella.myVoiceID") == "voice";
    };

    setVoices();
    state->recloneVoice();  // original plays: only the settings
    EXPECT_TRUE(forgotten());
    drainMainQueue();
    EXPECT_EQ(state->reloads, 0);
    EXPECT_EQ(state->dubStatus(), "idle");

    writeDub(folder, "es", {unit(0, "Hola", 1, 1)});
    state->setAudioLanguage("es");
    // The reload count is taken after setAudioLanguage, so only the reclone's own reload is
    // counted.
    const int reloads = state->reloads;
    setVoices();
    state->recloneVoice();  // a current dub: the preview is rebuilt, no dub
    EXPECT_TRUE(forgotten());
    EXPECT_EQ(state->reloads, reloads + 1);
    EXPECT_EQ(state->dubStatus(), "idle");

    fs::remove(folder / "dub_es_fx.json");  // no longer current
    // While another run is marked as working, the reclone starts no job.
    state->dubStatus = "working";
    state->recloneVoice();  // another run works: nothing more
    EXPECT_EQ(state->runningJobs(), 0u);
    state->dubStatus = "idle";
    // Idle, with no current dub, the reclone starts exactly one dub. waitForJobs must finish
    // before the counter is read.
    state->recloneVoice();
    waitForJobs();
    EXPECT_EQ(dubs, 1);
}

// Records from the daemon's sine source until the recorder has reported `seconds`.
double recordTake(AppState& state, double seconds)
{
    // Pumps the Qt event loop until the recorder's reported duration reaches `seconds` or 120
    // seconds pass. It returns the input level read while the take is still recording.
    state.startVoiceSample();
    EXPECT_TRUE(state.voiceSampleRecording());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (state.voiceSampleDuration() < seconds && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double level = state.voiceSampleLevel();
    state.voiceSampleRecording = false;
    state.stopVoiceSample();
    return level;
}

TEST_F(VoiceSampleTest, TakesFromAPulseAudioSineSource)
{
    // Declared before the server, so it is destroyed after it: PULSE_SERVER is restored only once
    // the daemon is gone.
    PulseEnvironment environment;
    PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    make();

    // A 13-second take is kept.
    EXPECT_GT(recordTake(*state, 13.0), 0.3);
    // Saving happens after the recording stops, so the test waits for it separately, for up to 60
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!state->voiceSampleSaved() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(state->voiceSampleSaved()) << state->errorMessage().value_or("");
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    const auto accepted = readFileBytes(sample());
    ASSERT_TRUE(accepted);

    // A 5-second take keeps the earlier sample and shows the message.
    recordTake(*state, 5.0);
    // This wait reuses the first deadline with 60 more seconds, which bounds both takes together.
    while (!state->errorMessage() && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(state->errorMessage());
    // Checks only the prefix, because the seconds shown depend on how long the real recording
    // turned out to be.
    EXPECT_EQ(state->errorMessage()->rfind("The recording is too short (", 0), 0u) << *state->errorMessage();
    EXPECT_TRUE(state->voiceSampleSaved());
    EXPECT_EQ(readFileBytes(sample()), accepted);
    EXPECT_FALSE(fs::exists(take()));
}

TEST_F(VoiceSampleTest, ARecorderThatCannotStartShowsItsError)
{
    PulseEnvironment environment;
    PulseServer pulse;  // no microphone at all
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    make();
    // With no source on the daemon the recorder fails at once, so no recording flag is set and the
    // error shows immediately.
    state->startVoiceSample();
    EXPECT_FALSE(state->voiceSampleRecording());
    EXPECT_EQ(state->errorMessage(), "No microphone found");
}

}  // namespace
}  // namespace zv::testing
