/*
 * Table-driven tests of the slice commands (delete, split, blade cut range and move) on an
 * EditingProject. Each case builds slices from source spans and runs one command. It then checks
 * the new spans, the selection, the undo title, the reload count and what was written to edit.json
 * and timeline-v3.json, and then undoes and redoes the command. A case with an empty title must
 * leave the slices, both files, the undo stack and the reload count as they were. Further tests
 * check that a cut range followed by a delete undoes in two steps, that several edits made before
 * the main queue is drained share one reload, and that deleting a slice moves the zoom and overlay
 * clips in the document.
 */
#include <functional>

#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace zv {
namespace {

using testing::EditingProject;
using testing::cut;
using testing::idsOf;

using Span = std::pair<double, double>;

// Compares each slice's source start and end with the expected pair to within 1e-9, so spans that
// come from arithmetic, such as 3.2, still match. The ASSERT on the sizes returns before the loop
// could index past either vector.
void expectSpans(const std::vector<ClipSlice>& list, const std::vector<Span>& expected)
{
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_NEAR(list[i].srcStart, expected[i].first, 1e-9) << "slice " << i;
        EXPECT_NEAR(list[i].srcEnd, expected[i].second, 1e-9) << "slice " << i;
    }
}

// What the project shows: "edit.json" holds the list and the saved and in-memory documents
// have one screen clip per slice, by id.
void expectSaved(EditingProject& p)
{
    const auto& s = p.state();
    EXPECT_EQ(p.savedSlices(), s.slices());
    const auto saved = p.savedDocument();
    // Order matters here: the screen track's clip ids must follow the slice order in both the
    // saved and the in-memory document.
    EXPECT_EQ(EditingProject::clipIDs(saved, TimelineV3TrackKind::screenVideo), idsOf(s.slices()));
    EXPECT_EQ(EditingProject::clipIDs(*s.timelineV3(), TimelineV3TrackKind::screenVideo), idsOf(s.slices()));
}

// One row of the table. The `start` spans become slices, and `act` receives that original list so
// it can pick slices by index. `after`, `selected` and `multi` describe the result, and are read
// only when `title` is non-empty.
struct SliceCase {
    const char* name;
    std::vector<Span> start;
    std::function<void(AppState&, const std::vector<ClipSlice>&)> act;
    // Empty title: nothing may change, be recorded or be written.
    const char* title;
    std::vector<Span> after;
    int selected = -1;            // index into the new list, -1 none
    std::vector<int> multi = {};  // indices into the new list
};

// Builds one slice per span through cut, in the given order.
std::vector<ClipSlice> made(const std::vector<Span>& spans)
{
    std::vector<ClipSlice> list;
    for (auto [a, b] : spans) list.push_back(cut(a, b));
    return list;
}

