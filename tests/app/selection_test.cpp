/*
 * Tests how the state's single slice, segment and multi-slice selections clear one another. It
 * also checks how selecting from the playhead splits slices into left and right sides, that a
 * locked timeline ignores tool and side commands, and how a tool switch notifies and clears the
 * blade hover time.
 */
#include <gtest/gtest.h>

#include "app_state_fixture.h"

namespace zv {
namespace {

using testing::AppStateHarness;

TEST(Selection, SingleSelectionIsExclusiveOnlyForAnId)
{
    AppStateHarness h;
    auto& s = h.make();
    const Uuid a = Uuid::random(), b = Uuid::random(), seg = Uuid::random();
    s.slices = {ClipSlice{a, 0, 1}, ClipSlice{b, 1, 2}};
    ZoomSegment segment;
    segment.id = seg;
    s.segments = {segment};

    s.selectSegment(seg);
    // The multi-selection is set after the segment is selected, so both are held until a real
    // slice is chosen.
    s.multiSelectedSliceIDs = {a, b};
    EXPECT_EQ(s.selectedSegmentIndex(), 0u);

    s.selectSlice(std::nullopt);  // clears only the slice selection and the timeline clip
    EXPECT_EQ(s.selectedSegmentID(), seg);
    EXPECT_EQ(s.multiSelectedSliceIDs().size(), 2u);
    EXPECT_EQ(s.selectedV3ClipID(), std::nullopt);

    // Choosing a real id makes it the single selection and the timeline clip, and clears the
    // segment and the multi-selection.
    s.selectSlice(b);
    EXPECT_EQ(s.selectedSliceIndex(), 1u);
    EXPECT_EQ(s.selectedV3ClipID(), b);
    EXPECT_EQ(s.selectedSegmentID(), std::nullopt);
    EXPECT_TRUE(s.multiSelectedSliceIDs().empty());

    s.selectSlice(Uuid::random());  // an id that matches nothing selects nothing
    EXPECT_EQ(s.selectedSliceIndex(), std::nullopt);
}

TEST(Selection, SidesOfThePlayhead)
{
    struct Case {
        const char* name;
        double playhead;
        std::optional<double> hover;
        std::vector<int> left, right;
    };
    // Three slices of 2 s, 3 s and 4 s: boundaries at 2 and 5 s of output time.
    const std::vector<Case> cases = {
        {"inside the second", 3.0, std::nullopt, {0, 1}, {1, 2}},
        {"on the first boundary", 2.0, std::nullopt, {0}, {1, 2}},
        {"0.001 s after the boundary", 2.001, std::nullopt, {0}, {1, 2}},
        {"0.0011 s after the boundary", 2.0011, std::nullopt, {0, 1}, {1, 2}},
        {"0.001 s before the boundary", 1.999, std::nullopt, {0}, {1, 2}},
        {"blade hover wins", 0.5, 6.0, {0, 1, 2}, {2}},
        {"at the end", 9.0, std::nullopt, {0, 1, 2}, {}},
    };
    // Inside a slice, that slice is on both sides. Within 0.001 s of a boundary counts as on it,
    // so at 2.001 and 1.999 the second slice is only to the right, while at 2.0011 it is on both
    // sides. A blade hover time of 6.0 is used in place of the playhead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto& s = h.make();
        // Output order follows the list, not source times: the first slice covers 10–12 s of
        // source but 0–2 s of output.
        const std::vector<ClipSlice> list = {ClipSlice{Uuid::random(), 10, 12}, ClipSlice{Uuid::random(), 0, 3},
                                             ClipSlice{Uuid::random(), 20, 24}};
        s.slices = list;
        s.currentTime = c.playhead;
        s.cutHoverTime = c.hover;
        const auto ids = [&](const std::vector<int>& indices) {
            std::set<Uuid> out;
            for (int i : indices) out.insert(list[i].id);
            return out;
        };
        // Side selection clears the single slice selection, but the timeline clip it set is kept.
        s.selectSlice(list[0].id);
        s.selectSlicesFromPlayhead(true);
        EXPECT_EQ(s.multiSelectedSliceIDs(), ids(c.left));
        EXPECT_EQ(s.selectedSliceID(), std::nullopt);
        EXPECT_EQ(s.selectedV3ClipID(), list[0].id);  // left alone
        s.selectSlicesFromPlayhead(false);
        EXPECT_EQ(s.multiSelectedSliceIDs(), ids(c.right));
    }
}

TEST(Selection, LockedTimelineIgnoresToolAndSideCommands)
{
    // Each of these makes canEditTimeline false: a subtitle being edited, the narration sheet
    // open, or the dub review open.
    const std::vector<std::function<void(AppState&)>> locks = {
        [](AppState& s) { s.editingSubtitleID = 3; },
        [](AppState& s) { s.showNarrationSheet = true; },
        [](AppState& s) { s.showDubReview = true; },
    };
    for (std::size_t i = 0; i < locks.size(); ++i) {
        SCOPED_TRACE(i);
        AppStateHarness h;
        auto& s = h.make();
        s.slices = {ClipSlice{Uuid::random(), 0, 1}};
        s.currentTime = 0.5;
        locks[i](s);
        EXPECT_FALSE(s.canEditTimeline());
        s.setTimelineTool("blade");
        s.selectSlicesFromPlayhead(true);
        // The blade request is dropped and the side selection picks nothing.
        EXPECT_EQ(s.timelineTool(), "select");
        EXPECT_TRUE(s.multiSelectedSliceIDs().empty());
    }
}

TEST(Selection, ToolSwitch)
{
    AppStateHarness h;
    auto& s = h.make();
    testing::FieldSpy spy(s, StateField::timelineTool);
    s.setTimelineTool("blade");
    s.setTimelineTool("blade");  // an equal tool is not written again
    EXPECT_EQ(spy.count, 1);
    s.cutHoverTime = 4.0;
    s.setTimelineTool("select");
    // Switching to select drops the blade hover time.
    EXPECT_EQ(s.cutHoverTime, std::nullopt);
    s.cutHoverTime = 2.0;
    s.setTimelineTool("select");  // already the tool: still clears the hover time
    EXPECT_EQ(s.cutHoverTime, std::nullopt);
    // Two notifications, one for blade and one for select; the repeated calls wrote nothing.
    EXPECT_EQ(spy.count, 2);
}

}  // namespace
}  // namespace zv
