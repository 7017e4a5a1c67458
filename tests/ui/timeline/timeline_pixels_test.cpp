// Pixel samples of the drawn timeline: the playhead, the ruler's labels, a hidden lane, the
// blade line, and the rail's rows level with the lanes' rows.
#include <cmath>

#include <QImage>
#include <QScrollBar>

#include "timeline_harness.h"
#include "ui/timeline/ruler_labels.h"
#include "ui/timeline/track_header.h"
#include "ui/timeline/track_rail.h"

namespace zv {
namespace {

using testing::TimelineHarness;
using K = TimelineV3TrackKind;

// The playhead's and the blade's "#FFD60A" (colour unpremultiplied; partly covered edge pixels
// of the thin lines keep the colour with less alpha).
bool yellow(QRgb c)
{
    return qAlpha(c) > 100 && qRed(c) > 220 && qGreen(c) > 190 && qBlue(c) < 60;
}

class TimelinePixelsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.open()); }

    // The lanes' viewport as drawn, without the window background (alpha shows the ink).
    QImage lanesImage() const
    {
        QWidget* port = h.lanesViewport();
        QImage image(port->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        port->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QRgb at(const QImage& image, double contentX, double y) const
    {
        const QPoint p = h.at(contentX, y);
        return qUnpremultiply(image.pixel(p));
    }

    TimelineHarness h;
};

TEST_F(TimelinePixelsTest, PlayheadSitsAtItsTimeZoomedAndScrolled)
{
    h.makeView();
    h.state->timelineScale = 8.0;
    QApplication::processEvents();
    ASSERT_EQ(h.view->lanes()->laneWidths().w, 8000);
    ASSERT_TRUE(h.view->lanes()->horizontalScrollBar()->isVisible());
    h.state->currentTime = 2.0;  // x = 2 / 3.5 × 8000 ≈ 4571.4
    h.view->lanes()->horizontalScrollBar()->setValue(4300);
    const QImage image = lanesImage();
    const double x = 2.0 / 3.5 * 8000;
    EXPECT_TRUE(yellow(at(image, x, 5.5))) << "head";
    EXPECT_TRUE(yellow(at(image, x, 60))) << "line";
    EXPECT_FALSE(yellow(at(image, x + 6, 60)));
    EXPECT_FALSE(yellow(at(image, x - 200, 60)));
}

TEST_F(TimelinePixelsTest, RulerLabelsHaveInkAtTheirCentres)
{
    h.makeView();
    const QImage image = lanesImage();
    for (const RulerLabel& label : rulerLabels(1000, 3.5)) {
        int ink = 0;
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -3; dy <= 3; ++dy) ink = std::max(ink, qAlpha(at(image, label.x + dx, kRulerLabelCentreY + dy)));
        EXPECT_GT(ink, 60) << label.text;
        // Halfway between two labels there is none.
        EXPECT_EQ(qAlpha(at(image, label.x + 50, kRulerLabelCentreY)), 0) << label.text;
    }
}

TEST_F(TimelinePixelsTest, AHiddenLaneIsDrawnAtTwelvePercent)
{
    h.makeView();
    const TimelineRow* row = h.laneOf(K::overlay);
    ASSERT_TRUE(row);
    const double y = row->y + row->height / 2;
    const int shown = qAlpha(at(lanesImage(), 700, y));
    ASSERT_GT(shown, 5);
    // Toggling replaces the document: the ids are taken before the first toggle.
    std::vector<Uuid> ids;
    for (const auto& t : h.state->timelineV3()->tracks)
        if (t.kind == K::overlay) ids.push_back(t.id);
    for (const Uuid& id : ids) h.state->toggleTrackHidden(id, "Hide Track");
    const int hidden = qAlpha(at(lanesImage(), 700, y));
    EXPECT_NEAR(static_cast<double>(hidden) / shown, 0.12, 0.07) << hidden << " of " << shown;
}

TEST_F(TimelinePixelsTest, BladeLineFollowsThePointerAndHidesThePlayhead)
{
    h.makeView();
    h.state->currentTime = 1.0;  // playhead at ≈ 285.7
    h.state->setTimelineTool("blade");
    QTest::mouseMove(h.lanesViewport(), h.at(600, 80));
    ASSERT_EQ(h.view->hoverX(), 600);
    ASSERT_TRUE(h.state->cutHoverTime);
    EXPECT_NEAR(*h.state->cutHoverTime, 2.1, 1e-9);
    QImage image = lanesImage();
    EXPECT_TRUE(yellow(at(image, 600, 1))) << "badge";
    EXPECT_TRUE(yellow(at(image, 600, 80))) << "line";
    EXPECT_FALSE(yellow(at(image, 1.0 / 3.5 * 1000, 80))) << "the playhead is hidden";

    // Leaving brings the playhead back and forgets the hover time.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.lanesViewport(), &leave);
    EXPECT_FALSE(h.view->hoverX());
    EXPECT_FALSE(h.state->cutHoverTime);
    image = lanesImage();
    EXPECT_FALSE(yellow(at(image, 600, 80)));
    EXPECT_TRUE(yellow(at(image, 1.0 / 3.5 * 1000, 80)));
}

TEST_F(TimelinePixelsTest, LanesDrawnInTheirWindowMatchTheLanesDrawnAlone)
{
    // The lanes sit inside their window, which offsets every drawing of theirs; pictures and
    // fills placed in device pixels must land on the same pixels either way.
    h.makeView();
    h.state->timelineScale = 1.0;
    QApplication::processEvents();
    const QImage alone = lanesImage();
    QImage whole(h.window->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    h.window->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPoint offset = h.lanesViewport()->mapTo(h.window.get(), QPoint(0, 0));
    ASSERT_NE(offset, QPoint(0, 0));
    int inked = 0, differing = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
            const QRgb a = alone.pixel(x, y);
            inked += qAlpha(a) > 0;
            differing += a != whole.pixel(x + offset.x(), y + offset.y());
        }
    EXPECT_GT(inked, alone.width() * alone.height() / 4);
    EXPECT_EQ(differing, 0);
}

TEST_F(TimelinePixelsTest, RailRowsAreLevelWithLaneRows)
{
    h.makeView();
    h.state->audioSettings = [&] {
        AudioSettings audio = h.state->audioSettings();
        audio.musicPath = "/nowhere/music.mp3";
        return audio;
    }();
    for (double s : {0.7, 1.0, 1.9}) {
        h.state->timelineHeightScale = s;
        QApplication::processEvents();
        SCOPED_TRACE(s);
        TrackRail* rail = h.view->rail();
        TimelineLanes* lanes = h.view->lanes();
        const auto& snap = lanes->snapshot();
        ASSERT_EQ(rail->headers().size(), snap.tracks.size());
        for (std::size_t i = 0; i < snap.tracks.size(); ++i) {
            const TimelineRow* row = snap.laneRow(static_cast<int>(i));
            const QRect header = rail->headers()[i]->geometry().translated(rail->pos());
            EXPECT_NEAR(header.top(), lanes->y() + row->y, 0.5);
            EXPECT_NEAR(header.bottom() + 1, lanes->y() + row->y + row->height, 1);
        }
        ASSERT_TRUE(rail->musicRow() && rail->musicRow()->isVisible());
        EXPECT_NEAR(rail->musicRow()->geometry().top() + rail->y(), lanes->y() + snap.rows.back().y, 0.5);
        EXPECT_EQ(h.view->height(), std::lround(snap.totalHeight + kTimelineMargin));
    }
}

}  // namespace
}  // namespace zv
