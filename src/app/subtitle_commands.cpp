// The subtitle lines' commands: selecting (with a seek), dragging and resizing with snapping,
// committing a drag to the dub units or the SRT file, inline text edits and translation edits,
// their shared undo step, and the subtitle SRT writer.

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "l10n/l10n.h"
#include "app/unit_edits.h"
#include "base/file_io.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/pipeline/units_files.h"
#include "model/mic_clock.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// Radius in seconds within which snapSubtitleTime pulls a time onto a candidate: with a slice edge
// at 3.0, a drag to 3.05 (0.05 away) lands on 3.0, while a drag to 3.2 (0.2 away) stays put.
constexpr double kSnapDistance = 0.12;
// Floor on a moved line's length, so a line stored with zero or negative length still spans 0.05 s
// once shiftSubtitleClip has moved it.
constexpr double kShortestMove = 0.05;
// Least gap in seconds that resizeSubtitleEdge keeps between start and end, whichever edge is
// dragged.
constexpr double kShortestResize = 0.2;
// Tolerance in seconds for commitSubtitleMove to count both ends of a line as lying on its unit's
// audio, in which case the unit's own subtitle times are cleared instead of stored.
constexpr double kOnAudio = 0.01;
// Shown by commitSubtitleMove only when at least one line took subtitle times that differ from its
// audio.
constexpr const char* kMovedHint = "Subtitle moved — audio unchanged. Use cut or re-dub to move audio.";

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Strips the characters the predicate accepts from both ends; when every character is stripped,
// first meets last and the result is empty.
std::string trimmed(const std::string& text, bool (*strip)(char))
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && strip(text[first])) ++first;
    while (last > first && strip(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// The text without lines that hold only blanks: in an SRT file an empty line ends the cue.
std::string withoutBlankLines(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    // The `<=` allows one more pass after a final newline, reading an empty last line that the
    // blank test then drops. For example, "a\n\n b" keeps "a" and " b" and gives "a\n b".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Drops the CR of a CRLF ending so a kept line carries no stray CR; kept lines are joined
        // with LF only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!trimmed(line, isBlank).empty()) {
            // The separator goes only between kept lines, so the result never starts or ends with
            // a newline.
            if (!out.empty()) out += '\n';
            out += line;
        }
        start = end + 1;
    }
    return out;
}

// Linear search by id; the first match wins, and an id not in the list gives nullopt.
std::optional<std::size_t> clipIndex(const std::vector<SubtitleClip>& clips, int id)
{
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].id == id) return i;
    return std::nullopt;
}

}  // namespace

// The selection is set before the lookup, so a cleared id or one missing from the list still
// changes the selection; only a line that is found moves the playhead.
void AppState::seekToSubtitle(std::optional<int> id, const std::vector<SubtitleClip>& list)
{
    selectedSubtitleID = id;
    if (!id) return;
    const auto index = clipIndex(list, *id);
    if (!index) return;
    double t = outputTime(effectiveSlices(), list[*index].start);
    // The line's start is a recording time, mapped through the effective slices onto the edited
    // video. A non-finite result becomes 0, and the value is then held within 0..editedDuration,
    // with a negative duration counting as 0.
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, std::max(editedDuration(), 0.0));
    currentTime = t;
    player->seek(MediaTime::fromSeconds(t, 600), MediaTime::zero(), MediaTime::zero());
}

// This and selectOriginalSubtitle differ only in the list the id is looked up in: the shown
// subtitles or the original ones.
void AppState::selectSubtitle(std::optional<int> id)
{
    const std::vector<SubtitleClip> list = subtitleClips();
    seekToSubtitle(id, list);
}

void AppState::selectOriginalSubtitle(std::optional<int> id)
{
    const std::vector<SubtitleClip> list = originalSubtitleClips();
    seekToSubtitle(id, list);
}

// Captures lines, units and stale ids together. Each list's take gets the previous snapshot's
// part, and the result is kept as the base for the next snapshot.
AppState::SubtitlesSnapshot AppState::takeSubtitlesSnapshot()
{
    lastSubtitlesSnapshot_ = {ListSnapshot<SubtitleClip>::take(subtitleClips(), lastSubtitlesSnapshot_.clips),
                              ListSnapshot<DubUnit>::take(dubUnits(), lastSubtitlesSnapshot_.units), staleUnitIDs()};
    return lastSubtitlesSnapshot_;
}

