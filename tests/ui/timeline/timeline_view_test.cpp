// The timeline over a fixture project opened by the state: seeking, lane and ground clicks,
// the blade, the rail's commands, the keys, and pixel samples of what is drawn.
#include <cmath>

#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include "timeline_harness.h"
#include "ui/timeline/track_header.h"
#include "ui/timeline/track_rail.h"

namespace zv {
namespace {

using testing::TimelineHarness;
using testing::waitUntil;
using K = TimelineV3TrackKind;

constexpr double kFrameView = 1.0 / 600;

class TimelineViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.open()); }

    std::optional<Uuid> trackID(K kind) const
    {
        for (const auto& t : h.state->timelineV3()->tracks)
            if (t.kind == kind) return t.id;
        return std::nullopt;
    }
    QWidget* vp() const { return h.lanesViewport(); }
    void click(double x, double y) { QTest::mouseClick(vp(), Qt::LeftButton, {}, h.at(x, y)); }
    double midY(K kind) const
    {
        const TimelineRow* row = h.laneOf(kind);
        EXPECT_TRUE(row) << rawValue(kind);
        return row ? row->y + row->height / 2 : -1;
    }
    std::string undoName() const { return h.state->editUndoManager.undoActionName(); }

    TimelineHarness h;
};

TEST_F(TimelineViewTest, GapTapAndRulerSeekThePlayheadAndThePicture)
{
    auto sink = std::make_shared<testing::RecordingSink>();
    h.state->player->setFrameSink(sink);
    h.makeView();
    ASSERT_NEAR(h.snapshot().d, 3.5, 1e-9);
    ASSERT_EQ(h.view->lanes()->laneWidths().w, 1000);

    click(500, kRulerHeight + 2);  // the gap under the ruler
    EXPECT_NEAR(h.state->currentTime(), 1.75, kFrameView);
    ASSERT_TRUE(waitUntil([&] { return sink->last() && std::abs(sink->last()->time - 1.75) < 0.04; }, 60000))
        << "the picture did not follow";

    // The ruler: a press seeks at once, a drag scrubs and stops at the edited duration.
    QTest::mousePress(vp(), Qt::LeftButton, {}, h.at(200, 13));
    EXPECT_NEAR(h.state->currentTime(), 0.7, kFrameView);
    QTest::mouseMove(vp(), h.at(1400, 13));
    EXPECT_DOUBLE_EQ(h.state->currentTime(), 3.5);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, h.at(1400, 13));
    h.state->currentTime = 0;  // the head away from the right end
    click(999, 13);
    EXPECT_LE(h.state->currentTime(), 3.5);
    EXPECT_NEAR(h.state->currentTime(), 3.4965, kFrameView);

    // The head scrubs from where it was grabbed; past the left end it stops at 0.
    h.state->currentTime = 1.0;
    const double headX = 1.0 / 3.5 * 1000;
    QTest::mousePress(vp(), Qt::LeftButton, {}, h.at(headX + 3, 5));
    QTest::mouseMove(vp(), h.at(headX + 3 + 100, 5));
    EXPECT_NEAR(h.state->currentTime(), 1.35, 0.01);
    QTest::mouseMove(vp(), h.at(-200, 5));
    EXPECT_EQ(h.state->currentTime(), 0);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, h.at(-200, 5));
}

TEST_F(TimelineViewTest, LaneTapsSelectClearOrSeek)
{
    h.makeView();
    h.state->currentTime = 0;
    // A screen lane tap (off its gain line) lands on a slice chip: it selects the slice, not
    // the track, and does not seek. A camera lane tap (its blocks take no presses) selects the
    // lane's track.
    click(300, h.laneOf(K::screenVideo)->y + 4);
    EXPECT_EQ(h.state->selectedSliceID(), h.state->slices().front().id);
    EXPECT_FALSE(h.state->selectedV3TrackID());
    click(300, midY(K::cameraVideo));
    EXPECT_EQ(h.state->selectedV3TrackID(), trackID(K::cameraVideo));
    EXPECT_EQ(h.state->currentTime(), 0);

    // The caption lane's ground (editable: "original" plays) clears the subtitle selection and
    // neither selects the track nor turns lines on.
    h.state->selectedSubtitleID = 1;
    h.state->showOriginalSubtitle = false;
    click(990, midY(K::captions));
    EXPECT_FALSE(h.state->selectedSubtitleID());
    EXPECT_EQ(h.state->selectedV3TrackID(), trackID(K::cameraVideo));
    EXPECT_FALSE(h.state->showOriginalSubtitle());

    // The sticker lane's ground clears the sticker selection.
    h.state->selectedOverlayID = h.state->overlays().front().id;
    click(990, midY(K::overlay));
    EXPECT_FALSE(h.state->selectedOverlayID());
    EXPECT_EQ(h.state->selectedV3TrackID(), trackID(K::cameraVideo));

    // Hidden or locked lanes take nothing: the tap seeks instead.
    h.state->toggleTrackHidden(*trackID(K::overlay), "Hide Track");
    click(400, midY(K::overlay));
    EXPECT_NEAR(h.state->currentTime(), 1.4, kFrameView);
    h.state->toggleTrackLock(*trackID(K::screenVideo), "Lock Track");
    h.state->selectedV3TrackID = std::nullopt;
    click(600, midY(K::screenVideo));
    EXPECT_NEAR(h.state->currentTime(), 2.1, kFrameView);
    EXPECT_FALSE(h.state->selectedV3TrackID());
}

