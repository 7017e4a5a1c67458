// The dub review: opening it, AI shortening (flag rule, one per unit, a language switch during
// it), regenerating a line and applying the review, their locks and their voice gate.

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "dub_fixture.h"
#include "l10n/l10n.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// A one-shot gate shared between a test and the fake engine calls: the fake blocks in wait() on a
// job thread until the test calls open(), and once opened it stays open, so every later wait
// returns at once.
class Latch {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the mutex before the notify, so a waiter that has just checked the
        // predicate cannot miss the opening and sleep forever.
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and lets a wait that starts after open() return
        // without blocking.
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Installs fakes for shortening and speech, then opens a project with an es dub of two units and a
// fr dub of two units, and selects es. The fakes read the fields below at call time, so a test
// sets them before it starts a job.
class ReviewTest : public DubTest {
protected:
    void SetUp() override
    {
        DubTest::SetUp();
        // Runs on a job thread, not the caller's: the tests call shortenUnit and only afterwards
        // open the gate, which would otherwise deadlock.
        dubbing.shorten = [this](const DubUnit& unit, const std::string& lang, std::stop_token) -> Result<std::string> {
            if (shortenGate) shortenGate->wait();
            if (shortenFails) return fail("Zorvella.DubV5", 61, "AI 缩短返回为空");
            // With no fixed text set, the answer is the language tag plus the first two bytes of
            // the line, so unit 1 of es ("0123…") becomes "[es] 01".
            return shorter.empty() ? "[" + lang + "] " + unit.tgtText.substr(0, 2) : shorter;
        };
        // Speaks stale lines again: re-times every unit one second apart and writes the files,
        // audio first (the audio's bytes name the units it was made from).
        dubbing.synthesize = [this](const fs::path& dir, const std::string& lang, const std::string& voice,
                                    double duration, std::vector<DubUnit>& units, bool realign,
                                    const DubStepHandler& onStep,
                                    std::stop_token) -> Result<DubPipeline::SilentLines> {
            {
                // Several runs may enter at once, so the call log and the counters are kept under
                // the mutex; peakInside keeps the highest number of runs seen inside together,
                // which a test expects to be 1.
                std::lock_guard lock(mutex);
                voices.push_back(voice);
                durations.push_back(duration);
                // Every speech run these tests start is expected to ask for realignment.
                EXPECT_TRUE(realign);
                ++inside;
                peakInside = std::max(peakInside, inside);
            }
            // The gate is waited on only after inside is raised, so WAIT_INSIDE_SYNTHESIS sees the
            // run as inside while it blocks here.
            if (synthGate) synthGate->wait();
            // The state's own step text before this call is "tts 0/1", which the tests check right
            // after a regeneration starts.
            onStep("tts 1/1");
            std::string names;
            DubPipeline::SilentLines silent;
            silent.total = units.size();
            for (auto& u : units) {
                // Placing each unit at its index gives unit 1 the start 1.0, the "run's timing"
                // the tests check after merging typed text.
                u.placedStart = static_cast<double>(u.i);
                // The audio file's bytes become every spoken text followed by "|", for example
                // "Buenas|0123…|", so a test can tell which units the audio was made from.
                names += u.tgtText + "|";
                // The service refuses this line: it stays silent, with the length 0.
                const bool refused = !refusedText.empty() && u.tgtText == refusedText;
                // A spoken line lasts at least one second; a refused one gets 0, which later hides
                // its subtitle and marks it stale again on reopening.
                u.tgtDuration = refused ? 0.0 : std::max(u.tgtDuration, 1.0);
                if (refused) {
                    ++silent.count;
                    // This failure, with the silent count and total, becomes the banner "1 of 2
                    // lines have no sound: …" that the refusal test expects.
                    silent.lastFailure = withFailure(Error{"Zorvella.DubV5", 61, "HTTP 500 down"},
                                                     "%@ answered HTTP %d: %@",
                                                     {std::string("Fish Audio"), std::int64_t{500}, ServiceText{"down"}});
                }
            }
            // The silent-line count is returned even when lines were refused; only synthFails
            // turns the run into an error.
            Result<DubPipeline::SilentLines> result = silent;
            // A failed run writes neither file, so the project's files stay as they were before
            // the apply.
            if (synthFails) result = fail("Zorvella.DubV5", 61, "TTS failed");
            else {
                EXPECT_TRUE(writeFileAtomically(dir / ("dub_" + lang + "_fx.m4a"), names));
                EXPECT_TRUE(DubPipeline::saveUnits(dir, lang, units));
            }
            // The count drops only after both files are written, so a run counts as inside for as
            // long as it can touch the language's files.
            std::lock_guard lock(mutex);
            --inside;
            return result;
        };
        // The state must exist before openProject, which changes its project and phase.
        make();
        folder = openProject();
        // Unit 1 of es is 40 characters long, lasts 5 seconds in a 4-second slot and is flagged,
        // so shortening has work to do.
        DubUnit tooLong = unit(1, "0123456789012345678901234567890123456789", 2, 5.0);
        tooLong.flag = "tooLong";
        tooLong.slot = 4.0;
        writeDub(folder, "es", {unit(0, "Hola", 0.5, 1), tooLong});
        writeDub(folder, "fr", {unit(0, "Bonjour", 0.5, 1), unit(1, "Salut tout le monde", 2, 2)});
        // Selecting es loads its units into memory; OpeningTheReview relies on this file holding
        // two units.
        state->setAudioLanguage("es");
        ASSERT_EQ(state->audioLanguage(), "es");
    }

