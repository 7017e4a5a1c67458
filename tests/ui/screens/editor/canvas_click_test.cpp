// Clicks on the editor's canvas as a user makes them: XTest button presses at window
// coordinates on the private Xvfb, through the whole widget stack (chips, drag overlays,
// player view, canvas). Anywhere in the player's area a click plays; a drag of the screen
// card still moves the card and plays nothing.

#include <cmath>

#include "capture/x_test_driver.h"
#include "editor_harness.h"
#include "ui/kit/player_container_view.h"
#include "ui/screens/centre_column.h"
#include "ui/screens/editor_canvas.h"
#include "ui/screens/editor_geometry.h"

namespace zv::testing {
namespace {

class CanvasClicks {
public:
    explicit CanvasClicks(EditorHarness& h) : h_(h), driver_(display->display()) {}
    bool ok() const { return driver_.ok(); }
    EditorCanvas* canvas() const { return h_.view->centreColumn()->canvas(); }

    // Clicks at `point` (canvas coordinates) while paused; true once playback started. The
    // state is paused again afterwards.
    bool clickPlays(QPointF point)
    {
        if (h_.state->isPlaying()) h_.state->pause();
        h_.state->currentTime = 0;
        const QPoint global = canvas()->mapToGlobal(point.toPoint());
        driver_.warpTo(global.x(), global.y());
        driver_.click(1);
        const bool played = waitFor([&] { return h_.state->isPlaying(); }, std::chrono::seconds(20));
        h_.state->pause();
        return played;
    }

    // Presses at `from`, moves by `by` in steps and releases (canvas coordinates).
    void drag(QPointF from, QPointF by)
    {
        const QPoint start = canvas()->mapToGlobal(from.toPoint());
        driver_.warpTo(start.x(), start.y());
        driver_.button(1, true);
        // The server delivers the moves and the release in order.
        for (int step = 1; step <= 4; ++step)
            driver_.warpTo(start.x() + int(by.x() * step / 4), start.y() + int(by.y() * step / 4));
        driver_.button(1, false);
    }

private:
    EditorHarness& h_;
    XTestDriver driver_;
};

TEST(CanvasClick, AnywhereInThePlayersAreaPlaysAndTheCardStillDrags)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    bool installed = false;
    h.state->reloadPreviewThen([&] { installed = true; });
    ASSERT_TRUE(waitFor([&] { return installed; }));
    h.show();
    CanvasClicks clicks(h);
    ASSERT_TRUE(clicks.ok());

    for (const std::string aspect : {"source", "9:16", "4:5", "1:1"}) {
        SCOPED_TRACE(aspect);
        showAspect(h, aspect);
        const QRectF area(clicks.canvas()->playerArea());
        const QRectF fitted = clicks.canvas()->fittedFrameRect();
        // The backdrop between the fitted frame's top edge and the card (12 % padding).
        EXPECT_TRUE(clicks.clickPlays({fitted.center().x(), fitted.top() + 6})) << "backdrop above the card";
        EXPECT_TRUE(clicks.clickPlays(fitted.center())) << "the screen card";
        if (fitted.left() - area.left() > 12) {
            EXPECT_TRUE(clicks.clickPlays({(area.left() + fitted.left()) / 2, area.center().y()})) << "left band";
        }
        if (area.bottom() - fitted.bottom() > 12) {
            EXPECT_TRUE(clicks.clickPlays({area.center().x(), (fitted.bottom() + area.bottom()) / 2}))
                << "lower band";
        }
    }

    // A drag of the card moves it and plays nothing.
    const QRectF fitted = clicks.canvas()->fittedFrameRect();
    const double fyBefore = h.state->params().scrFY;
    clicks.drag(fitted.center(), {0, -fitted.height() * 0.15});
    EXPECT_TRUE(waitFor([&] { return std::abs(h.state->params().scrFY - fyBefore) > 0.05; }, std::chrono::seconds(20)));
    EXPECT_FALSE(h.state->isPlaying());

    // Without recording facts the overlays are off: the whole area plays.
    h.state->meta = std::nullopt;
    const QRectF area(clicks.canvas()->playerArea());
    for (QPointF point : {area.center(), area.topLeft() + QPointF(30, 30), area.bottomRight() - QPointF(30, 30)})
        EXPECT_TRUE(clicks.clickPlays(point)) << point.x() << "," << point.y();
}

}  // namespace
}  // namespace zv::testing
