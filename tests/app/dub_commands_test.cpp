// Audio language switches, dub starts, the pipeline choice, dub and transcription ends, the
// step order, and jobs of a closed project or another language.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/lane_voice.h"
#include "dub_fixture.h"
#include "dubbing/engine/dub_choice.h"
#include "l10n/l10n.h"
#include "support/fake_speech_server.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// A gate a fake engine call waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

struct PipelineCalls {
    std::mutex mutex;
    std::vector<std::string> calls;  // "v5 <lang> <voice>" / "legacy <lang> <voice>"
    void add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

class DubCommandsTest : public DubTest {
protected:
    void SetUp() override
    {
        DubTest::SetUp();
        // Both pipelines write a current dub of one unit in the asked language.
        auto makeDub = [this](const std::string& road) {
            return [this, road](const fs::path& dir, const std::string& lang, const std::string& voice,
                                const DubStepHandler& onStep, std::stop_token) -> Result<DubPipeline::SilentLines> {
                calls->add(road + " " + lang + " " + voice);
                if (gate) gate->wait();
                for (const char* step : {"transcribe", "translate", "tts 1/1", "assemble"}) onStep(step);
                if (failWith) return fail("Zorvella.DubV5", 61, *failWith);
                writeDub(dir, lang, {unit(0, "[" + lang + "] line", 0.5, 1.5)});
                return DubPipeline::SilentLines{};
            };
        };
        dubbing.runV5 = makeDub("v5");
        dubbing.fixedLegacy = makeDub("legacy");
    }

    std::shared_ptr<PipelineCalls> calls = std::make_shared<PipelineCalls>();
    std::shared_ptr<Gate> gate;
    std::optional<std::string> failWith;
};

TEST_F(DubCommandsTest, SetAudioLanguageTable)
{
    setSecret("zorvella.openAIKey", "sk-test");
    make();
    // No project: nothing.
    state->setAudioLanguage("es");
    EXPECT_EQ(state->audioLanguage(), "original");
    EXPECT_EQ(state->dubStatus(), "idle");

    const fs::path folder = openProject();
    // The source that plays already: no reload, no refresh.
    state->setAudioLanguage("original");
    drainMainQueue();
    EXPECT_EQ(state->reloads, 0);

    // Narration missing: the sheet opens, the source stays.
    state->setAudioLanguage("narration");
    EXPECT_TRUE(state->showNarrationSheet());
    EXPECT_EQ(state->audioLanguage(), "original");

    // Narration present: it plays, the original line shows.
    state->showNarrationSheet = false;
    writeBytes(folder / "dub_narration.m4a", "audio");
    state->setAudioLanguage("narration");
    EXPECT_EQ(state->audioLanguage(), "narration");
    EXPECT_TRUE(state->showOriginalSubtitle());
    drainMainQueue();
    EXPECT_EQ(state->reloads, 1);

    // A current dub: its units and lines, the translated line shows, the stale set is emptied.
    writeDub(folder, "es", {unit(0, "Hola", 1, 2)});
    state->staleUnitIDs = std::set<int>{4};
    state->setAudioLanguage("es");
    EXPECT_EQ(state->audioLanguage(), "es");
    EXPECT_TRUE(state->staleUnitIDs().empty());
    ASSERT_EQ(state->subtitleClips().size(), 1u);
    EXPECT_EQ(state->subtitleClips()[0].text, "Hola");
    EXPECT_TRUE(state->showTranslatedSubtitle());
    EXPECT_FALSE(state->showOriginalSubtitle());

    // Another dubbed language shows its own units, never the first one's.
    writeDub(folder, "fr", {unit(0, "Bonjour", 1, 2)});
    state->setAudioLanguage("fr");
    EXPECT_EQ(state->dubUnits()[0].tgtText, "Bonjour");
    EXPECT_EQ(state->subtitleClips()[0].text, "Bonjour");

    // No current dub: a dub starts, the source stays; while it works nothing else starts.
    gate = std::make_shared<Gate>();
    state->isPlaying = true;
    state->setAudioLanguage("de");
    EXPECT_EQ(state->audioLanguage(), "fr");
    EXPECT_EQ(state->dubStatus(), "working");
    EXPECT_FALSE(state->isPlaying());
    state->setAudioLanguage("it");
    EXPECT_EQ(state->audioLanguage(), "fr");
    gate->open();
    waitForJobs();
    EXPECT_EQ(calls->calls, std::vector<std::string>{"v5 de auto"});
    EXPECT_EQ(state->audioLanguage(), "de");
}

TEST_F(DubCommandsTest, UnsafeLanguageCodesTouchNoFile)
{
    make();
    const fs::path folder = openProject();
    setSecret("zorvella.openAIKey", "sk-test");
    for (const std::string code : {"../es", "es/x", "", "e s", ".."}) {
        state->setAudioLanguage(code);
        state->startDub(code);
        state->setDubTargetLanguage(code);
    }
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->dubTargetLang(), "en");
    EXPECT_EQ(state->audioLanguage(), "original");
    EXPECT_TRUE(calls->calls.empty());
}

