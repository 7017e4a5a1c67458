// Subtitle commands: the SRT writer, snapping, moves and resizes, committing a drag on a dub
// and on the transcript, inline edits, translation edits and their one undo step.

#include <csignal>
#include <cmath>
#include <limits>
#include <sys/resource.h>

#include "dub_fixture.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

// Builds a subtitle line with an id, times and text. editable defaults to true; passing false
// gives the line that the move and resize checks expect to stay where it is.
SubtitleClip line(int id, double start, double end, std::string text = "line", bool editable = true)
{
    SubtitleClip clip;
    clip.id = id;
    clip.start = start;
    clip.end = end;
    clip.text = std::move(text);
    clip.editable = editable;
    return clip;
}

// Reads the file, or returns the marker "<missing>" when it cannot be read, so a comparison with
// the expected text fails readably.
std::string readText(const fs::path& file)
{
    auto bytes = readFileBytes(file);
    return bytes ? *bytes : std::string("<missing>");
}

// Files of this process may not grow beyond `bytes` while it lives (also for root).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending
    // the test process. Only the soft limit is lowered, and the old limit and handler are kept for
    // the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    // The old limit comes back first, so by the time the old handler is restored no write can go
    // past the lowered size.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

class SubtitleTest : public DubTest {
protected:
    void SetUp() override
    {
        DubTest::SetUp();
        make();
        folder = openProject();
        state->sourceDuration = 100;
    }
    fs::path folder;
};

// Times are written as HH:MM:SS,mmm with hours past 24 kept, so 90000 s gives 25:00:00,000.
// Milliseconds are truncated, not rounded: 2.3 is stored as a double just below 2.3, so it gives
// 299 ms. NaN, both infinities and negative times all give zero.
TEST(TranscriptSRT, Timestamps)
{
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "00:00:00,500"},
        {2.25, "00:00:02,250"},
        {61, "00:01:01,000"},
        {3725.5, "01:02:05,500"},
        {2.3, "00:00:02,299"},
        {90000, "25:00:00,000"},
        {std::nan(""), "00:00:00,000"},
        {std::numeric_limits<double>::infinity(), "00:00:00,000"},
        {-std::numeric_limits<double>::infinity(), "00:00:00,000"},
        {-3, "00:00:00,000"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(AppState::transcriptSRTTimestamp(seconds), text) << seconds;
}

// Blocks are numbered from 1 and each ends with a blank line. Inside a text, CRLF line ends and
// blank or whitespace-only lines are dropped. An empty list gives an empty string.
TEST(TranscriptSRT, TwoLinesAndBlankLinesInsideATextAreDropped)
{
    EXPECT_EQ(AppState::transcriptSRTText({line(0, 0.5, 2.25, "Hello"), line(1, 61, 62.5, "World")}),
              "1\n00:00:00,500 --> 00:00:02,250\nHello\n\n2\n00:01:01,000 --> 00:01:02,500\nWorld\n\n");
    EXPECT_EQ(AppState::transcriptSRTText({line(0, 1, 2, "one\n\ntwo\r\n  \nthree")}),
              "1\n00:00:01,000 --> 00:00:02,000\none\ntwo\nthree\n\n");
    EXPECT_EQ(AppState::transcriptSRTText({}), "");
}

TEST_F(SubtitleTest, SelectingSeeksToTheLineInOutputTime)
{
    // The only slice starts at recording 5 s, so the line at recording 12 s plays at output 7 s,
    // and selecting it seeks there.
    state->slices = std::vector<ClipSlice>{{Uuid::random(), 5, 20}};
    state->subtitleClips = std::vector<SubtitleClip>{line(3, 12, 13)};
    state->selectSubtitle(3);
    EXPECT_EQ(state->selectedSubtitleID(), 3);
    EXPECT_DOUBLE_EQ(state->currentTime(), 7);

    // Clearing the selection leaves the playhead where it was.
    state->selectSubtitle(std::nullopt);
    EXPECT_EQ(state->selectedSubtitleID(), std::nullopt);
    EXPECT_DOUBLE_EQ(state->currentTime(), 7);

    // Recording 30 s lies beyond the 5-20 slice, so the seek is clamped to the 15 s output length.
    state->originalSubtitleClips = std::vector<SubtitleClip>{line(0, 30, 31, "late", false)};
    state->selectOriginalSubtitle(0);
    EXPECT_DOUBLE_EQ(state->currentTime(), 15);  // clamped to the edited duration
}