    fs::path folder;
    // Null means no waiting.
    std::shared_ptr<Latch> shortenGate;
    std::shared_ptr<Latch> synthGate;
    bool shortenFails = false;
    bool synthFails = false;
    std::string refusedText;  // the synthesis leaves a line of this text without sound
    // Empty means the shorten fake builds its own answer from the line.
    std::string shorter;
    std::mutex mutex;
    std::vector<std::string> voices;
    std::vector<double> durations;
    // The number of speech runs inside the fake right now, guarded by mutex.
    int inside = 0;
    int peakInside = 0;
};

TEST_F(ReviewTest, OpeningTheReview)
{
    // Emptying the in-memory units shows that opening reads the two units back from the file.
    state->dubUnits = std::vector<DubUnit>{};
    state->openDubReview();
    EXPECT_TRUE(state->showDubReview());
    EXPECT_EQ(state->dubUnits().size(), 2u);

    state->showDubReview = false;
    // A units file with no units refuses the review and points to the v5 engine.
    writeBytes(folder / "dub_es.units.json", "[]");
    state->openDubReview();
    EXPECT_FALSE(state->showDubReview());
    ASSERT_TRUE(state->hintMessage());
    EXPECT_EQ(state->hintMessage()->rfind("Editable captions need the v5 engine — set your OpenAI key", 0), 0u);

    // A unit missing its fields and text that is not JSON both keep the review closed and show
    // some hint.
    for (const char* bad : {"[{\"i\":0}]", "not json"}) {
        writeBytes(folder / "dub_es.units.json", bad);
        state->hintMessage = std::nullopt;
        state->openDubReview();
        EXPECT_FALSE(state->showDubReview());
        EXPECT_TRUE(state->hintMessage());
    }
    // With the original sound selected there is no dub, and opening does nothing at all, not even
    // a hint.
    state->setAudioLanguage("original");
    state->hintMessage = std::nullopt;
    state->openDubReview();
    EXPECT_FALSE(state->showDubReview());
    EXPECT_EQ(state->hintMessage(), std::nullopt);
}

TEST_F(ReviewTest, ShorteningFlagTable)
{
    struct Case {
        std::string flag;
        double tgtDuration, slot, srcStart, srcEnd, gapAfter;
        std::string oldText, newText;
        std::string flagAfter;
    };
    // Each pair of strings is 40 characters shortened to 30; the CJK and emoji rows are longer in
    // bytes but count the same.
    const std::string forty(40, 'a'), thirty(30, 'b');
    const std::string cjk40 = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "字";
        return s;
    }();
    const std::string emoji30 = [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "👍🏽";  // one character each, two code points
        return s;
    }();
    // In the comments the left value is the slot times 1.05 (4.0 gives 4.2) and the right one the
    // old length scaled by the character ratio (5.0 × 30/40 = 3.75); the flag clears only when the
    // left is at least the right.
    const std::vector<Case> cases = {
        {"tooLong", 5.0, 4.0, 0, 0, 0, forty, thirty, ""},           // 4.2 >= 3.75
        {"tooLong", 5.0, 3.5, 0, 0, 0, forty, thirty, "tooLong"},    // 3.675 < 3.75
        {"tooLong", 5.0, 4.0, 0, 0, 0, cjk40, emoji30, ""},          // counted as characters
        {"tooLong", 5.0, 3.5, 0, 0, 0, cjk40, emoji30, "tooLong"},
        {"tooLong", 0.3, 0, 10.0, 10.1, 0, "aa", "a", ""},           // slot 0.25: 0.2625 >= 0.15
        {"tooLong", 0.6, 0, 10.0, 10.1, 0, "aa", "aa", "tooLong"},   // 0.2625 < 0.6
        {"", 5.0, 0.1, 0, 0, 0, forty, thirty, ""},
        {"other", 5.0, 9, 0, 0, 0, forty, thirty, "other"},          // only "tooLong" clears
    };
    // Numbers each case in failure output.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        DubUnit u = unit(5, c.oldText, 1, c.tgtDuration);
        u.flag = c.flag;
        u.slot = c.slot;
        u.srcStart = c.srcStart;
        u.srcEnd = c.srcEnd;
        u.gapAfter = c.gapAfter;
        // Each case starts from a single unit and an empty stale set, so no earlier case leaks
        // into it.
        state->dubUnits = std::vector<DubUnit>{u};
        state->staleUnitIDs = std::set<int>{};
        shorter = c.newText;
        state->shortenUnit(5);
        // The unit is marked as shortening as soon as the call returns, before the job runs.
        EXPECT_EQ(state->shorteningIDs(), std::set<int>{5});
        waitForJobs();
        EXPECT_TRUE(state->shorteningIDs().empty());
        ASSERT_EQ(state->dubUnits().size(), 1u);
        EXPECT_EQ(state->dubUnits()[0].tgtText, c.newText);
        EXPECT_EQ(state->dubUnits()[0].flag, c.flagAfter);
        // A shortened line is always stale, whatever happens to its flag, because its sound was
        // not made again.
        EXPECT_EQ(state->staleUnitIDs(), std::set<int>{5});
    }
}