TEST_F(DubCommandsTest, FocusAndTargetLanguage)
{
    setSecret("zorvella.openAIKey", "sk-test");
    make();
    const fs::path folder = openProject();
    state->focusSubtitleTrack(TimelineV3TrackKind::captions);
    EXPECT_TRUE(state->showOriginalSubtitle());
    EXPECT_FALSE(state->showTranslatedSubtitle());
    EXPECT_EQ(SettingsStore::shared().boolValue("zorvella.showOriginalSubtitle"), true);
    state->focusSubtitleTrack(TimelineV3TrackKind::audio);
    EXPECT_TRUE(state->showOriginalSubtitle());
    EXPECT_FALSE(state->showTranslatedSubtitle());
    state->focusSubtitleTrack(TimelineV3TrackKind::dubbing);
    EXPECT_FALSE(state->showOriginalSubtitle());
    EXPECT_EQ(SettingsStore::shared().boolValue("zorvella.showTranslatedSubtitle"), true);

    // While the original plays only the setting changes.
    state->setDubTargetLanguage("ja");
    EXPECT_EQ(state->dubTargetLang(), "ja");
    EXPECT_EQ(SettingsStore::shared().stringValue("zorvella.dubTargetLang"), "ja");
    EXPECT_EQ(state->audioLanguage(), "original");
    EXPECT_EQ(state->dubStatus(), "idle");

    // While "ja" plays: to "en" with a current dub switches, without one starts its dub.
    writeDub(folder, "ja", {unit(0, "こんにちは", 1, 2)});
    writeDub(folder, "en", {unit(0, "Hello", 1, 2)});
    state->setAudioLanguage("ja");
    state->setDubTargetLanguage("en");
    EXPECT_EQ(state->audioLanguage(), "en");
    state->setDubTargetLanguage("ko");
    EXPECT_EQ(state->audioLanguage(), "en");
    EXPECT_EQ(state->dubStatus(), "working");
    waitForJobs();
    EXPECT_EQ(state->audioLanguage(), "ko");
}

TEST_F(DubCommandsTest, VoicePerProviderWhenADubStarts)
{
    setSecret("zorvella.openAIKey", "sk-test");
    struct Case {
        std::string provider, voice, myVoice, expected;
    };
    const std::vector<Case> cases = {
        {"elevenlabs", "auto", "", "v5 es "},
        {"elevenlabs", "auto", "mine-1", "v5 es mine-1"},
        {"elevenlabs", "v-7", "mine-1", "v5 es v-7"},
        {"fish", "auto", "mine-1", "v5 es auto"},
        {"", "auto", "", "v5 es auto"},
        {"cartesia", "c-3", "", "v5 es c-3"},
    };
    for (const Case& c : cases) {
        setSetting("zorvella.ttsProvider", c.provider);
        setSetting("zorvella.dubVoice", c.voice);
        setSetting("zorvella.myVoiceID", c.myVoice);
        calls->calls.clear();
        make();
        openProject();
        state->startDub("es");
        waitForJobs();
        EXPECT_EQ(calls->calls, std::vector<std::string>{c.expected}) << c.provider << "/" << c.voice;
        EXPECT_EQ(state->dubTargetLang(), "en");  // startDub leaves the target alone
    }
}