TEST_F(SubtitleTest, SnappingTable)
{
    state->slices = std::vector<ClipSlice>{{Uuid::random(), 0, 5}, {Uuid::random(), 5, 10}};
    state->subtitleClips = std::vector<SubtitleClip>{line(1, 2, 3), line(2, 7, 8)};
    state->currentTime = 50;  // far from everything
    struct Case {
        double t;
        double snapped;
    };
    for (const Case& c : {Case{5.1, 5.0}, Case{4.9, 5.0}, Case{5.12, 5.12}, Case{5.2, 5.2}, Case{7.05, 7.0},
                          Case{8.11, 8.0}})
        EXPECT_DOUBLE_EQ(state->snapSubtitleTime(1, c.t), c.snapped) << c.t;
    // A line never snaps to its own edges.
    EXPECT_DOUBLE_EQ(state->snapSubtitleTime(2, 7.05), 7.05);
    // With snapping off, the time passes through unchanged.
    state->snapEnabled = false;
    EXPECT_DOUBLE_EQ(state->snapSubtitleTime(1, 5.1), 5.1);
}

TEST_F(SubtitleTest, ThePlayheadSnapsInRecordingTime)
{
    // The first 5 s are cut: output 6 s is recording 13 s.
    state->slices = std::vector<ClipSlice>{{Uuid::random(), 5, 10}, {Uuid::random(), 12, 20}};
    // Output 6 s is 1 s into the second slice, which starts at 12, so it is recording 13 s. 13.05
    // therefore snaps to 13, while 6.05 stays, because the playhead is compared in recording time.
    state->currentTime = 6;
    EXPECT_DOUBLE_EQ(state->snapSubtitleTime(1, 13.05), 13.0);
    EXPECT_DOUBLE_EQ(state->snapSubtitleTime(1, 6.05), 6.05);
}

TEST_F(SubtitleTest, MovesAndResizesKeepTheirLimits)
{
    state->snapEnabled = false;
    state->subtitleClips = std::vector<SubtitleClip>{line(1, 2, 2.03), line(2, 4, 6), line(3, 8, 9, "fixed", false)};
    state->shiftSubtitleClip(1, 3);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].start, 3);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].end, 3.05);
    // A move to -1 is clamped at 0 and keeps the 2 s length, giving 0-2.
    state->shiftSubtitleClip(2, -1);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].start, 0);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].end, 2);
    // With the end at 2, asking for a start of 1.95 gives 1.8, 0.2 s before the end.
    state->resizeSubtitleEdge(2, -1, 1.95);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].start, 1.8);
    // With the start at 1.8, asking for 0.5 leaves the end at 2.0.
    state->resizeSubtitleEdge(2, 0, 0.5);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].end, 2.0);
    state->resizeSubtitleEdge(2, 1, 500);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].end, 500);
    // A start below zero is clamped to 0.
    state->resizeSubtitleEdge(2, -1, -4);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].start, 0);

    const auto before = state->subtitleClips();
    state->shiftSubtitleClip(3, 20);
    state->resizeSubtitleEdge(3, 1, 20);
    state->shiftSubtitleClip(99, 20);
    EXPECT_EQ(state->subtitleClips(), before);
}

TEST_F(SubtitleTest, CommitOnADubMovedMovedBackAndUnchanged)
{
    state->snapEnabled = false;
    writeDub(folder, "es", {unit(0, "Hola", 1, 2), unit(1, "Adiós", 4, 1)});
    state->setAudioLanguage("es");
    ASSERT_EQ(state->audioLanguage(), "es");
    ASSERT_EQ(state->subtitleClips().size(), 2u);

    state->shiftSubtitleClip(0, 1.5);  // 1.5 … 3.5, audio 1 … 3
    state->commitSubtitleMove();
    // Moving the line away from its audio stores subStart and subEnd overrides, writes them to the
    // units file and to the dub's SRT, and shows a hint that the audio stays put.
    EXPECT_EQ(state->dubUnits()[0].subStart, 1.5);
    EXPECT_EQ(state->dubUnits()[0].subEnd, 3.5);
    EXPECT_EQ(state->hintMessage(), "Subtitle moved — audio unchanged. Use cut or re-dub to move audio.");
    auto saved = DubPipeline::readUnitsFile(folder / "dub_es.units.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[0].subStart, 1.5);
    EXPECT_NE(readText(folder / "dub_es.srt").find("00:00:01,500 --> 00:00:03,500"), std::string::npos);

    // Released again where the override already is: no hint.
    state->hintMessage = std::nullopt;
    state->commitSubtitleMove();
    EXPECT_EQ(state->hintMessage(), std::nullopt);

    // Back onto its audio (within 0.01 s): the override goes, no hint.
    state->shiftSubtitleClip(0, 1.005);
    state->commitSubtitleMove();
    EXPECT_EQ(state->dubUnits()[0].subStart, std::nullopt);
    EXPECT_EQ(state->dubUnits()[0].subEnd, std::nullopt);
    EXPECT_EQ(state->hintMessage(), std::nullopt);

    // While a review is applied nothing is saved; the line keeps its dragged times.
    const std::string unitsBefore = readText(folder / "dub_es.units.json");
    state->reviewStatus = "working";
    state->shiftSubtitleClip(1, 9);
    state->commitSubtitleMove();
    EXPECT_EQ(readText(folder / "dub_es.units.json"), unitsBefore);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[1].start, 9);
}