TEST_F(ReviewTest, ShorteningOncePerUnitAndItsFailure)
{
    shortenGate = std::make_shared<Latch>();
    // Kept to show below that a shortening changes only memory, not the units file.
    const std::string unitsFile = *readFileBytes(folder / "dub_es.units.json");
    state->shortenUnit(1);
    // A second shortening of the same unit is dropped while the first runs, and an unknown id
    // starts nothing, so one job runs.
    state->shortenUnit(1);  // ignored while the first runs
    state->shortenUnit(42); // no such unit
    EXPECT_EQ(state->runningJobs(), 1u);
    shortenGate->open();
    waitForJobs();
    EXPECT_EQ(state->dubUnits()[1].tgtText, "[es] 01");
    EXPECT_EQ(*readFileBytes(folder / "dub_es.units.json"), unitsFile);  // nothing written

    shortenFails = true;
    // Unit 0 is "Hola"; the failure leaves it unchanged and clears the shortening mark.
    state->shortenUnit(0);
    waitForJobs();
    // The fake's own message is not shown; the state shows its own English text for this failure.
    EXPECT_EQ(state->errorMessage(), "The AI returned an empty shortened line");  // shown in the interface language
    EXPECT_TRUE(state->shorteningIDs().empty());
    EXPECT_EQ(state->dubUnits()[0].tgtText, "Hola");

    // Closing and reopening the review shows the saved text again; the id stays stale.
    state->openDubReview();
    // Opening the review again reloads the file, so the unsaved shortened text of unit 1 is gone.
    EXPECT_EQ(state->dubUnits()[1].tgtText, std::string("0123456789012345678901234567890123456789"));
    EXPECT_TRUE(state->staleUnitIDs().contains(1));
}