TEST_F(DubCommandsTest, PipelineChoiceTable)
{
    const std::string logLine = "未设置 OpenAI Key(~/.zorvella/openai.key)→ 走 legacy(v4)管线";
    enum class Key { store, env, file, notText, none };
    struct Case {
        std::string pipeline;
        Key openAI;
        bool eleven;
        std::string road;  // "v5", "legacy" or "failed"
        bool logged;
        std::string said = "OpenAI key";  // in the message of a failed run
        bool relay = false;               // a relay address is saved
    };
    const std::vector<Case> cases = {
        {"legacy", Key::store, true, "legacy", false},
        {" legacy", Key::store, true, "v5", false},
        {"Legacy", Key::store, true, "v5", false},
        {"", Key::env, false, "v5", false},
        {"", Key::file, false, "v5", false},
        {"", Key::none, true, "legacy", true},
        {"", Key::none, false, "failed", false},
        {"legacy", Key::none, true, "legacy", false},
        // Asked for, the fixed-voice road names the key it lacks, not the OpenAI key.
        {"legacy", Key::store, false, "failed", false, "ElevenLabs key missing"},
        {"legacy", Key::none, false, "failed", false, "ElevenLabs key missing"},
        // A key file that is not text is no key, and when that leaves the run without one, it says so.
        {"", Key::notText, true, "legacy", true},
        {"", Key::notText, false, "failed", false, "openai.key is not text (not UTF-8)"},
        // A relay address carries the current road without the OpenAI key, ahead of ElevenLabs.
        {"", Key::none, false, "v5", false, "", true},
        {"", Key::none, true, "v5", false, "", true},
        {"legacy", Key::none, true, "legacy", false, "", true},
        {"legacy", Key::none, false, "failed", false, "ElevenLabs key missing", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        setSetting("zorvella.dubPipeline", c.pipeline);
        (void)SecretStore::shared().remove("zorvella.openAIKey");
        (void)SecretStore::shared().remove("zorvella.elevenLabsKey");
        ::unsetenv("ZORVELLA_OPENAI_KEY");
        std::error_code ignored;
        fs::remove(dir / "home" / ".zorvella" / "openai.key", ignored);
        if (c.openAI == Key::store) setSecret("zorvella.openAIKey", "sk-store");
        if (c.openAI == Key::env) ::setenv("ZORVELLA_OPENAI_KEY", "sk-env", 1);
        if (c.openAI == Key::file) dir.write("home/.zorvella/openai.key", "sk-file\n");
        if (c.openAI == Key::notText) dir.write("home/.zorvella/openai.key", "sk-\xff\xfe\n");
        if (c.eleven) setSecret("zorvella.elevenLabsKey", "xi-key");
        if (c.relay) {
            setSetting("zorvella.backendURL", std::string("https://relay.example.com"));
        } else {
            ASSERT_TRUE(SettingsStore::shared().remove("zorvella.backendURL").has_value());
        }
        calls->calls.clear();
        make();
        const fs::path folder = openProject("rec_2024010" + std::to_string(n++) + "_090000");
        state->startDub("es");
        waitForJobs();
        if (c.road == "failed") {
            EXPECT_TRUE(calls->calls.empty());
            EXPECT_EQ(state->dubStatus(), "failed");
            ASSERT_TRUE(state->errorMessage());
            EXPECT_NE(state->errorMessage()->find(c.said), std::string::npos) << *state->errorMessage();
        } else {
            EXPECT_EQ(calls->calls, std::vector<std::string>{c.road + " es auto"});
            EXPECT_EQ(state->dubStatus(), "idle");
        }
        auto log = readFileBytes(folder / "dub_debug.log");
        EXPECT_EQ(log && log->find(logLine) != std::string::npos, c.logged);
    }
}

TEST_F(DubCommandsTest, ADubPublishesStepsInOrderAndEndsPlayingIt)
{
    setSecret("zorvella.openAIKey", "sk-test");
    make();
    const fs::path folder = openProject();
    // An earlier dub of another language is in view with a stale mark.
    writeDub(folder, "fr", {unit(0, "Bonjour", 1, 2)});
    state->setAudioLanguage("fr");
    state->setAudioLanguage("original");
    state->staleUnitIDs = std::set<int>{0};

    std::vector<std::string> steps;
    QObject context;
    QObject::connect(state.get(), &AppState::changed, &context, [&](StateField field) {
        if (field == StateField::dubStep) steps.push_back(state->dubStep());
    });
    state->startDub("es");
    waitForJobs();
    EXPECT_EQ(steps, (std::vector<std::string>{"", "transcribe", "translate", "tts 1/1", "assemble", ""}));
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->audioLanguage(), "es");
    EXPECT_TRUE(state->showTranslatedSubtitle());
    ASSERT_EQ(state->dubUnits().size(), 1u);
    EXPECT_EQ(state->dubUnits()[0].tgtText, "[es] line");
    ASSERT_EQ(state->subtitleClips().size(), 1u);
    EXPECT_EQ(state->subtitleClips()[0].text, "[es] line");
    EXPECT_FALSE(state->subtitleClips()[0].stale);
    EXPECT_GE(state->reloads, 1);
}