TEST_F(TimelineViewTest, BladeClickSplitsAndDragsCutOrSplitByDistance)
{
    h.makeView();
    h.state->setTimelineTool("blade");
    ASSERT_EQ(h.sliceCountInFile(), 2u);

    // A click splits at the clicked time.
    click(2.5 / 3.5 * 1000, midY(K::screenVideo));
    EXPECT_EQ(h.sliceCountInFile(), 3u);
    EXPECT_EQ(undoName(), "Split Clip");
    ASSERT_EQ(h.state->slices().size(), 3u);
    EXPECT_NEAR(h.state->slices()[1].srcEnd, 3.0, 0.002);  // 2.5 s edited = 3.0 s recorded

    // A 5-point drag shows its range but splits at the release point.
    const double xs = 0.5 / 3.5 * 1000;
    QTest::mousePress(vp(), Qt::LeftButton, {}, h.at(xs, 60));
    QTest::mouseMove(vp(), h.at(xs + 5, 60));
    ASSERT_TRUE(h.view->dragRange());
    EXPECT_NEAR(h.view->dragRange()->second - h.view->dragRange()->first, 5, 1);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, h.at(xs + 5, 60));
    EXPECT_FALSE(h.view->dragRange());
    EXPECT_EQ(h.sliceCountInFile(), 4u);
    EXPECT_NEAR(h.state->slices()[0].srcEnd, (xs + 5) / 1000 * 3.5, 0.004);

    // A drag that leaves the lanes is held at their end, in the range and in the hover time.
    QTest::mousePress(vp(), Qt::LeftButton, {}, h.at(980, 60));
    QTest::mouseMove(vp(), h.at(1100, 60));
    ASSERT_TRUE(h.view->dragRange());
    EXPECT_EQ(*h.view->dragRange(), (std::pair<double, double>{980, 1000}));
    EXPECT_EQ(h.view->hoverX(), 1000);
    EXPECT_DOUBLE_EQ(*h.state->cutHoverTime, 3.5);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, h.at(1100, 60));
}

TEST_F(TimelineViewTest, ZoomedPlaybackCentresThePlayheadAndPausedSeeksNeverScroll)
{
    h.makeView();
    h.state->timelineScale = 8.0;
    QApplication::processEvents();
    QScrollBar* bar = h.view->lanes()->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int page = h.view->lanes()->viewport()->width();
    h.state->isPlaying = true;
    h.state->currentTime = 2.0;
    EXPECT_NEAR(bar->value(), 2.0 / 3.5 * 8000 - page / 2.0, 1);
    h.state->currentTime = 3.49;  // near the end the scroller stops at the content's end
    EXPECT_EQ(bar->value(), bar->maximum());
    h.state->isPlaying = false;
    bar->setValue(100);
    h.state->currentTime = 3.0;
    EXPECT_EQ(bar->value(), 100);
    // Back to scale 1: nothing to scroll, and no bar.
    h.state->timelineScale = 1.0;
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(h.view->lanes()->laneWidths().w, 1000);
}

TEST(TimelineViewWithoutProject, ShowsOnlyTheRulerAndIsThirtyEightTall)
{
    TimelineHarness h;
    h.makeView();
    EXPECT_TRUE(h.view->rail()->headers().empty());
    EXPECT_EQ(h.view->height(), 38);
    h.state->audioSettings = [&] {
        AudioSettings audio;
        audio.musicPath = "/nowhere/music.mp3";
        return audio;
    }();
    QApplication::processEvents();
    EXPECT_EQ(h.view->height(), 38 + 28 + 5);
    // A tap anywhere seeks to at most the edited duration: 0.
    QTest::mouseClick(h.lanesViewport(), Qt::LeftButton, {}, h.at(500, 40));
    EXPECT_EQ(h.state->currentTime(), 0);
}

TEST_F(TimelineViewTest, BladeSevenPointsCutAtTwentyAndSplitAtAHundredPointsASecond)
{
    struct Case {
        int W;  // lanes 70 or 350 points wide for 3.5 s
        std::size_t slices;
        std::string undo;
        std::size_t multi;
    };
    for (const Case& c : {Case{176 + 6 + 70, 4, "Cut Range", 1}, Case{176 + 6 + 350, 3, "Split Clip", 0}}) {
        TimelineHarness local;
        ASSERT_TRUE(local.open());
        local.makeView(c.W);
        local.state->setTimelineTool("blade");
        const double pps = local.view->lanes()->laneWidths().w / 3.5;
        QWidget* port = local.lanesViewport();
        const QPoint from = local.at(2.0 * pps, 60);
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        QTest::mouseMove(port, from + QPoint(7, 0));
        QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(7, 0));
        SCOPED_TRACE(pps);
        EXPECT_EQ(local.sliceCountInFile(), c.slices);
        EXPECT_EQ(local.state->editUndoManager.undoActionName(), c.undo);
        EXPECT_EQ(local.state->multiSelectedSliceIDs().size(), c.multi);
    }
}