TEST_F(ReviewTest, ALanguageSwitchDuringAShorteningLeavesTheOtherLanguageAlone)
{
    shortenGate = std::make_shared<Latch>();
    state->shortenUnit(1);
    // The switch happens while the es shortening is held at its gate.
    state->setAudioLanguage("fr");
    const auto frUnits = state->dubUnits();
    const std::string frFile = *readFileBytes(folder / "dub_fr.units.json");
    shortenGate->open();
    waitForJobs();
    // The es result arrives after the switch and is dropped: fr units, stale set and shortening
    // marks are untouched.
    EXPECT_EQ(state->dubUnits(), frUnits);
    EXPECT_TRUE(state->staleUnitIDs().empty());
    EXPECT_TRUE(state->shorteningIDs().empty());
    // This edit writes the fr file, and its unit 1 still has the fr text, so nothing of the es
    // shortening reached it.
    state->editTranslation(0, "Bonsoir", true);
    auto saved = DubPipeline::readUnitsFile(folder / "dub_fr.units.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[1].tgtText, "Salut tout le monde");
    EXPECT_NE(*readFileBytes(folder / "dub_fr.units.json"), frFile);
}

TEST_F(ReviewTest, RegenerateAndApply)
{
    // Not stale: nothing.
    state->regenerateUnit(0);
    // A unit that is not stale is not regenerated, and no job starts.
    EXPECT_EQ(state->runningJobs(), 0u);

    // Editing makes unit 0 stale, which lets the regeneration start.
    state->editTranslation(0, "Buenas", true);
    state->regenerateUnit(0);
    EXPECT_EQ(state->regeneratingUnitIDs(), std::set<int>{0});
    EXPECT_EQ(state->dubStep(), "tts 0/1");
    waitForJobs();
    EXPECT_TRUE(state->regeneratingUnitIDs().empty());
    EXPECT_TRUE(state->staleUnitIDs().empty());
    EXPECT_EQ(state->dubStep(), "");
    // The voice comes from the dub's description, which writeDub writes with "voice":"auto".
    EXPECT_EQ(voices, std::vector<std::string>{"auto"});
    EXPECT_TRUE(std::isinf(durations.at(0)));  // no readable raw.mov
    auto log = readFileBytes(folder / "dub_debug.log");
    ASSERT_TRUE(log);
    // The run records a header line with the language, unit count and realign in dub_debug.log.
    EXPECT_NE(log->find("—— v5 审阅应用:lang=es 共 2 段 realign=true ——"), std::string::npos);

    // A failed apply leaves the sheet open and the stale set as it was.
    state->showDubReview = true;
    state->editTranslation(1, "Corto", true);
    synthFails = true;
    state->applyDubReview();
    // The apply reports working as soon as it is called, before its job runs.
    EXPECT_EQ(state->reviewStatus(), "working");
    waitForJobs();
    EXPECT_EQ(state->reviewStatus(), "idle");
    EXPECT_TRUE(state->showDubReview());
    // Unit 0 was made fresh by the regeneration above; only the line edited since stays stale
    // after the failed run.
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});
    EXPECT_EQ(state->errorMessage(), "TTS failed");

    // A successful apply closes it, empties the stale set and leaves the units of the file.
    synthFails = false;
    state->applyDubReview();
    waitForJobs();
    EXPECT_FALSE(state->showDubReview());
    EXPECT_TRUE(state->staleUnitIDs().empty());
    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    // After a successful apply the units in memory are exactly those the run saved, including the
    // fake's timing.
    EXPECT_EQ(state->dubUnits(), *file);
    EXPECT_EQ(state->dubUnits()[1].tgtText, "Corto");
    EXPECT_DOUBLE_EQ(state->dubUnits()[1].placedStart, 1.0);
}