// A dub that left a line without sound is a dub: it plays, the banner says how many lines are
// silent with the service's last answer, and the silent line waits stale, without a subtitle.
TEST_F(DubCommandsTest, ADubWithASilentLineIsToldAndLeavesItStale)
{
    setSecret("zorvella.openAIKey", "sk-test");
    dubbing.runV5 = [this](const fs::path& dir, const std::string& lang, const std::string&, const DubStepHandler&,
                           std::stop_token) -> Result<DubPipeline::SilentLines> {
        DubUnit silent = unit(1, "[" + lang + "] second", 3, 0);
        writeDub(dir, lang, {unit(0, "[" + lang + "] first", 0.5, 1.5), silent});
        DubPipeline::SilentLines lines;
        lines.count = 1;
        lines.total = 2;
        lines.lastFailure = Error{"Zorvella.HTTP", 4, "The request timed out."};
        return lines;
    };
    make();
    openProject();
    state->startDub("es");
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->audioLanguage(), "es");
    EXPECT_EQ(state->errorMessage(), "1 of 2 lines have no sound: The request timed out.");
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});
    ASSERT_EQ(state->subtitleClips().size(), 1u);
    EXPECT_EQ(state->subtitleClips()[0].text, "[es] first");
}

// The fixed-voice dub against a stand-in ElevenLabs that refuses one cue twice: the dub plays,
// the banner says how many lines have no sound with the service's last answer, and no subtitle
// of the silent cue shows (what the preview and the export read); its line on the timeline is
// kept, marked stale, since an edit writes the subtitles back from those lines.
TEST_F(DubCommandsTest, AFixedVoiceDubWithASilentCueIsToldAndShowsNoSubtitleOverIt)
{
    FakeSpeechServer server;
    ElevenLabsRouteConfig config;
    server.addElevenLabsRoutes(config);
    // Every request names its neighbours' texts too: the cue is known by its own.
    const std::string speech = "/v1/text-to-speech/" + config.voices.front();
    server.addRoute(speech, [](const RecordedRequest& r, std::vector<std::string>&) {
        if (Json::parse(r.body).value("text", "") == "Dos.")
            return RouteReply{500, "application/json", R"({"detail":"busy"})"};
        return RouteReply{200, "audio/mpeg", makeMp3Bytes(0.5)};
    });
    ::setenv("ZORVELLA_ELEVENLABS_BASE", server.baseURL().c_str(), 1);
    setSecret("zorvella.elevenLabsKey", config.key);  // and no OpenAI key: the fixed-voice pipeline
    setSetting("zorvella.ttsProvider", std::string("elevenlabs"));
    setSetting("zorvella.dubVoice", config.voices.front());
    dubbing.fixedLegacy = {};  // the engine's own
    make();
    const fs::path folder = openProject();
    writeBytes(folder / "dub_es.srt", "1\n00:00:01,000 --> 00:00:02,000\nUno.\n\n"
                                      "2\n00:00:03,000 --> 00:00:04,000\nDos.\n\n"
                                      "3\n00:00:05,000 --> 00:00:06,000\nTres.\n\n");
    state->startDub("es");
    waitForJobs();
    ::unsetenv("ZORVELLA_ELEVENLABS_BASE");

    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->audioLanguage(), "es");
    ASSERT_TRUE(state->errorMessage());
    EXPECT_EQ(state->errorMessage()->rfind("1 of 3 lines have no sound: ElevenLabs answered HTTP 500", 0), 0u)
        << *state->errorMessage();
    EXPECT_EQ(server.requestCount(speech), 4u);

    std::vector<std::string> shown;
    for (const SubCue& cue : DubbingEngine::screenSubtitleCues(folder, "es", 0)) shown.push_back(cue.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Uno.", "Tres."}));
    const auto& lines = state->subtitleClips();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text, "Dos.");
    EXPECT_TRUE(lines[1].stale);
    EXPECT_FALSE(lines[0].stale || lines[2].stale);
}