// The files keep the microphone's clock; the lines are on the screen's, which starts 1 s after
// the microphone here. A drag is written back once, and read again it is where it was left.
TEST_F(SubtitleTest, MovedLinesGoBackOntoTheMicrophonesClockAndComeBackUnshifted)
{
    state->snapEnabled = false;
    RecordingMeta meta;
    meta.auxOffset = -1.0;
    state->meta = meta;

    writeDub(folder, "es", {unit(0, "Hola", 1.5, 2)});
    state->setAudioLanguage("es");
    ASSERT_EQ(state->subtitleClips().size(), 1u);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].start, 0.5);  // where the composition plays the voice
    // The line is moved to 0.75 s on screen and written back 1 s later, as 1.75-3.75, keeping its
    // 2 s length.
    state->shiftSubtitleClip(0, 0.75);
    state->commitSubtitleMove();
    EXPECT_EQ(state->dubUnits()[0].subStart, 1.75);
    EXPECT_EQ(state->dubUnits()[0].subEnd, 3.75);
    EXPECT_NE(readText(folder / "dub_es.srt").find("00:00:01,750 --> 00:00:03,750"), std::string::npos);
    // Reloading from the units puts the line at 0.75 s again, without shifting it a second time.
    state->dubUnits = {};
    state->loadDubUnits();
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].start, 0.75);
    state->hintMessage = std::nullopt;
    state->commitSubtitleMove();  // left where it is: nothing moved, nothing rewritten
    EXPECT_EQ(state->hintMessage(), std::nullopt);
    EXPECT_EQ(state->dubUnits()[0].subStart, 1.75);
    // 0.5 s is where its voice plays, so the override is dropped.
    state->shiftSubtitleClip(0, 0.5);  // back onto its voice: the override goes
    state->commitSubtitleMove();
    EXPECT_EQ(state->dubUnits()[0].subStart, std::nullopt);

    // In the original language, the transcript line at 1 s shows at 0 s in both lists. A move to
    // 0.25 s is written back as 1.25, and reading the file again gives 0.25-1.25.
    state->setAudioLanguage("original");
    writeBytes(folder / "transcript.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n");
    state->loadDubUnits();
    ASSERT_EQ(state->subtitleClips().size(), 1u);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].start, 0.0);
    ASSERT_EQ(state->originalSubtitleClips().size(), 1u);
    EXPECT_DOUBLE_EQ(state->originalSubtitleClips()[0].start, 0.0);
    state->shiftSubtitleClip(0, 0.25);
    state->commitSubtitleMove();
    EXPECT_EQ(readText(folder / "transcript.srt"), "1\n00:00:01,250 --> 00:00:02,250\nHi\n\n");
    state->loadDubUnits();
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].start, 0.25);
    EXPECT_DOUBLE_EQ(state->subtitleClips()[0].end, 1.25);
}

// Without dub units, a commit writes the lines straight into transcript.srt for the original
// language, or into dub_<language>.srt for a dub.
TEST_F(SubtitleTest, CommitWithoutUnitsWritesTheLanguagesSRT)
{
    state->snapEnabled = false;
    state->subtitleClips = std::vector<SubtitleClip>{line(0, 0.5, 2.25, "Hi")};
    state->shiftSubtitleClip(0, 1);
    state->commitSubtitleMove();
    EXPECT_EQ(readText(folder / "transcript.srt"), "1\n00:00:01,000 --> 00:00:02,750\nHi\n\n");
    EXPECT_EQ(state->refreshes, 0);  // debounced
    // The debounced refresh fires once after 300 ms.
    clock.advance(300ms);
    EXPECT_EQ(state->refreshes, 1);

    // A dub whose lines carry no units (the fixed-voice pipeline's SRT).
    state->audioLanguage = "ja";
    state->subtitleClips = std::vector<SubtitleClip>{line(0, 3, 4, "こんにちは")};
    state->commitSubtitleMove();
    EXPECT_EQ(readText(folder / "dub_ja.srt"), "1\n00:00:03,000 --> 00:00:04,000\nこんにちは\n\n");
}

// A 16-byte file size limit makes writing the new SRT fail. The old file must survive, an error
// message must be set and no extra file may remain in the folder.
TEST_F(SubtitleTest, AFailedWriteKeepsTheOldFileAndIsShown)
{
    state->subtitleClips = std::vector<SubtitleClip>{line(0, 1, 2, "new")};
    writeBytes(folder / "transcript.srt", "old");
    {
        // Scoped, so the limit and the signal handler are restored before the checks read any
        // files.
        FileSizeLimit limit(16);
        state->writeTranscriptSRT(folder);
    }
    EXPECT_EQ(readText(folder / "transcript.srt"), "old");
    EXPECT_TRUE(state->errorMessage().has_value());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "transcript.srt");  // no temporary left behind
}