// A line the service would not speak is told in the banner, stays stale (so it can be asked
// for again) and has no subtitle; an apply that leaves one keeps the review open.
TEST_F(ReviewTest, ALineLeftWithoutSoundIsToldAndStaysStale)
{
    // "1 of 2" comes from the fake's silent count and total, followed by the formatted failure.
    const std::string told = "1 of 2 lines have no sound: Fish Audio answered HTTP 500: “down”";
    // Whether a subtitle clip with this unit id exists.
    auto clipOf = [&](int id) {
        const auto& clips = state->subtitleClips();
        return std::find_if(clips.begin(), clips.end(), [id](const SubtitleClip& c) { return c.id == id; }) !=
               clips.end();
    };
    ASSERT_TRUE(clipOf(0));

    // One line regenerated and refused.
    refusedText = "Buenas";
    state->editTranslation(0, "Buenas", true);
    state->regenerateUnit(0);
    waitForJobs();
    EXPECT_EQ(state->errorMessage(), told);
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{0});
    // The fake gave the refused line the length 0, which removes its subtitle clip while unit 1
    // keeps its own.
    EXPECT_EQ(state->dubUnits()[0].tgtDuration, 0);
    EXPECT_FALSE(clipOf(0));
    EXPECT_TRUE(clipOf(1));

    // Asked for again, spoken: the word and the mark go.
    refusedText.clear();
    state->regenerateUnit(0);
    // Starting a new regeneration clears the previous banner at once.
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    waitForJobs();
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_TRUE(state->staleUnitIDs().empty());
    EXPECT_TRUE(clipOf(0));

    // An apply with the edited line refused: told, the review stays open, the line stale.
    state->openDubReview();
    ASSERT_TRUE(state->showDubReview());
    refusedText = "Corto";
    state->editTranslation(1, "Corto", true);
    state->applyDubReview();
    waitForJobs();
    EXPECT_EQ(state->errorMessage(), told);
    EXPECT_TRUE(state->showDubReview());
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});
    EXPECT_FALSE(clipOf(1));
    // A missing SRT file reads as empty, which also passes the check.
    const std::string srt = readFileBytes(folder / "dub_es.srt").value_or("");
    EXPECT_EQ(srt.find("Corto"), std::string::npos) << srt;

    // Reopened later (the stale marks gone with a language switch), the silent line is stale again.
    state->showDubReview = false;
    // Switching away and back drops the stale marks.
    state->setAudioLanguage("fr");
    state->setAudioLanguage("es");
    EXPECT_TRUE(state->staleUnitIDs().empty());
    state->openDubReview();
    // Reopening marks the line stale again, because its saved length is 0.
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});

    // Every line spoken: the review closes as before.
    refusedText.clear();
    state->applyDubReview();
    waitForJobs();
    EXPECT_FALSE(state->showDubReview());
    EXPECT_TRUE(state->staleUnitIDs().empty());
    EXPECT_EQ(state->errorMessage(), std::nullopt);
}

TEST_F(ReviewTest, ARegenerationBesideAnApplyRunsAfterIt)
{
    synthGate = std::make_shared<Latch>();
    state->editTranslation(0, "Buenas", true);
    state->editTranslation(1, "Corto", true);
    // The apply and the regeneration both start, but the fake's peak of 1 shows they never ran at
    // once.
    state->applyDubReview();
    state->regenerateUnit(0);
    EXPECT_EQ(state->runningJobs(), 2u);
    synthGate->open();
    waitForJobs();
    EXPECT_EQ(peakInside, 1);
    // The units file decodes and the audio was made from the same units.
    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    std::string names;
    for (const auto& u : *file) names += u.tgtText + "|";
    // The audio bytes list the same texts as the units file, so the two runs' writes did not mix.
    EXPECT_EQ(*readFileBytes(folder / "dub_es_fx.m4a"), names);
    EXPECT_EQ(state->reviewStatus(), "idle");
    EXPECT_TRUE(state->regeneratingUnitIDs().empty());
}

TEST_F(ReviewTest, ElevenLabsVoiceGate)
{
    // With this provider a voice is needed, and neither regenerating nor applying starts without
    // one.
    setSetting("zorvella.ttsProvider", "elevenlabs");
    state->editTranslation(0, "Buenas", true);
    state->regenerateUnit(0);
    EXPECT_EQ(state->errorMessage(), state->l10n().t(L10nKey::narrationNeedVoice));
    EXPECT_TRUE(state->regeneratingUnitIDs().empty());
    state->errorMessage = std::nullopt;
    // The apply is refused too: the status goes back to idle, not working.
    state->applyDubReview();
    EXPECT_EQ(state->reviewStatus(), "idle");
    EXPECT_TRUE(state->errorMessage());

    // The provider's voice setting alone is enough; unit 0 is still stale from the refused try, so
    // this regeneration runs.
    setSetting("zorvella.myVoiceID", "mine-9");
    state->regenerateUnit(0);
    waitForJobs();
    // Both the stored setting and the state's field are set; the next run uses "v-2", so the log
    // shows "mine-9" and then "v-2".
    setSetting("zorvella.dubVoice", "v-2");
    state->dubVoice = "v-2";
    state->editTranslation(0, "Hola otra vez", true);
    state->regenerateUnit(0);
    waitForJobs();
    EXPECT_EQ(voices, (std::vector<std::string>{"mine-9", "v-2"}));
}