TEST_F(DubCommandsTest, ALateStepNeverOverwritesTheEmptiedStep)
{
    setSecret("zorvella.openAIKey", "sk-test");
    auto saved = std::make_shared<DubStepHandler>();
    dubbing.runV5 = [saved](const fs::path&, const std::string&, const std::string&, const DubStepHandler& onStep,
                            std::stop_token) -> Result<DubPipeline::SilentLines> {
        *saved = onStep;
        onStep("tts 1/2");
        return fail("Zorvella.DubV5", 61, "boom");
    };
    make();
    openProject();
    state->startDub("es");
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "failed");
    EXPECT_EQ(state->errorMessage(), state->l10n().format(L10nKey::dubFailed, {std::string("boom")}));
    (*saved)("tts 2/2");  // a straggler after the end
    drainMainQueue();
    EXPECT_EQ(state->dubStep(), "");
    EXPECT_EQ(state->audioLanguage(), "original");
}

TEST_F(DubCommandsTest, ClosingDuringADubChangesNothingOfTheNextProject)
{
    setSecret("zorvella.openAIKey", "sk-test");
    gate = std::make_shared<Gate>();
    make();
    const fs::path first = openProject("rec_20240101_090000");
    state->startDub("es");
    EXPECT_EQ(state->dubStatus(), "working");
    const fs::path second = openProject("rec_20240202_090000");
    EXPECT_EQ(state->dubStatus(), "idle");
    gate->open();
    waitForJobs();
    EXPECT_EQ(state->currentProject(), second);
    EXPECT_EQ(state->audioLanguage(), "original");
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->dubStep(), "");
    EXPECT_TRUE(state->dubUnits().empty());
    // The run's files went to its own project.
    EXPECT_TRUE(fs::exists(first / "dub_es.units.json"));
    EXPECT_FALSE(fs::exists(second / "dub_es.units.json"));
}

TEST_F(DubCommandsTest, TranscriptionEndsAndSubtitleSwitch)
{
    auto result = std::make_shared<Status>();
    dubbing.transcribe = [result](const fs::path& dir, const DubStepHandler& onStep, std::stop_token) -> Status {
        onStep("transcribe");
        if (!*result) return *result;
        EXPECT_TRUE(writeFileAtomically(dir / "transcript.srt", "1\n00:00:00,500 --> 00:00:01,500\nHi\n\n"));
        return {};
    };
    make();
    const fs::path folder = openProject();
    state->showSubtitles = false;

    *result = fail("Zorvella.DubV5", 61, "no words");
    state->isPlaying = true;
    state->toggleSubtitles();
    EXPECT_TRUE(state->showSubtitles());
    EXPECT_EQ(state->dubStatus(), "working");
    EXPECT_TRUE(state->isPlaying());  // a transcription does not pause
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->errorMessage(), "no words");

    // Off only reloads; on again transcribes.
    state->toggleSubtitles();
    EXPECT_EQ(state->dubStatus(), "idle");
    *result = Status{};
    state->errorMessage = std::nullopt;
    drainMainQueue();
    const int reloadsBefore = state->reloads;
    state->toggleSubtitles();
    waitForJobs();
    EXPECT_EQ(state->dubStatus(), "idle");
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    ASSERT_EQ(state->originalSubtitleClips().size(), 1u);
    EXPECT_EQ(state->subtitleClips()[0].text, "Hi");
    EXPECT_EQ(state->reloads, reloadsBefore + 1);

    // With a transcript, or while a dub plays, turning on only reloads.
    state->toggleSubtitles();
    state->toggleSubtitles();
    EXPECT_EQ(state->dubStatus(), "idle");
    fs::remove(folder / "transcript.srt");
    state->audioLanguage = "es";
    state->toggleSubtitles();
    state->toggleSubtitles();
    EXPECT_EQ(state->dubStatus(), "idle");
}

