// The cut list's commands: delete, split, cut a range out, move; their undo steps, the save of
// "edit.json" with the timeline document, and the preview rebuild that follows each.

#include <algorithm>

#include "app/app_state.h"

namespace zv {

namespace {

constexpr double kSplitEdgeMargin = 0.15;  // no split this close to a slice's edges
constexpr double kRangeAsClick = 0.2;      // a blade drag this short is a click
// This is the slack, in seconds, that cutRange allows when it picks the slices lying within the
// cut range.
constexpr double kRangeTolerance = 0.01;

// Lists are compared by id alone, so a command can tell whether its splits or its move changed
// anything.
std::vector<Uuid> idsOf(const std::vector<ClipSlice>& list)
{
    std::vector<Uuid> ids;
    ids.reserve(list.size());
    for (const auto& slice : list) ids.push_back(slice.id);
    return ids;
}

}  // namespace

// Call this before changing slices. It records the current list, and undoing goes through
// restoreSlices.
void AppState::registerSlicesUndo(const std::string& actionName)
{
    registerArrayUndo<ClipSlice>(actionName, &AppState::slices,
                                 [this](const std::string& name, std::vector<ClipSlice> snapshot) {
                                     restoreSlices(name, std::move(snapshot));
                                 });
}

// Undo and redo both use this path, because restoreArray registers the inverse through this same
// function. The selection is cleared because the restored list may lack the selected ids. Then the
// files, the preview and the undo buttons follow.
void AppState::restoreSlices(const std::string& actionName, std::vector<ClipSlice> snapshot)
{
    restoreArray<ClipSlice>(actionName, &AppState::slices, std::move(snapshot),
                            [this](const std::string& name, std::vector<ClipSlice> inverse) {
                                restoreSlices(name, std::move(inverse));
                            });
    selectedSliceID = std::nullopt;
    selectedSegmentID = std::nullopt;
    multiSelectedSliceIDs = std::set<Uuid>{};
    saveEdits();
    reloadPreviewNow();
    refreshUndoState();
}

// With no multi-selection, this falls back to the selected single clip. One slice always remains:
// if every slice was chosen, the first is kept, and the undo step is still recorded.
void AppState::deleteClips()
{
    if (multiSelectedSliceIDs().empty()) {
        if (selectedSliceID()) deleteClip(*selectedSliceID());
        return;
    }
    if (slices().size() < 2) return;
    registerSlicesUndo("Delete Clips");
    const std::set<Uuid>& chosen = multiSelectedSliceIDs();
    std::vector<ClipSlice> kept;
    for (const auto& slice : slices())
        if (!chosen.contains(slice.id)) kept.push_back(slice);
    if (kept.empty()) kept.push_back(slices().front());
    slices = std::move(kept);
    multiSelectedSliceIDs = std::set<Uuid>{};
    selectedSliceID = std::nullopt;
    saveEdits();
    reloadPreviewNow();
}

void AppState::deleteClip(Uuid id)
{
    if (slices().size() < 2) return;
    const auto& current = slices();
    // An unknown id changes nothing and records no undo step.
    if (std::none_of(current.begin(), current.end(), [&](const ClipSlice& s) { return s.id == id; })) return;
    registerSlicesUndo("Delete Clip");
    std::vector<ClipSlice> kept;
    for (const auto& slice : current)
        if (slice.id != id) kept.push_back(slice);
    if (kept.empty() && sourceDuration > 0) kept.push_back(ClipSlice{Uuid::random(), 0, sourceDuration});
    slices = std::move(kept);
    if (selectedSliceID() == id) selectedSliceID = std::nullopt;
    saveEdits();
    reloadPreviewNow();
}

// Walks the slices on the output timeline, where each starts at the sum of the lengths before it.
// For example, a slice at output 2...5 with srcStart 10, split at t=3, gives the source point 11
// and the pieces 10...11 and 11...srcEnd. At t=2.1 it is within the 0.15 margin, so there is no
// split. It records no undo step itself.
std::optional<Uuid> AppState::splitSlices(double t)
{
    double start = 0;
    const auto& current = slices();
    for (std::size_t i = 0; i < current.size(); ++i) {
        const ClipSlice& slice = current[i];
        const double end = start + slice.length();
        if (t > start + kSplitEdgeMargin && end - kSplitEdgeMargin > t) {
            const double at = slice.srcStart + (t - start);
            const ClipSlice left{Uuid::random(), slice.srcStart, at};
            const ClipSlice right{Uuid::random(), at, slice.srcEnd};
            slices.modify([&](auto& list) {
                list[i] = left;
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, right);
            });
            return right.id;
        }
        start = end;
    }
    return std::nullopt;
}