TEST(SliceCommands, TableWithUndoAndRedo)
{
    const std::vector<Span> three = {{0, 3}, {3, 6}, {6, 10}};
    // Each row reads: name, starting spans, action, undo title (empty means refused), spans after,
    // selected index, multi-selected indices. In "split in a moved order", slice 6-10 plays first
    // as output 0-4, so output 5 s is 1 s into the 0-3 slice. The split therefore lands at source
    // 1 and gives 0-1 and 1-3.
    const std::vector<SliceCase> cases = {
        {"delete the selected slice",
         three,
         [](AppState& s, const auto& l) { s.selectSlice(l[1].id); s.deleteClips(); },
         "Delete Clip",
         {{0, 3}, {6, 10}}},
        {"delete all three multi-selected keeps the first",
         three,
         [](AppState& s, const auto& l) {
             // Every slice is multi-selected, yet the expected result still holds the first 0-3
             // slice, so deleteClips never empties the list.
             s.multiSelectedSliceIDs = std::set<Uuid>{l[0].id, l[1].id, l[2].id};
             s.deleteClips();
         },
         "Delete Clips",
         {{0, 3}}},
        {"delete two multi-selected",
         three,
         [](AppState& s, const auto& l) {
             // The single selection points at a multi-selected slice. Both multi-selected slices
             // go, leaving 3-6, and nothing is selected afterwards.
             s.selectedSliceID = l[2].id;
             s.multiSelectedSliceIDs = std::set<Uuid>{l[0].id, l[2].id};
             s.deleteClips();
         },
         "Delete Clips",
         {{3, 6}}},
        {"delete without a selection", three, [](AppState& s, const auto&) { s.deleteClips(); }, "", three},
        {"delete the only slice",
         {{0, 10}},
         [](AppState& s, const auto& l) { s.selectSlice(l[0].id); s.deleteClips(); },
         "",
         {{0, 10}}},
        {"delete an unknown id", three, [](AppState& s, const auto&) { s.deleteClip(Uuid::random()); }, "", three},
        {"split 0.1 s after an edge", three, [](AppState& s, const auto&) { s.currentTime = 3.1; s.splitClip(); }, "",
         three},
        {"split 0.2 s after an edge",
         three,
         [](AppState& s, const auto&) { s.currentTime = 3.2; s.splitClip(); },
         "Split Clip",
         {{0, 3}, {3, 3.2}, {3.2, 6}, {6, 10}},
         2},
        {"split a 0.3 s slice in its middle",
         {{0, 0.3}, {0.3, 5}},
         [](AppState& s, const auto&) { s.currentTime = 0.15; s.splitClip(); },
         "",
         {{0, 0.3}, {0.3, 5}}},
        {"split at the blade's hover time",
         three,
         [](AppState& s, const auto&) {
             // The hover time 4.5 takes precedence over the playhead at 1. The split lands inside
             // the 3-6 slice, and its second half, at index 2 of the new list, is selected.
             s.currentTime = 1;
             s.cutHoverTime = 4.5;
             s.splitClip();
         },
         "Split Clip",
         {{0, 3}, {3, 4.5}, {4.5, 6}, {6, 10}},
         2},
        {"split in a moved order uses output time",
         {{6, 10}, {0, 3}},
         [](AppState& s, const auto&) { s.currentTime = 5; s.splitClip(); },
         "Split Clip",
         {{6, 10}, {0, 1}, {1, 3}},
         2},
        {"a blade drag of 0.2 s splits at the hover time",
         three,
         [](AppState& s, const auto&) {
             // A drag of only 0.2 s (1.0 to 1.2) is expected to act as a blade click: a plain
             // split at the hover time 4.1 titled "Split Clip", not a cut range.
             s.cutHoverTime = 4.1;
             s.cutRange(1.0, 1.2);
         },
         "Split Clip",
         {{0, 3}, {3, 4.1}, {4.1, 6}, {6, 10}},
         2},
        {"a blade drag from 5 to 2 inside one 10 s slice",
         {{0, 10}},
         [](AppState& s, const auto&) { s.cutRange(5, 2); },
         "Cut Range",
         {{0, 2}, {2, 5}, {5, 10}},
         -1,
         {1}},
        {"a blade drag over two slices",
         three,
         [](AppState& s, const auto&) { s.cutRange(2, 7); },
         "Cut Range",
         {{0, 2}, {2, 3}, {3, 6}, {6, 7}, {7, 10}},
         -1,
         {1, 2, 3}},
        {"a blade drag with both ends near edges",
         three,
         [](AppState& s, const auto&) { s.cutRange(3.1, 5.9); },
         "",
         three},
        {"a blade drag past the end",
         {{0, 10}},
         [](AppState& s, const auto&) { s.cutRange(8, 42); },
         "Cut Range",
         {{0, 8}, {8, 10}},
         -1,
         {1}},
        {"move the first past the last midpoint",
         three,
         [](AppState& s, const auto& l) { s.moveClip(l[0].id, 6.5); },
         "Move Clip",
         {{3, 6}, {6, 10}, {0, 3}},
         2},
        {"move the last to a negative time",
         three,
         [](AppState& s, const auto& l) { s.moveClip(l[2].id, -4); },
         "Move Clip",
         {{6, 10}, {0, 3}, {3, 6}},
         0},
        {"move back in place",
         three,
         [](AppState& s, const auto& l) { s.moveClip(l[1].id, 4.4); },
         "",
         three},
        {"move with one slice", {{0, 10}}, [](AppState& s, const auto& l) { s.moveClip(l[0].id, 9); }, "", {{0, 10}}},
    };

    // Each row gets its own project, so files and undo history cannot leak from one row into the
    // next. SCOPED_TRACE names the row that fails.
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // `original` is both the project's starting list and what undo, or a refused command, must
        // give back.
        const std::vector<ClipSlice> original = made(c.start);
        EditingProject p(10, original);
        auto& s = p.state();
        // Earlier bytes of every file, to see that a refused command writes nothing.
        ASSERT_TRUE(writeEditFile(p.dir, original));
        // Writes timeline-v3.json before the snapshot, so a refused command's file check compares
        // against bytes that exist.
        s.saveTimelineV3();
        const std::string editBefore = testing::fileBytes(p.dir / "edit.json");
        const std::string docBefore = testing::fileBytes(p.dir / "timeline-v3.json");

        c.act(s, original);
        // Reloads are queued on the main queue rather than run inside the command. Draining the
        // queue here makes the reload count meaningful.
        testing::drainMainQueue();

        if (std::string(c.title).empty()) {
            EXPECT_EQ(s.slices(), original);
            EXPECT_FALSE(s.canUndoEdit());
            EXPECT_EQ(testing::fileBytes(p.dir / "edit.json"), editBefore);
            EXPECT_EQ(testing::fileBytes(p.dir / "timeline-v3.json"), docBefore);
            // A refused command must not even schedule a reload.
            EXPECT_EQ(s.reloads, 0);
            continue;
        }
        expectSpans(s.slices(), c.after);
        const std::vector<ClipSlice> changed = s.slices();
        // `selected` indexes the new list; -1 expects no selection.
        EXPECT_EQ(s.selectedSliceID(), c.selected < 0 ? std::nullopt
                                                      : std::optional<Uuid>(changed[static_cast<size_t>(c.selected)].id));
        std::set<Uuid> multi;
        for (int i : c.multi) multi.insert(changed[static_cast<size_t>(i)].id);
        EXPECT_EQ(s.multiSelectedSliceIDs(), multi);
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), std::string("Undo ") + c.title);
        // An accepted command gives exactly one reload.
        EXPECT_EQ(s.reloads, 1);
        expectSaved(p);

        s.undoEdit();
        testing::drainMainQueue();
        EXPECT_EQ(s.slices(), original);
        // Undo clears the slice, segment and multi-selections rather than restoring the selection
        // the command had set.
        EXPECT_EQ(s.selectedSliceID(), std::nullopt);
        EXPECT_EQ(s.selectedSegmentID(), std::nullopt);
        EXPECT_TRUE(s.multiSelectedSliceIDs().empty());
        EXPECT_FALSE(s.canUndoEdit());
        EXPECT_EQ(s.editUndoManager.redoMenuItemTitle(), std::string("Redo ") + c.title);
        // The undo counts as a second reload.
        EXPECT_EQ(s.reloads, 2);
        expectSaved(p);

        s.redoEdit();
        testing::drainMainQueue();
        // Redo gives back the very slices the command produced, ids included.
        EXPECT_EQ(s.slices(), changed);
        EXPECT_FALSE(s.canRedoEdit());
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), std::string("Undo ") + c.title);
        expectSaved(p);
    }
}