// Must run before the edit, because the snapshot it captures is the state that undo brings back;
// callers change the lists only after this returns.
void AppState::registerSubtitlesUndo(const std::string& actionName)
{
    editUndoManager.registerUndo(
        [this, actionName, snapshot = takeSubtitlesSnapshot()] { restoreSubtitles(actionName, snapshot); });
    editUndoManager.setActionName(actionName);
    refreshUndoState();
}

// Registers its own inverse first, from the state before restoring, so undo and redo alternate
// under the same action name.
void AppState::restoreSubtitles(const std::string& actionName, const SubtitlesSnapshot& snapshot)
{
    editUndoManager.registerUndo(
        [this, actionName, inverse = takeSubtitlesSnapshot()] { restoreSubtitles(actionName, inverse); });
    editUndoManager.setActionName(actionName);
    std::vector<DubUnit> units = snapshot.units.values();
    // editedIDs reports only ids present in its second list, so comparing in both directions also
    // catches units that exist in only one of the two lists.
    std::set<int> changed = editedIDs(units, dubUnits());
    changed.merge(editedIDs(dubUnits(), units));
    subtitleClips = snapshot.clips.values();
    dubUnits = std::move(units);
    staleUnitIDs = snapshot.stale;
    saveSubtitleEdits(changed);
    refreshUndoState();
}

// Does nothing without an open project. In a dub language with units, only the changed units are
// written; otherwise the whole SRT is rewritten from the lines. In both cases the timeline's
// captions are synced and saved, then the preview reloads at once.
void AppState::saveSubtitleEdits(const std::set<int>& changedUnits)
{
    if (!currentProject()) return;
    const fs::path folder = *currentProject();
    const bool dub = isDubLanguage();
    if (dub && !dubUnits().empty()) {
        saveDubUnits(changedUnits);
    } else {
        writeTranscriptSRT(folder);
    }
    if (timelineV3())
        timelineV3.modify(
            [&](auto& document) { document->syncCaptions(subtitleClips(), effectiveSlices(), audioLanguage(), dub); });
    saveTimelineV3();
    reloadPreviewNow();
}

std::string AppState::transcriptSRTTimestamp(double seconds)
{
    return DubPipeline::srtTimestamp(seconds);
}

// Numbers cues from 1 in list order and puts a blank line after each cue. Each cue's text loses
// its blank-only lines, so no cue can end early.
std::string AppState::transcriptSRTText(const std::vector<SubtitleClip>& clips)
{
    std::string text;
    int number = 0;
    for (const SubtitleClip& clip : clips) {
        text += std::to_string(++number) + "\n" + transcriptSRTTimestamp(clip.start) + " --> " +
                transcriptSRTTimestamp(clip.end) + "\n" + withoutBlankLines(clip.text) + "\n\n";
    }
    return text;
}

// The original language writes transcript.srt and any other language writes dub_<code>.srt.
void AppState::writeTranscriptSRT(const fs::path& projectDir)
{
    const std::string language = audioLanguage();
    // The code becomes part of a file name: anything but a plain code names no file.
    if (language != "original" && !DubbingEngine::isSafeFileNamePart(language)) return;
    const fs::path file = projectDir / (language == "original" ? "transcript.srt" : "dub_" + language + ".srt");
    // The conversion to the mic clock works on a copy, so the lines on screen keep their screen
    // times. A failed write only sets errorMessage.
    std::vector<SubtitleClip> lines = subtitleClips();
    for (SubtitleClip& line : lines) {
        line.start = screenToMic(line.start, micClockOffset());
        line.end = screenToMic(line.end, micClockOffset());
    }
    if (auto written = writeFileAtomically(file, transcriptSRTText(lines)); !written)
        errorMessage = l10n_->describe(written.error());
}