TEST_F(SubtitleTest, InlineEditOfTheTranscript)
{
    state->subtitleClips = std::vector<SubtitleClip>{line(0, 1, 2, "Helo")};
    state->beginSubtitleEdit(0);
    EXPECT_EQ(state->editingSubtitleID(), 0);
    // While a line is being edited, timeline editing is blocked.
    EXPECT_FALSE(state->canEditTimeline());
    state->editingSubtitleText = "   \n ";
    // Whitespace-only text ends the edit without changing the line or recording a step.
    state->editSubtitleText();
    EXPECT_EQ(state->editingSubtitleID(), std::nullopt);
    EXPECT_EQ(state->subtitleClips()[0].text, "Helo");
    EXPECT_FALSE(state->canUndoEdit());

    state->beginSubtitleEdit(0);
    state->editingSubtitleText = "  Hello \n";
    // Surrounding spaces and newlines are trimmed, and the file is rewritten. Undo rewrites the
    // file with the old text.
    state->editSubtitleText();
    EXPECT_EQ(state->subtitleClips()[0].text, "Hello");
    EXPECT_EQ(readText(folder / "transcript.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
    EXPECT_EQ(state->editUndoManager.undoMenuItemTitle(), "Undo Edit Subtitle Text");
    state->undoEdit();
    EXPECT_EQ(state->subtitleClips()[0].text, "Helo");
    EXPECT_EQ(readText(folder / "transcript.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHelo\n\n");
}

TEST_F(SubtitleTest, EditingADubLineOneUndoRestoresTextUnitAndStaleSet)
{
    writeDub(folder, "es", {unit(0, "Hola", 1, 2), unit(1, "Adiós", 4, 1)});
    state->setAudioLanguage("es");
    const auto clipsBefore = state->subtitleClips();
    const auto unitsBefore = state->dubUnits();

    state->beginSubtitleEdit(1);
    state->editingSubtitleText = "Hasta luego";
    state->editSubtitleText();
    EXPECT_EQ(state->dubUnits()[1].tgtText, "Hasta luego");
    // Editing a dub line's text marks its unit stale, and the subtitle line carries the stale flag
    // too.
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});
    EXPECT_TRUE(state->subtitleClips()[1].stale);
    EXPECT_EQ((*DubPipeline::readUnitsFile(folder / "dub_es.units.json"))[1].tgtText, "Hasta luego");
    EXPECT_EQ(state->editUndoManager.undoMenuItemTitle(), "Undo Edit Subtitle Text");

    // One undo restores the line, the unit's target text, the stale set and the units file
    // together.
    state->undoEdit();
    EXPECT_EQ(state->subtitleClips(), clipsBefore);
    EXPECT_EQ(state->dubUnits(), unitsBefore);
    EXPECT_TRUE(state->staleUnitIDs().empty());
    EXPECT_EQ((*DubPipeline::readUnitsFile(folder / "dub_es.units.json"))[1].tgtText, "Adiós");
    EXPECT_FALSE(state->canUndoEdit());
    state->redoEdit();
    EXPECT_EQ(state->dubUnits()[1].tgtText, "Hasta luego");
    EXPECT_EQ(state->staleUnitIDs(), std::set<int>{1});
}

TEST_F(SubtitleTest, TranslationEditsFromTheReviewSheet)
{
    writeDub(folder, "es", {unit(0, "Hola", 1, 2)});
    state->setAudioLanguage("es");
    state->editTranslation(0, "Hola!\n", true);
    state->editTranslation(0, "Hola!", true);  // unchanged after trimming: no step
    state->editTranslation(0, "Hola!!", true);
    // An unknown unit id records no step: the two undos below reach the original text, and then
    // nothing is left to undo.
    state->editTranslation(7, "nobody", true);
    EXPECT_EQ(state->dubUnits()[0].tgtText, "Hola!!");
    state->undoEdit();
    EXPECT_EQ(state->dubUnits()[0].tgtText, "Hola!");
    state->undoEdit();
    EXPECT_EQ(state->dubUnits()[0].tgtText, "Hola");
    EXPECT_FALSE(state->canUndoEdit());

    // Spaces stay; only blank text makes the unit untranslated; inner blank lines go.
    state->editTranslation(0, " a\n\nb ", false);
    EXPECT_EQ(state->dubUnits()[0].tgtText, " a\nb ");
    EXPECT_TRUE(state->dubUnits()[0].translated);
    state->editTranslation(0, "   ", false);
    EXPECT_FALSE(state->dubUnits()[0].translated);
}

}  // namespace
}  // namespace zv::testing