// cutRange(2, 5) leaves the middle 2-5 slice multi-selected, as in the table, so the deleteClips
// right after it removes exactly that slice. Two undos then walk back through the range cut to the
// single 0-10 slice.
TEST(SliceCommands, ACutRangeThenDeleteRemovesTheMiddle)
{
    EditingProject p(10, {cut(0, 10)});
    auto& s = p.state();
    s.cutRange(2, 5);
    s.deleteClips();
    expectSpans(s.slices(), {{0, 2}, {5, 10}});
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Clips");
    expectSaved(p);
    s.undoEdit();
    expectSpans(s.slices(), {{0, 2}, {2, 5}, {5, 10}});
    s.undoEdit();
    expectSpans(s.slices(), {{0, 10}});
    expectSaved(p);
}

// Three splits at 2, 5 and 8 s, made without draining the queue, give no reload until the drain
// and then one reload. The count of 4 slices shows that all three splits took effect.
TEST(SliceCommands, ReloadsRequestedTogetherShareOneRebuildAfterTheLastEdit)
{
    EditingProject p(10, {cut(0, 10)});
    auto& s = p.state();
    s.currentTime = 2;
    s.splitClip();
    s.currentTime = 5;
    s.splitClip();
    s.currentTime = 8;
    s.splitClip();
    EXPECT_EQ(s.reloads, 0);  // queued, not run inside the command
    testing::drainMainQueue();
    EXPECT_EQ(s.reloads, 1);
    EXPECT_EQ(s.slices().size(), 4u);
}

// The zoom starts at 5 s and the overlay at 6 s, both after the first slice (0-4). Deleting that
// slice moves their document clips 4 s earlier, to 1 and 2, both in memory and in the saved file.
TEST(SliceCommands, ASliceChangeMovesTheOtherListDrawnTracks)
{
    EditingProject p(10, {cut(0, 4), cut(4, 10)});
    auto& s = p.state();
    ZoomSegment zoom{Uuid::random(), 5, 7, 2, 100, 100};
    s.segments = std::vector<ZoomSegment>{zoom};
    OverlayLayer sticker{Uuid::random(), "text", "Hi", 0.5, 0.5, 0.2, 6, 8};
    s.overlays = std::vector<OverlayLayer>{sticker};
    // Saving both lists draws the camera motion and overlay tracks before the delete, which the
    // check on the 5 s start confirms.
    s.saveZoomSegments();
    s.saveOverlays();
    const auto zoomClipStart = [&](const TimelineV3Document& d) {
        return EditingProject::track(d, TimelineV3TrackKind::cameraMotion)->clips.at(0).start;
    };
    const auto stickerClipStart = [&](const TimelineV3Document& d) {
        return EditingProject::track(d, TimelineV3TrackKind::overlay)->clips.at(0).start;
    };
    EXPECT_DOUBLE_EQ(zoomClipStart(*s.timelineV3()), 5);

    s.deleteClip(s.slices()[0].id);  // the first 4 s go: everything after moves 4 s earlier
    EXPECT_DOUBLE_EQ(zoomClipStart(*s.timelineV3()), 1);
    EXPECT_DOUBLE_EQ(stickerClipStart(*s.timelineV3()), 2);
    EXPECT_DOUBLE_EQ(zoomClipStart(p.savedDocument()), 1);
    EXPECT_DOUBLE_EQ(stickerClipStart(p.savedDocument()), 2);
}

}  // namespace
}  // namespace zv