// Candidates are the playhead mapped back to recording time, both edges of each slice, and both
// edges of every other line. The nearest candidate strictly within kSnapDistance wins, and on a
// tie the earlier one stays. For example, t=5.00 with candidates 5.10 and 4.95 gives 4.95.
double AppState::snapSubtitleTime(int id, double t) const
{
    if (!snapEnabled()) return t;
    std::vector<double> candidates;
    // The playhead is a time of the edited video; the lines and slices are recording times.
    candidates.push_back(sourceTime(effectiveSlices(), currentTime()));
    for (const ClipSlice& slice : slices()) {
        candidates.push_back(slice.srcStart);
        candidates.push_back(slice.srcEnd);
    }
    for (const SubtitleClip& clip : subtitleClips()) {
        // The line's own edges are skipped so it cannot snap to where it already is.
        if (clip.id == id) continue;
        candidates.push_back(clip.start);
        candidates.push_back(clip.end);
    }
    double best = t;
    double distance = kSnapDistance;
    for (double c : candidates) {
        if (std::abs(c - t) < distance) {
            best = c;
            distance = std::abs(c - t);
        }
    }
    return best;
}

// Keeps the line's length while moving it. Only the start is snapped, so the end can fall between
// candidates, and a negative start becomes 0 before snapping. Unknown or non-editable lines are
// ignored, and nothing is written here.
void AppState::shiftSubtitleClip(int id, double newStart)
{
    const auto index = clipIndex(subtitleClips(), id);
    if (!index || !subtitleClips()[*index].editable) return;
    const SubtitleClip& clip = subtitleClips()[*index];
    const double length = clip.end - clip.start;
    const double s = snapSubtitleTime(id, std::max(0.0, newStart));
    subtitleClips.modify([&](auto& clips) {
        clips[*index].start = s;
        clips[*index].end = s + std::max(length, kShortestMove);
    });
}

// A negative edge moves the start; any other value moves the end. The dragged edge snaps, then
// stops kShortestResize short of the other edge. For example, with the end at 4.0, dragging the
// start to 3.9 gives 3.8.
void AppState::resizeSubtitleEdge(int id, double edge, double t)
{
    const auto index = clipIndex(subtitleClips(), id);
    if (!index || !subtitleClips()[*index].editable) return;
    const double s = snapSubtitleTime(id, t);
    subtitleClips.modify([&](auto& clips) {
        SubtitleClip& clip = clips[*index];
        if (edge < 0) clip.start = std::min(std::max(0.0, s), clip.end - kShortestResize);
        else clip.end = std::max(s, clip.start + kShortestResize);
    });
}

// Skipped while the review status is "working". When a dub language's lines carry unit indices,
// the drag is stored as subtitle times on the units; otherwise the SRT is rewritten.
void AppState::commitSubtitleMove()
{
    if (!currentProject() || reviewStatus() == "working") return;
    const fs::path folder = *currentProject();
    const bool dub = isDubLanguage();
    const auto& clips = subtitleClips();
    const bool carriesUnits = std::any_of(clips.begin(), clips.end(), [](const SubtitleClip& c) { return c.unitIndex; });
    if (dub && carriesUnits) {
        bool moved = false;
        const std::vector<DubUnit> before = dubUnits();
        // The lines are on the screen's clock, the units on the voice's own.
        const double offset = micClockOffset();
        dubUnits.modify([&](auto& units) {
            for (const SubtitleClip& clip : clips) {
                // A line whose unit index is missing or out of range leaves every unit as it is.
                if (!clip.unitIndex || *clip.unitIndex < 0 || static_cast<std::size_t>(*clip.unitIndex) >= units.size())
                    continue;
                DubUnit& u = units[static_cast<std::size_t>(*clip.unitIndex)];
                const double audioStart = micToScreen(u.placedStart, offset);
                // The audio ends at placedStart + tgtDuration × stretch, with a non-positive
                // stretch read as 1. For example, placed at 10 with a duration of 2 and a stretch
                // of 1.5, it ends at 13 before the clock shift.
                const double audioEnd =
                    micToScreen(u.placedStart + u.tgtDuration * (u.stretch > 0 ? u.stretch : 1.0), offset);
                if (std::abs(clip.start - audioStart) < kOnAudio && std::abs(clip.end - audioEnd) < kOnAudio) {
                    u.subStart = std::nullopt;
                    u.subEnd = std::nullopt;
                    continue;
                }
                // Compared as the lines were made from the units, so that a line left alone
                // stays exactly as stored.
                if (u.subStart && u.subEnd && micToScreen(*u.subStart, offset) == clip.start &&
                    micToScreen(*u.subEnd, offset) == clip.end)
                    continue;
                moved = true;
                u.subStart = screenToMic(clip.start, offset);
                u.subEnd = screenToMic(clip.end, offset);
            }
        });
        // Only units whose text or subtitle times now differ from the units before the drag are
        // saved.
        saveDubUnits(editedIDs(before, dubUnits()));
        if (timelineV3())
            timelineV3.modify([&](auto& document) {
                document->syncCaptions(subtitleClips(), effectiveSlices(), audioLanguage(), true);
            });
        saveTimelineV3();
        if (moved) showHint(kMovedHint);
        reloadPreviewNow();
        return;
    }
    // Without units, the lines go to the SRT and the preview refresh is scheduled rather than
    // reloaded at once.
    writeTranscriptSRT(folder);
    if (timelineV3())
        timelineV3.modify(
            [&](auto& document) { document->syncCaptions(subtitleClips(), effectiveSlices(), audioLanguage(), dub); });
    saveTimelineV3();
    scheduleRefresh();
}