// Waits, running the main thread, until the gated speech run is inside the engine (holding the
// language's files).
#define WAIT_INSIDE_SYNTHESIS()                                                                      \
    do {                                                                                             \
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);           \
        for (;;) {                                                                                   \
            {                                                                                        \
                std::lock_guard lock(mutex);                                                         \
                if (inside > 0) break;                                                               \
            }                                                                                        \
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);                                   \
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);                               \
        }                                                                                            \
    } while (false)

TEST_F(ReviewTest, TypingDuringARegenerationSurvivesItsEnd)
{
    synthGate = std::make_shared<Latch>();
    state->editTranslation(0, "Buenas", true);
    state->regenerateUnit(0);
    // Without this wait, the typing below could happen before the run has taken the files.
    WAIT_INSIDE_SYNTHESIS();
    const std::string duringRun = *readFileBytes(folder / "dub_es.units.json");
    // Two edits so that two undo steps exist below.
    state->editTranslation(1, "Cort", true);
    state->editTranslation(1, "Corto", true);
    // The run owns the language's files while it speaks: the typing waits in memory.
    EXPECT_EQ(*readFileBytes(folder / "dub_es.units.json"), duringRun);
    EXPECT_EQ(state->dubUnits()[1].tgtText, "Corto");
    synthGate->open();
    waitForJobs();

    EXPECT_EQ(state->dubUnits()[1].tgtText, "Corto");
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});  // the regenerated line is fresh, the typed one not
    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(state->dubUnits(), *file);
    EXPECT_EQ((*file)[1].tgtText, "Corto");
    EXPECT_DOUBLE_EQ((*file)[1].placedStart, 1.0);  // the run's timing, the typed text
    // The audio was made from the units the run took when it began: "Buenas" and the old unit 1
    // text, not "Corto".
    EXPECT_EQ(*readFileBytes(folder / "dub_es_fx.m4a"), "Buenas|0123456789012345678901234567890123456789|");

    // Both keystrokes undo one by one, back to the text the run spoke.
    state->editUndoManager.undo();
    EXPECT_EQ(state->dubUnits()[1].tgtText, "Cort");
    state->editUndoManager.undo();
    EXPECT_EQ(state->dubUnits()[1].tgtText, "0123456789012345678901234567890123456789");
    EXPECT_EQ((*DubPipeline::readUnitsFile(folder / "dub_es.units.json"))[1].tgtText,
              "0123456789012345678901234567890123456789");
}

TEST_F(ReviewTest, TextTypedDuringARegenerationIsWrittenWhenTheProgramEndsFirst)
{
    synthGate = std::make_shared<Latch>();
    state->editTranslation(0, "Buenas", true);
    state->regenerateUnit(0);
    WAIT_INSIDE_SYNTHESIS();
    state->editTranslation(1, "Corto", true);
    // The run finishes but the program ends before its result reaches the main thread.
    synthGate->open();
    // Destroying the state with no main-thread events in between still leaves the typed text in
    // the file, with the run's timing.
    state.reset();

    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)[1].tgtText, "Corto");
    EXPECT_DOUBLE_EQ((*file)[1].placedStart, 1.0);  // the run's timing, the typed text
}