void AppState::splitClip()
{
    // The split point is the hover point, else the playhead, clamped to the edited length. The
    // snapshot comes before the split because splitSlices changes slices without undo, and the
    // undo step is registered only when a split happened.
    const double t = std::clamp(cutHoverTime.value_or(currentTime()), 0.0, std::max(0.0, editedDuration()));
    std::vector<ClipSlice> snapshot = slices();
    const std::optional<Uuid> right = splitSlices(t);
    if (!right) return;
    const std::string name = "Split Clip";
    editUndoManager.registerUndo(
        [this, name, snapshot = std::move(snapshot)] { restoreSlices(name, snapshot); });
    editUndoManager.setActionName(name);
    refreshUndoState();
    // The right-hand piece becomes the selected clip.
    selectedSliceID = right;
    selectedSegmentID = std::nullopt;
    saveEdits();
    reloadPreviewNow();
}

void AppState::cutRange(double a, double b)
{
    const double total = std::max(0.0, editedDuration());
    const double hi = std::clamp(std::max(a, b), 0.0, total);
    const double lo = std::clamp(std::min(a, b), 0.0, total);
    // The test is written as a negation so that a NaN difference also falls to the click case.
    if (!(hi - lo > kRangeAsClick)) {
        splitClip();
        return;
    }
    std::vector<ClipSlice> snapshot = slices();
    splitSlices(hi);
    splitSlices(lo);
    // Either split may be refused near a slice edge. When both are refused, the ids match the
    // snapshot and nothing is recorded.
    if (idsOf(slices()) == idsOf(snapshot)) return;
    const std::string name = "Cut Range";
    editUndoManager.registerUndo(
        [this, name, snapshot = std::move(snapshot)] { restoreSlices(name, snapshot); });
    editUndoManager.setActionName(name);
    refreshUndoState();
    // Selects the slices now within lo...hi, give or take 0.01 s. For example, cutting 3...6 from
    // a single slice 0...10 leaves 0...3, 3...6 and 6...10, and selects the middle one.
    std::set<Uuid> inside;
    double start = 0;
    for (const auto& slice : slices()) {
        const double end = start + slice.length();
        if (start >= lo - kRangeTolerance && end <= hi + kRangeTolerance) inside.insert(slice.id);
        start = end;
    }
    multiSelectedSliceIDs = std::move(inside);
    selectedSliceID = std::nullopt;
    selectedSegmentID = std::nullopt;
    saveEdits();
    reloadPreviewNow();
}

// The slice is removed, then inserted before the first remaining slice whose midpoint lies past
// the drop time, else at the end. For example, with remaining lengths 4 and 6 and a drop at 5, the
// first midpoint 2 is not past 5, but the second, 4+3=7, is, so the slice goes between them.
void AppState::moveClip(Uuid id, double dropTime)
{
    const auto& current = slices();
    if (current.size() < 2) return;
    const auto found = std::find_if(current.begin(), current.end(), [&](const ClipSlice& s) { return s.id == id; });
    if (found == current.end()) return;
    const ClipSlice moved = *found;
    std::vector<ClipSlice> rest = current;
    rest.erase(rest.begin() + (found - current.begin()));
    // The drop is clamped to the edited length without the moved slice.
    const double drop = std::clamp(dropTime, 0.0, std::max(0.0, outputDuration(rest)));
    std::size_t at = rest.size();
    double start = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (start + rest[i].length() / 2 > drop) {
            at = i;
            break;
        }
        start += rest[i].length();
    }
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), moved);
    // If the order is unchanged, no undo step is recorded and nothing is saved.
    if (idsOf(rest) == idsOf(current)) return;
    registerSlicesUndo("Move Clip");
    slices = std::move(rest);
    selectedSliceID = id;
    multiSelectedSliceIDs = std::set<Uuid>{};
    saveEdits();
    reloadPreviewNow();
}

// Without an open project nothing is written. Otherwise edit.json is written, and then the
// timeline document, if there is one, is resynced from the slices and saved.
void AppState::saveEdits()
{
    if (!currentProject()) return;
    writeListFile(ListFile::edit);
    if (!timelineV3()) return;
    // The other list-drawn tracks place their clips through the slices, so they move too.
    timelineV3.modify([&](auto& document) {
        document->syncScreen(slices(), sourceDuration);
        resyncListTracks(*document);
    });
    saveTimelineV3();
}

void AppState::reloadPreviewNow()
{
    // Requests made before the queued rebuild runs share it: it reads the lists as they are
    // then, so the last edit is always shown.
    if (previewReloadQueued_) return;
    previewReloadQueued_ = true;
    // The QPointer skips the call if the state is destroyed before it runs. The flag is cleared
    // before reloadPreview, so a request made during the rebuild queues another.
    runOnMain([self = QPointer<AppState>(this)] {
        if (!self) return;
        self->previewReloadQueued_ = false;
        self->reloadPreview();
    });
}

}  // namespace zv
