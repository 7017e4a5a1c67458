/*
 * Tests the overlay layer commands on an EditingProject. A reorder or delete that changes the list
 * updates overlays in memory, writes overlays.json, keeps the saved timeline's overlay track in
 * step, and registers an undo step named "Reorder Layer" or "Delete Layer". Undo and redo then
 * restore both the list and the saved file. The tests also cover the selection after a delete, ids
 * that match no layer, and the fact that nothing is written when no project is open.
 */
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace zv {
namespace {

using testing::EditingProject;

// Only the content and the time range vary. Every other field is the same for each sticker.
OverlayLayer sticker(const std::string& text, double start, double end)
{
    return OverlayLayer{Uuid::random(), "text", text, 0.5, 0.5, 0.2, start, end};
}

std::vector<std::string> texts(const std::vector<OverlayLayer>& list)
{
    // Collects the contents in list order, so an ordering can be checked as a short list of
    // letters.
    std::vector<std::string> out;
    for (const auto& l : list) out.push_back(l.content);
    return out;
}

std::vector<OverlayLayer> savedOverlays(const EditingProject& p)
{
    auto read = readOverlaysFile(p.dir);
    // An unreadable or missing file reads as an empty list.
    return read ? *read : std::vector<OverlayLayer>{};
}

TEST(OverlayCommands, ReorderTable)
{
    struct Case {
        const char* name;
        std::size_t which;
        int offset;
        std::vector<std::string> after;  // empty: nothing changes
    };
    // Offsets clamp to the ends: +5 on the first of three moves A to the end, giving B, C, A, and
    // -5 on the middle moves B to the front. A move that would leave a layer where it is changes
    // nothing.
    const std::vector<Case> cases = {
        {"first back", 0, -1, {}},
        {"last forward", 2, +1, {}},
        {"first +5 on three", 0, +5, {"B", "C", "A"}},
        {"last back", 2, -1, {"A", "C", "B"}},
        {"middle -5", 1, -5, {"B", "A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingProject p(10);
        auto& s = p.state();
        const std::vector<OverlayLayer> original = {sticker("A", 0, 2), sticker("B", 1, 3), sticker("C", 2, 4)};
        s.overlays = original;
        // The file is written first so the no-op cases can check that its bytes are untouched.
        ASSERT_TRUE(writeOverlaysFile(p.dir, original));
        const std::string before = testing::fileBytes(p.dir / "overlays.json");

        s.reorderOverlay(original[c.which].id, c.offset);
        if (c.after.empty()) {
            EXPECT_EQ(s.overlays(), original);
            // A move that changes nothing leaves no undo step and writes no file.
            EXPECT_FALSE(s.canUndoEdit());
            EXPECT_EQ(testing::fileBytes(p.dir / "overlays.json"), before);
            continue;
        }
        EXPECT_EQ(texts(s.overlays()), c.after);
        EXPECT_EQ(savedOverlays(p), s.overlays());
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Reorder Layer");
        s.undoEdit();
        EXPECT_EQ(s.overlays(), original);
        // Undo also rewrites the file with the original order.
        EXPECT_EQ(savedOverlays(p), original);
        s.redoEdit();
        EXPECT_EQ(texts(s.overlays()), c.after);
    }
}

TEST(OverlayCommands, DeleteUndoRedoAndSelection)
{
    EditingProject p(10);
    auto& s = p.state();
    const std::vector<OverlayLayer> original = {sticker("A", 0, 2), sticker("B", 1, 3), sticker("C", 2, 4)};
    s.overlays = original;

    s.selectedOverlayID = original[2].id;
    s.deleteOverlay(original[0].id);  // another layer: the selection stays
    EXPECT_EQ(s.selectedOverlayID(), original[2].id);
    EXPECT_EQ(texts(s.overlays()), (std::vector<std::string>{"B", "C"}));
    s.undoEdit();

    s.selectedOverlayID = original[1].id;
    // This time the deleted layer is the selected one.
    s.deleteOverlay(original[1].id);
    // Deleting the selected layer clears both the selected id and the selected index.
    EXPECT_EQ(s.selectedOverlayID(), std::nullopt);
    EXPECT_EQ(s.selectedOverlayIndex(), std::nullopt);
    EXPECT_EQ(texts(s.overlays()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(savedOverlays(p), s.overlays());
    // The saved timeline's overlay track loses the deleted clip as well.
    EXPECT_EQ(EditingProject::clipIDs(p.savedDocument(), TimelineV3TrackKind::overlay),
              (std::vector<Uuid>{original[0].id, original[2].id}));

    s.undoEdit();
    EXPECT_EQ(s.overlays(), original);
    EXPECT_EQ(s.selectedOverlayID(), original[2].id);  // the deleted one is not brought back as selected
    // The index is worked out again from the restored list: C is at position 2.
    EXPECT_EQ(s.selectedOverlayIndex(), 2u);
    EXPECT_EQ(savedOverlays(p), original);
    EXPECT_EQ(s.editUndoManager.redoMenuItemTitle(), "Redo Delete Layer");

    s.redoEdit();
    EXPECT_EQ(texts(s.overlays()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Layer");
    EXPECT_EQ(savedOverlays(p), s.overlays());
}

TEST(OverlayCommands, AnUnknownIdStillLeavesAStepAndSaves)
{
    EditingProject p(10);
    auto& s = p.state();
    s.overlays = std::vector<OverlayLayer>{sticker("A", 0, 2)};
    // A delete with an id that matches no layer still registers a step and saves, even though it
    // removes nothing.
    s.deleteOverlay(Uuid::random());
    EXPECT_EQ(s.overlays().size(), 1u);
    EXPECT_TRUE(s.canUndoEdit());
    EXPECT_EQ(savedOverlays(p), s.overlays());
    s.reorderOverlay(Uuid::random(), 1);  // reorder does look first
    // The unknown-id reorder left no step, so the top step is still the delete.
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Layer");
}

TEST(OverlayCommands, WithoutAProjectNothingIsWritten)
{
    EditingProject p(10);
    auto& s = p.state();
    // Without a current project, the commands still change the list in memory.
    s.currentProject = std::nullopt;
    const auto documentBefore = s.timelineV3();
    const std::vector<OverlayLayer> original = {sticker("A", 0, 2), sticker("B", 1, 3)};
    s.overlays = original;
    s.deleteOverlay(original[0].id);
    s.reorderOverlay(original[1].id, -1);
    s.saveOverlays();
    EXPECT_EQ(s.overlays().size(), 1u);
    // Not even an explicit saveOverlays writes anything into the project folder.
    EXPECT_TRUE(std::filesystem::is_empty(p.dir));
    // The in-memory timeline document is not changed either.
    EXPECT_EQ(s.timelineV3(), documentBefore);
}

}  // namespace
}  // namespace zv