// Copies the line's text into the editing buffer; an unknown id leaves the editing state
// untouched.
void AppState::beginSubtitleEdit(int id)
{
    const auto index = clipIndex(subtitleClips(), id);
    if (!index) return;
    editingSubtitleID = id;
    editingSubtitleText = subtitleClips()[*index].text;
}

void AppState::editSubtitleText()
{
    if (!editingSubtitleID() || !currentProject()) return;
    const int id = *editingSubtitleID();
    const auto index = clipIndex(subtitleClips(), id);
    if (!index) return;
    // Once the line is found, editing ends before the checks, so an empty or unchanged text closes
    // the editor without an undo step.
    const std::string text = trimmed(editingSubtitleText(), isBlank);
    editingSubtitleID = std::nullopt;
    if (text.empty() || text == subtitleClips()[*index].text) return;

    registerSubtitlesUndo("Edit Subtitle Text");
    subtitleClips.modify([&](auto& clips) { clips[*index].text = text; });
    const std::optional<int> unit = subtitleClips()[*index].unitIndex;
    // A line without a valid unit index is written to the SRT. Otherwise the unit gets the text,
    // with recordUndo false because the step above already covers this edit.
    if (!unit || *unit < 0 || static_cast<std::size_t>(*unit) >= dubUnits().size()) {
        const bool dub = isDubLanguage();
        writeTranscriptSRT(*currentProject());
        if (timelineV3())
            timelineV3.modify([&](auto& document) {
                document->syncCaptions(subtitleClips(), effectiveSlices(), audioLanguage(), dub);
            });
        saveTimelineV3();
        reloadPreviewNow();
        return;
    }
    // Passes the unit's id i, not its position, because editTranslation looks units up by id.
    editTranslation(static_cast<int>(dubUnits()[static_cast<std::size_t>(*unit)].i), text, false);
}

// The text loses leading and trailing line breaks (spaces stay) and its blank-only lines. A result
// equal to the stored text is a no-op with no undo step.
void AppState::editTranslation(int unitID, const std::string& text, bool recordUndo)
{
    if (!currentProject()) return;
    const auto& units = dubUnits();
    const auto found = std::find_if(units.begin(), units.end(), [&](const DubUnit& u) { return u.i == unitID; });
    if (found == units.end()) return;
    const auto index = static_cast<std::size_t>(found - units.begin());
    // Inner blank lines would split the line's SRT cue in two; they carry nothing to speak.
    const std::string t = withoutBlankLines(trimmed(text, isLineBreak));
    if (t == found->tgtText) return;
    if (recordUndo) registerSubtitlesUndo("Edit Translation");

    dubUnits.modify([&](auto& list) {
        list[index].tgtText = t;
        // Marked untranslated when only spaces, or nothing, remain.
        list[index].translated = !trimmed(t, [](char c) { return c == ' '; }).empty();
    });
    // The unit is marked stale, and its line, found by using the unit's id as a line id, shows the
    // new text flagged stale; with no such line, the lines stay as they are.
    staleUnitIDs.modify([&](auto& stale) { stale.insert(unitID); });
    if (const auto clip = clipIndex(subtitleClips(), unitID)) {
        subtitleClips.modify([&](auto& clips) {
            clips[*clip].text = t;
            clips[*clip].stale = true;
        });
    }
    saveDubUnits({unitID});
    if (timelineV3())
        timelineV3.modify(
            [&](auto& document) { document->syncCaptions(subtitleClips(), effectiveSlices(), audioLanguage(), true); });
    saveTimelineV3();
    scheduleRefresh();
}

}  // namespace zv