TEST_F(TimelineViewTest, RailAddsMovesDeletesAndSwitchesTracks)
{
    h.makeView();
    TrackRail* rail = h.view->rail();
    // Make room for a kind to add.
    h.state->selectedV3TrackID = trackID(K::overlay);
    ASSERT_TRUE(rail->deleteButton()->isEnabled());
    rail->deleteButton()->click();
    EXPECT_FALSE(trackID(K::overlay));
    EXPECT_EQ(undoName(), "Delete Track");

    QMetaObject::invokeMethod(rail->addMenu(), "aboutToShow");
    QAction* overlays = nullptr;
    for (QAction* action : rail->addMenu()->actions())
        if (action->text() == "Overlays") overlays = action;
    ASSERT_TRUE(overlays);
    overlays->trigger();
    QApplication::processEvents();
    EXPECT_EQ(undoName(), "Add Track");
    ASSERT_FALSE(rail->headers().empty());
    EXPECT_EQ(rail->headers().front()->track().kind, K::overlay);
    EXPECT_TRUE(rail->headers().front()->selected());

    rail->downButton()->click();
    EXPECT_EQ(undoName(), "Reorder Track");
    EXPECT_EQ(h.state->timelineV3()->tracks[1].kind, K::overlay);

    // The screen track cannot be deleted.
    h.state->selectedV3TrackID = trackID(K::screenVideo);
    EXPECT_FALSE(rail->deleteButton()->isEnabled());

    // Mute, hide and lock through the headers' switches.
    auto header = [&](K kind) -> TrackHeader* {
        for (TrackHeader* hd : rail->headers())
            if (hd->track().kind == kind) return hd;
        return nullptr;
    };
    ASSERT_TRUE(header(K::audio));
    EXPECT_EQ(header(K::audio)->button(HeaderButton::mute)->toolTip(), "Mute track");
    header(K::audio)->button(HeaderButton::mute)->click();
    EXPECT_EQ(undoName(), "Mute Track");
    QApplication::processEvents();
    EXPECT_EQ(header(K::audio)->button(HeaderButton::mute)->toolTip(), "Unmute track");
    header(K::screenVideo)->button(HeaderButton::hide)->click();
    EXPECT_EQ(undoName(), "Hide Track");
    QApplication::processEvents();
    header(K::screenVideo)->button(HeaderButton::lock)->click();
    EXPECT_EQ(undoName(), "Lock Track");
    const auto& screen = h.state->timelineV3()->tracks;
    const auto it = std::find_if(screen.begin(), screen.end(), [](const auto& t) { return t.kind == K::screenVideo; });
    EXPECT_TRUE(it->isHidden);
    EXPECT_TRUE(it->isLocked);
    EXPECT_EQ(header(K::screenVideo)->accessibleName(), "Screen");

    // A click on a caption header selects it and shows its line alone.
    h.state->showTranslatedSubtitle = true;
    h.state->showOriginalSubtitle = false;
    QTest::mouseClick(header(K::captions), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(h.state->selectedV3TrackID(), trackID(K::captions));
    EXPECT_TRUE(h.state->showOriginalSubtitle());
    EXPECT_FALSE(h.state->showTranslatedSubtitle());
}

TEST_F(TimelineViewTest, KeysActUnlessTypingOrEditingASubtitle)
{
    h.makeView();
    QWidget* window = h.window.get();
    auto* field = new QLineEdit(window);
    field->setGeometry(0, 300, 200, 24);
    field->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    h.view->setFocus();

    QTest::keyClick(window, Qt::Key_B);
    EXPECT_EQ(h.state->timelineTool(), "blade");
    QTest::keyClick(window, Qt::Key_A);
    EXPECT_EQ(h.state->timelineTool(), "select");
    const bool snap = h.state->snapEnabled();
    QTest::keyClick(window, Qt::Key_N);
    EXPECT_EQ(h.state->snapEnabled(), !snap);
    EXPECT_EQ(h.settings->boolValue("zorvella.snapEnabled"), !snap);
    h.state->currentTime = 2.0;
    QTest::keyClick(window, Qt::Key_BracketRight);
    EXPECT_EQ(h.state->multiSelectedSliceIDs().size(), 1u);  // only the second slice ends after 2 s

    // Typing keeps the letters.
    field->setFocus();
    QTest::keyClicks(field, "bn]");
    EXPECT_EQ(field->text(), "bn]");
    EXPECT_EQ(h.state->timelineTool(), "select");
    EXPECT_EQ(h.state->snapEnabled(), !snap);

    // While a subtitle's text is edited none of the keys acts.
    h.view->setFocus();
    h.state->editingSubtitleID = 1;
    QTest::keyClick(window, Qt::Key_B);
    QTest::keyClick(window, Qt::Key_N);
    EXPECT_EQ(h.state->timelineTool(), "select");
    EXPECT_EQ(h.state->snapEnabled(), !snap);
}

}  // namespace
}  // namespace zv
