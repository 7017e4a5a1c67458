/*
 * Tests the edit history as AppState drives it. Deleting the first slice registers an array undo,
 * and its restore callback calls restoreSlices again, so each undo or redo registers the opposite
 * step and the two slice snapshots can swap back and forth without end. After each step the tests
 * check the published canUndoEdit and canRedoEdit flags and the menu titles. The second group
 * drives EditHistory on its own, checking that steps registered during a redo keep the rest of the
 * redo stack and that a new step after an undo clears it.
 */
#include <gtest/gtest.h>

#include "app_state_fixture.h"

namespace zv {
namespace {

using testing::AppStateHarness;

// Each call gets a new random id, so slices with the same times are still separate entries.
ClipSlice slice(double start, double end)
{
    return ClipSlice{Uuid::random(), start, end};
}

// A slice restore as the editing commands do it: the inverse step first, then the snapshot.
void restoreSlices(AppState& s, const std::string& name, std::vector<ClipSlice> snapshot)
{
    // The callback passed here is restoreSlices itself, so restoring one snapshot registers a
    // restore of the other one, under the same name.
    s.restoreArray<ClipSlice>(name, &AppState::slices, std::move(snapshot),
                              [&s](const std::string& n, std::vector<ClipSlice> v) { restoreSlices(s, n, std::move(v)); });
    // Republishes the undo and redo flags from the history once the restore has registered its
    // opposite step.
    s.refreshUndoState();
}

void deleteFirstClip(AppState& s)
{
    // Registers before the erase so the snapshot holds the full list. "Delete Clip" is the name
    // the menus show, as in "Undo Delete Clip".
    s.registerArrayUndo<ClipSlice>("Delete Clip", &AppState::slices,
                                   [&s](const std::string& n, std::vector<ClipSlice> v) { restoreSlices(s, n, std::move(v)); });
    // Needs a non-empty list. Every caller seeds at least one slice, and the last test deletes
    // twice from two slices.
    s.slices.modify([](auto& list) { list.erase(list.begin()); });
}

TEST(EditHistory, UndoAndRedoAlternateBetweenTwoSnapshots)
{
    AppStateHarness h;
    auto& s = h.make();
    const std::vector<ClipSlice> full = {slice(0, 2), slice(3, 5), slice(6, 9)};
    s.slices = full;
    const std::vector<ClipSlice> cut(full.begin() + 1, full.end());

    // With no step registered, the title is the bare word.
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo");
    deleteFirstClip(s);
    EXPECT_EQ(s.slices(), cut);
    EXPECT_TRUE(s.canUndoEdit());
    EXPECT_FALSE(s.canRedoEdit());
    EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Clip");

    // Two rounds show that the chain still works after the first undo and redo pair, not just
    // once.
    for (int round = 0; round < 2; ++round) {
        s.undoEdit();
        EXPECT_EQ(s.slices(), full);
        EXPECT_FALSE(s.canUndoEdit());
        EXPECT_TRUE(s.canRedoEdit());
        EXPECT_EQ(s.editUndoManager.redoMenuItemTitle(), "Redo Delete Clip");

        s.redoEdit();
        EXPECT_EQ(s.slices(), cut);
        EXPECT_TRUE(s.canUndoEdit());
        EXPECT_FALSE(s.canRedoEdit());
        EXPECT_EQ(s.editUndoManager.undoMenuItemTitle(), "Undo Delete Clip");
    }
}

TEST(EditHistory, ANewStepAfterUndoClearsRedo)
{
    AppStateHarness h;
    auto& s = h.make();
    s.slices = {slice(0, 1), slice(1, 2), slice(2, 3)};
    deleteFirstClip(s);
    s.undoEdit();
    ASSERT_TRUE(s.canRedoEdit());
    // A new step taken while redo is available.
    deleteFirstClip(s);
    EXPECT_FALSE(s.canRedoEdit());
    // Both the published flag and the manager itself must agree that redo is gone.
    EXPECT_FALSE(s.editUndoManager.canRedo());
    EXPECT_EQ(s.editUndoManager.redoMenuItemTitle(), "Redo");
}

TEST(EditHistory, CommandsOnAnEmptyHistoryChangeAndPublishNothing)
{
    AppStateHarness h;
    auto& s = h.make();
    // Stale flags claim a step exists; the history has none.
    s.canUndoEdit.initialize(true);
    s.canRedoEdit.initialize(true);
    testing::FieldSpy undoSpy(s, StateField::canUndoEdit);
    testing::FieldSpy redoSpy(s, StateField::canRedoEdit);
    // On an empty history, undo and redo publish neither flag, so the stale true values stay in
    // place.
    s.undoEdit();
    s.redoEdit();
    EXPECT_EQ(undoSpy.count + redoSpy.count, 0);
    EXPECT_TRUE(s.canUndoEdit());
    EXPECT_TRUE(s.canRedoEdit());
}

TEST(EditHistory, ClearingTheHistoryDisablesBothCommands)
{
    AppStateHarness h;
    auto& s = h.make();
    s.slices = {slice(0, 1), slice(1, 2)};
    deleteFirstClip(s);
    deleteFirstClip(s);
    // Two deletes and one undo leave one undo step and one redo step, and removeAllActions drops
    // both.
    s.undoEdit();
    s.editUndoManager.removeAllActions();
    // Clearing the manager does not publish anything, so the flags are refreshed by hand.
    s.refreshUndoState();
    EXPECT_FALSE(s.canUndoEdit());
    EXPECT_FALSE(s.canRedoEdit());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(EditHistoryStacks, RegistrationsWhileRedoingKeepTheRestOfRedo)
{
    EditHistory history;
    std::vector<std::string> log;
    // Each step, when run, registers its inverse under the same name, as the restores do.
    std::function<void(std::string)> step = [&](std::string name) {
        history.registerUndo([&, name] {
            log.push_back(name);
            step(name);
        });
        history.setActionName(name);
    };
    step("Split Clip");
    step("Move Clip");
    // The first undo runs "Move Clip", which logs it and registers a redo for it. The second undo
    // does the same for "Split Clip", so "Split Clip" is now on top of the redo stack.
    history.undo();
    history.undo();
    EXPECT_EQ(history.redoMenuItemTitle(), "Redo Split Clip");
    // The inverse registered while redoing "Split Clip" goes to the undo stack, and "Move Clip"
    // stays on the redo stack.
    history.redo();
    EXPECT_TRUE(history.canRedo());
    EXPECT_EQ(history.redoMenuItemTitle(), "Redo Move Clip");
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo Split Clip");
    history.redo();
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo Move Clip");
    EXPECT_EQ(log, (std::vector<std::string>{"Move Clip", "Split Clip", "Split Clip", "Move Clip"}));

    // After undoing "Move Clip" its redo exists, and registering a fresh step clears it.
    history.undo();  // then a new step: redo is gone
    history.registerUndo([] {});
    history.setActionName("Cut Range");
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoMenuItemTitle(), "Undo Cut Range");
}

}  // namespace
}  // namespace zv
