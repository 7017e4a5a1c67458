/*
 * Checks the zoom-segment commands of AppState on an EditingProject: adding a zoom at the
 * playhead, moving or resizing one by a drag with clamping, placing the selected one on a grid of
 * nine centers, and deleting. Each case sets the segment list directly, runs one command, then
 * compares the list and selection in memory with zoom.json on disk and with the cameraMotion clips
 * of the saved document. Add, place and delete write zoom.json at once, a drag leaves it
 * unwritten, and no command leaves an undo step.
 */
#include <functional>

#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace zv {
namespace {

using testing::EditingProject;

// A segment with a fresh random id and center (100, 100); the placement test checks that this
// center stays on the segment it does not select.
ZoomSegment zoomAt(double start, double end)
{
    return ZoomSegment{Uuid::random(), start, end, 2, 100, 100};
}

// A missing or unreadable zoom.json reads as an empty list, so a file never written compares equal
// to one holding no zooms.
std::vector<ZoomSegment> savedZooms(const EditingProject& p)
{
    auto read = readZoomFile(p.dir);
    return read ? *read : std::vector<ZoomSegment>{};
}

TEST(ZoomCommands, AddAtPlayheadTable)
{
    struct Case {
        const char* name;
        double seconds;
        double playhead;
        std::vector<std::pair<double, double>> existing;
        bool adds;
        double start = 0, end = 0;
        bool noMeta = false;
    };
    // Worked cases: from playhead 10 a zoom spans 10 to 13; at 59.8 of 60 it is moved back to 59.5
    // so that it ends at 60; a playhead inside 9 to 12, with the 0.03 s gap before 12.03 too
    // short, puts it at 14.05, after the last zoom; the 0.4 s left after 59.6, and a 0.5 s
    // recording, take none.
    const std::vector<Case> cases = {
        {"10 s into a minute", 60, 10, {}, true, 10, 13},
        {"59.8 s of 60", 60, 59.8, {}, true, 59.5, 60},
        {"pushed past two zooms", 60, 10, {{9, 12}, {12.03, 14}}, true, 14.05, 17.05},
        {"no room before the end", 60, 10, {{9, 59.6}}, false},
        {"a 0.5 s recording", 0.5, 0.1, {}, false},
        {"no recording facts", 60, 10, {}, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingProject p(c.seconds);
        auto& s = p.state();
        if (c.noMeta) s.meta.reset();
        std::vector<ZoomSegment> existing;
        for (auto [a, b] : c.existing) existing.push_back(zoomAt(a, b));
        s.segments = existing;
        s.currentTime = c.playhead;
        // The 1.7 zoom set here in the render parameters must reappear on the new segment, whose
        // center must be 960 by 540, the middle of the 1920 by 1080 frame the placement test
        // scales by.
        RenderParams params = s.params();
        params.zoom = 1.7;
        s.params = params;
        ASSERT_TRUE(writeZoomFile(p.dir, existing));
        // The file's bytes before the command let the refusing cases prove that nothing was
        // rewritten.
        const std::string before = testing::fileBytes(p.dir / "zoom.json");
        s.addZoomAtPlayhead();
        EXPECT_FALSE(s.canUndoEdit());
        if (!c.adds) {
            EXPECT_EQ(s.segments(), existing);
            EXPECT_EQ(testing::fileBytes(p.dir / "zoom.json"), before);
            EXPECT_EQ(s.selectedSegmentID(), std::nullopt);
            continue;
        }
        ASSERT_EQ(s.segments().size(), existing.size() + 1);
        const ZoomSegment& added = s.segments().back();
        EXPECT_NEAR(added.start, c.start, 1e-9);
        EXPECT_NEAR(added.end, c.end, 1e-9);
        EXPECT_EQ(added.zoom, 1.7);
        EXPECT_EQ(added.centerX, 960);
        EXPECT_EQ(added.centerY, 540);
        EXPECT_EQ(s.selectedSegmentID(), added.id);
        EXPECT_EQ(s.selectedV3ClipID(), added.id);
        EXPECT_EQ(savedZooms(p), s.segments());
        const auto ids = EditingProject::clipIDs(p.savedDocument(), TimelineV3TrackKind::cameraMotion);
        EXPECT_NE(std::find(ids.begin(), ids.end(), added.id), ids.end());
    }
}

TEST(ZoomCommands, MoveAndResizeClamps)
{
    struct Case {
        const char* name;
        double seconds;
        std::vector<std::pair<double, double>> list;
        std::size_t which;
        // A drag gets the segment as it was before it began and passes that start and end with the
        // delta, so the command works from the drag's starting place, not the current one.
        std::function<void(AppState&, const ZoomSegment&)> drag;
        double start, end;
    };
    const auto move = [](double delta) {
        return [delta](AppState& s, const ZoomSegment& z) { s.moveSegment(z.id, z.start, z.end, delta); };
    };
    const auto resize = [](bool startEdge, double delta) {
        return [startEdge, delta](AppState& s, const ZoomSegment& z) {
            s.resizeSegment(z.id, startEdge, z.start, z.end, delta);
        };
    };
    const std::vector<std::pair<double, double>> three = {{2, 4}, {10, 12}, {13, 16}};
    // Worked cases: moving 10 to 12 by 5 stops at 11 to 13, against the neighbour that starts at
    // 13; a 5 s zoom moved into the 4 s gap from 4 to 8 lands at 4 to 9; a start edge dragged to
    // 15 stops at 11.6 and an end edge dragged to 7 stops at 10.4, keeping 0.4 s.
    const std::vector<Case> cases = {
        {"into the right neighbour", 20, three, 1, move(5), 11, 13},
        {"into the left neighbour", 20, three, 1, move(-20), 4, 6},
        {"left of 0", 20, three, 0, move(-5), 0, 2},
        {"past the end", 20, {{2, 4}}, 0, move(30), 18, 20},
        {"longer than the gap sits at the previous end", 20, {{2, 4}, {5, 10}, {8, 12}}, 1, move(1), 4, 9},
        {"longer than the recording starts at 0", 5, {{0, 8}}, 0, move(1), 0, 8},
        {"start edge past the end", 20, three, 1, resize(true, 5), 11.6, 12},
        {"start edge into the left neighbour", 20, three, 1, resize(true, -10), 4, 12},
        {"end edge into the right neighbour", 20, three, 1, resize(false, 5), 10, 13},
        {"end edge before the start", 20, three, 1, resize(false, -5), 10, 10.4},
        {"end edge past the recording", 20, three, 2, resize(false, 10), 13, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingProject p(c.seconds);
        auto& s = p.state();
        std::vector<ZoomSegment> list;
        for (auto [a, b] : c.list) list.push_back(zoomAt(a, b));
        s.segments = list;
        c.drag(s, list[c.which]);
        const ZoomSegment& z = s.segments()[c.which];
        EXPECT_NEAR(z.start, c.start, 1e-9);
        EXPECT_NEAR(z.end, c.end, 1e-9);
        EXPECT_FALSE(std::filesystem::exists(p.dir / "zoom.json"));  // saved when the drag ends
        EXPECT_FALSE(s.canUndoEdit());
    }
}

TEST(ZoomCommands, PositionPresetsAndDeletes)
{
    EditingProject p(20);
    auto& s = p.state();
    s.segments = std::vector<ZoomSegment>{zoomAt(1, 3), zoomAt(5, 7)};
    s.placeSelectedSegment(0.5, 0.5);  // nothing selected
    EXPECT_FALSE(std::filesystem::exists(p.dir / "zoom.json"));

    s.selectSegment(s.segments()[1].id);
    // Thirds of the frame: the center becomes 1920 and 1080 times each fraction, so 1/6 gives x
    // 320 and y 180, and it is saved after each placement.
    const double grid[] = {1.0 / 6, 0.5, 5.0 / 6};
    for (double fy : grid)
        for (double fx : grid) {
            s.placeSelectedSegment(fx, fy);
            EXPECT_DOUBLE_EQ(s.segments()[1].centerX, 1920 * fx);
            EXPECT_DOUBLE_EQ(s.segments()[1].centerY, 1080 * fy);
            EXPECT_EQ(savedZooms(p), s.segments());
        }
    EXPECT_EQ(s.segments()[0].centerX, 100);

    const Uuid selected = s.segments()[1].id;
    s.deleteSegment(s.segments()[0].id);  // another: the selection stays
    EXPECT_EQ(s.selectedSegmentID(), selected);
    // Deleting the selected segment clears the selection; with both gone, the file holds an empty
    // list and the saved document has no cameraMotion clip.
    s.deleteSegment(selected);
    EXPECT_EQ(s.selectedSegmentID(), std::nullopt);
    EXPECT_TRUE(s.segments().empty());
    EXPECT_TRUE(savedZooms(p).empty());
    EXPECT_TRUE(EditingProject::clipIDs(p.savedDocument(), TimelineV3TrackKind::cameraMotion).empty());
    EXPECT_FALSE(s.canUndoEdit());
}

}  // namespace
}  // namespace zv