TEST_F(ReviewTest, AShorteningEndingDuringAnApplyIsKeptAndStale)
{
    shortenGate = std::make_shared<Latch>();
    synthGate = std::make_shared<Latch>();
    state->showDubReview = true;
    // The shortening is held at its gate while the apply starts speaking.
    state->shortenUnit(1);
    state->applyDubReview();  // pressed while the shortening runs
    WAIT_INSIDE_SYNTHESIS();
    // Runs the main thread until the shortening's result has arrived, while speech is still held.
    shortenGate->open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!state->shorteningIDs().empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(state->shorteningIDs().empty());
    EXPECT_EQ(state->dubUnits()[1].tgtText, "[es] 01");
    synthGate->open();
    waitForJobs();

    EXPECT_FALSE(state->showDubReview());
    EXPECT_EQ(state->dubUnits()[1].tgtText, "[es] 01");
    // The apply spoke the text it took at its start, so the shortened line stays stale even though
    // it is saved.
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});
    auto file = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(state->dubUnits(), *file);
    ASSERT_FALSE(state->subtitleClips().empty());

    // A shortening that ends after the apply: its text stays in memory and stale, as always.
    shortenGate = std::make_shared<Latch>();
    shorter = "Corto";
    state->shortenUnit(0);
    state->applyDubReview();
    // Waits until this apply has ended before the shortening is let through.
    const auto appliedBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state->reviewStatus() == "working" && std::chrono::steady_clock::now() < appliedBy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    shortenGate->open();
    waitForJobs();
    EXPECT_EQ(state->dubUnits()[0].tgtText, "Corto");
    EXPECT_EQ(state->dubUnits()[1].tgtText, "[es] 01");
    // Unit 1 was spoken by this apply and is fresh; only unit 0, shortened after it, is stale.
    EXPECT_EQ(state->staleUnitIDs(), (std::set<int>{0}));
}

TEST_F(ReviewTest, ALanguageSwitchDuringARegenerationWritesTheTypedTextIntoItsOwnLanguage)
{
    synthGate = std::make_shared<Latch>();
    state->editTranslation(0, "Buenas", true);
    state->regenerateUnit(0);
    WAIT_INSIDE_SYNTHESIS();
    state->editTranslation(1, "Corto", true);
    const std::string frFile = *readFileBytes(folder / "dub_fr.units.json");
    // The switch happens while the es run holds its files.
    state->setAudioLanguage("fr");
    ASSERT_EQ(state->audioLanguage(), "fr");
    synthGate->open();
    waitForJobs();

    // The fr file is untouched, and the es file gets both the spoken and the typed text.
    EXPECT_EQ(*readFileBytes(folder / "dub_fr.units.json"), frFile);
    EXPECT_EQ(state->dubUnits()[1].tgtText, "Salut tout le monde");
    auto es = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(es);
    EXPECT_EQ((*es)[0].tgtText, "Buenas");
    EXPECT_EQ((*es)[1].tgtText, "Corto");
    EXPECT_DOUBLE_EQ((*es)[1].placedStart, 1.0);
}

TEST_F(ReviewTest, ClosingTheProjectDuringAnApplyTouchesNothingOfTheNextOne)
{
    synthGate = std::make_shared<Latch>();
    state->editTranslation(0, "Buenas", true);
    state->showDubReview = true;
    state->applyDubReview();
    WAIT_INSIDE_SYNTHESIS();
    // A new project is opened while the old apply is held inside the engine.
    const fs::path next = openProject("rec_20240101_100000");
    writeDub(next, "es", {unit(0, "Otra", 0.5, 1)});
    state->setAudioLanguage("es");
    state->openDubReview();
    ASSERT_TRUE(state->showDubReview());
    const auto nextUnits = state->dubUnits();
    const std::string nextFile = *readFileBytes(next / "dub_es.units.json");
    synthGate->open();
    waitForJobs();

    // The held apply's end touches neither the next project's files nor its units, nor its open
    // sheet.
    EXPECT_EQ(*readFileBytes(next / "dub_es.units.json"), nextFile);
    EXPECT_EQ(*readFileBytes(next / "dub_es_fx.m4a"), "audio");
    EXPECT_EQ(state->dubUnits(), nextUnits);
    EXPECT_TRUE(state->showDubReview());  // the old apply closes no sheet of this project
    EXPECT_EQ(state->reviewStatus(), "idle");
    // The closed project got its own apply's files.
    EXPECT_EQ(*readFileBytes(folder / "dub_es_fx.m4a"), "Buenas|0123456789012345678901234567890123456789|");
}

}  // namespace
}  // namespace zv::testing