// The program closes just as a job has handed its result to the main thread: the result is
// dropped with the state, and the job's hold on its files ends without reaching into the gone
// state (its locks live as long as a hold on them).
TEST_F(DubTest, AStateGoneWhileAJobsResultWaitsDropsItAndItsHoldSafely)
{
    auto lent = std::make_shared<int>(0);  // shared by every copy of the engine call
    std::atomic<bool> called = false;
    dubbing.checkKeys = [](ServiceRun) -> Status { return {}; };
    dubbing.transcribe = [lent, &called](const fs::path&, const DubStepHandler&, std::stop_token) -> Status {
        called = true;
        return {};
    };
    make();
    openProject();
    const long copiesBefore = lent.use_count();
    state->transcribeProject();
    ASSERT_EQ(state->runningJobs(), 1u);
    // The worker's copy of the call goes when its thread ends, after it has posted its result;
    // the main thread runs no event meanwhile, so the result waits in its queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto workerEnded = [&] { return called && lent.use_count() == copiesBefore; };
    while (!workerEnded() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(workerEnded());
    EXPECT_TRUE(state->jobLocks().held(state->currentProject().value(), "original"));
    const std::weak_ptr<JobLocks> locks = state->jobLocks().weak_from_this();

    state.reset();
    EXPECT_FALSE(locks.expired()) << "the waiting result's hold keeps its locks";
    // The waiting result is dropped, and with it the hold and the last of the locks.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(locks.expired());
}

TEST(JobLocks, ALaterRequestWaitsForTheResources)
{
    const auto shared = std::make_shared<JobLocks>();
    JobLocks& locks = *shared;
    TempDir dir;
    auto first = locks.acquire(dir.path(), {"es", "tts_tmp"}, {});
    ASSERT_TRUE(first);
    // Another language without the scratch folder does not wait.
    auto other = locks.acquire(dir.path(), {"fr"}, {});
    ASSERT_TRUE(other);
    std::atomic<bool> got = false;
    std::jthread waiter([&](std::stop_token) {
        auto hold = locks.acquire(dir.path() / "." , {"es"}, {});
        got = hold.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(got);
    first->release();
    waiter.join();
    EXPECT_TRUE(got);
    // A stop ends the wait without the resources.
    auto held = locks.acquire(dir.path(), {"es"}, {});
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
    });
    EXPECT_FALSE(locks.acquire(dir.path(), {"es"}, stop.get_token()));
}

// The fixed-voice dub itself (against a stand-in ElevenLabs), both ways of choosing its road,
// under the default speech provider: once done, its language plays it, with its own waveform,
// in place of the dub of the current pipeline it replaced, and Export offers it.
TEST_F(DubTest, AFixedVoiceDubPlaysOnceMadeUnderTheDefaultProvider)
{
    FakeSpeechServer server;
    ElevenLabsRouteConfig config;
    config.voices = {"auto"};
    server.addElevenLabsRoutes(config);
    ::setenv("ZORVELLA_ELEVENLABS_BASE", server.baseURL().c_str(), 1);
    setSecret("zorvella.elevenLabsKey", config.key);
    const struct {
        const char* name;
        bool requested;  // "zorvella.dubPipeline" is "legacy" (with an OpenAI key)
    } roads[] = {{"asked for", true}, {"no OpenAI key", false}};
    int n = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        if (road.requested) {
            setSetting("zorvella.dubPipeline", std::string("legacy"));
            setSecret("zorvella.openAIKey", "sk-test");
        } else {
            ASSERT_TRUE(SettingsStore::shared().remove("zorvella.dubPipeline"));
            ASSERT_TRUE(SecretStore::shared().remove("zorvella.openAIKey"));
        }
        make();
        const fs::path folder = openProject("rec_2024020" + std::to_string(n++) + "_090000");
        writeDub(folder, "es", {unit(0, "Hola mundo.", 0, 1.5), unit(1, "Adios.", 2, 1)});
        writeBytes(folder / "dub_es.srt", config.transcript);
        const size_t spoken = server.requestCount("/v1/text-to-speech/auto");
        state->startDub("es");
        waitForJobs();

        EXPECT_EQ(state->dubStatus(), "idle") << state->errorMessage().value_or("");
        EXPECT_EQ(server.requestCount("/v1/text-to-speech/auto"), spoken + 2);
        EXPECT_NE(readFileBytes(folder / "dub_es_fx.m4a").value_or("audio"), "audio") << "the new dub is in place";
        EXPECT_EQ(state->audioLanguage(), "es");
        EXPECT_TRUE(DubbingEngine::hasCurrentDub(folder, "es")) << "offered in Export";
        EXPECT_EQ(laneVoice(folder, "es").file, folder / "dub_es_fx.m4a");
        EXPECT_EQ(state->waveformKey, "dub_es") << "the fixed-voice dub plays, not the cloud's or the microphone";
    }
    ::unsetenv("ZORVELLA_ELEVENLABS_BASE");
}

}  // namespace
}  // namespace zv::testing
