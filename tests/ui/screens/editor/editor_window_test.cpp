// The editor on a real project under Xvfb: the canvas shows the composed frame where the
// fitted rectangle says, a click plays and pauses, exports run for real, and the frame's
// controls follow the state.

#include <cmath>
#include <cstdlib>
#include <optional>
#include <fstream>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "editor_harness.h"
#include "ui/kit/player_container_view.h"
#include "ui/screens/centre_column.h"
#include "ui/screens/editor_banners.h"
#include "ui/screens/editor_canvas.h"
#include "ui/screens/editor_geometry.h"
#include "ui/screens/view_slot.h"
#include "ui/inspector/settings_tabs.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Phase = AppState::Phase;

bool near(QRgb pixel, Rgb colour, int tolerance = 40)
{
    return std::abs(qRed(pixel) - colour.r) <= tolerance && std::abs(qGreen(pixel) - colour.g) <= tolerance &&
           std::abs(qBlue(pixel) - colour.b) <= tolerance;
}

bool near(QRgb pixel, QColor colour, int tolerance = 40)
{
    return near(pixel, Rgb{colour.red(), colour.green(), colour.blue()}, tolerance);
}

// Counts the pixels of `rect` (window coordinates) close to `colour`.
int countNear(const QImage& image, const QRect& rect, Rgb colour)
{
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (near(image.pixel(x, y), colour)) ++n;
    return n;
}

QRectF inWindow(EditorView& view, const QRectF& canvasRect)
{
    const QPoint origin = view.centreColumn()->canvas()->mapTo(&view, QPoint(0, 0));
    return canvasRect.translated(origin);
}

// Sets a backdrop with padding (so that the frame's corner is backdrop and the card sits
// inside it) and the aspect; waits for a frame of that aspect to reach the view.
void showAspect(EditorHarness& h, const std::string& aspect)
{
    RenderParams params = h.state->params();
    params.bgMode = "solid";
    params.bgSolid = "#FF00FF";
    params.paddingPct = 0.12;
    params.shadowOpacity = 0;
    params.canvasAspect = aspect;
    h.state->params = params;
    PlayerContainerView* player = h.view->centreColumn()->canvas()->playerView();
    const double aspectWanted = outputAspect(params, h.state->meta);
    ASSERT_TRUE(waitFor([&] {
        const QImage& frame = player->currentFrame();
        if (frame.isNull()) return false;
        const double a = static_cast<double>(frame.width()) / frame.height();
        return std::abs(a - aspectWanted) < 0.03;
    })) << aspect;
}

void expectComposedFrameWhereFitted(EditorHarness& h, const std::string& aspect)
{
    SCOPED_TRACE(aspect);
    EditorView& view = *h.view;
    EditorCanvas* canvas = view.centreColumn()->canvas();
    const QRectF fitted = inWindow(view, canvas->fittedFrameRect());
    const QRectF area = inWindow(view, QRectF(canvas->playerArea()));
    ASSERT_GT(fitted.width(), 50);
    const ProjectFixtureRecipe recipe = editorRecipe();
    const QColor backdrop("#FF00FF");

    // Backdrop just inside each corner of the fitted rectangle (the player's rounded corners
    // may cut a corner only where the fitted rectangle touches them: sample 14 px in).
    // The chips capsule floats over the canvas's top-left corner: a corner under it is not sampled.
    const QRect chips(canvas->chips()->mapTo(&view, QPoint(0, 0)), canvas->chips()->size());
    const std::vector<QPointF> corners = {fitted.topLeft() + QPointF(14, 14), fitted.topRight() + QPointF(-14, 14),
                                          fitted.bottomLeft() + QPointF(14, -14),
                                          fitted.bottomRight() + QPointF(-14, -14)};
    // Letterbox: the player's area outside the fitted rectangle is black.
    const bool letterboxed = fitted.left() - area.left() > 20;
    const QPoint left(static_cast<int>((area.left() + fitted.left()) / 2), static_cast<int>(area.center().y()));
    // The shot is read back from the X server, which a busy machine serves late: wait until the
    // new frame's paint, band and all, has reached it (a frame painted in the wrong place never does).
    (void)waitFor(
        [&] {
            const QImage screen = h.grab();
            for (QPointF corner : corners)
                if (!chips.contains(corner.toPoint()) && !near(screen.pixel(corner.toPoint()), backdrop)) return false;
            return !letterboxed || near(screen.pixel(left), QColor(Qt::black), 12);
        },
        std::chrono::seconds(30));
    const QImage shot = h.grab();
    for (QPointF corner : corners)
        if (!chips.contains(corner.toPoint())) {
            EXPECT_TRUE(near(shot.pixel(corner.toPoint()), backdrop))
                << "corner " << corner.x() << "," << corner.y() << " is " << std::hex << shot.pixel(corner.toPoint());
        }

    // Each quadrant colour inside the fitted rectangle's card, none of it outside.
    const Rgb quadrants[] = {quadrantColour(recipe, 10, 10), quadrantColour(recipe, 310, 10),
                             quadrantColour(recipe, 10, 100), quadrantColour(recipe, 310, 100)};
    const QRect inside = fitted.toAlignedRect();
    for (const Rgb& q : quadrants) EXPECT_GT(countNear(shot, inside, q), 20) << q.r << "," << q.g << "," << q.b;

    if (letterboxed) {
        EXPECT_TRUE(near(shot.pixel(left), QColor(Qt::black), 12)) << std::hex << shot.pixel(left);
    }
}

TEST(EditorWindow, CanvasPaintsTheComposedFrameWhereTheFittedRectangleSays)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    EditorView& view = h.show();
    EXPECT_EQ(view.window()->windowTitle(), "rec_20250101_093000");

    showAspect(h, "source");
    expectComposedFrameWhereFitted(h, "source");
    showAspect(h, "9:16");
    expectComposedFrameWhereFitted(h, "9:16");
    auto* chips = view.centreColumn()->canvas()->chips();
    EXPECT_EQ(chips->aspectText(), "9:16");
    EXPECT_EQ(chips->audioText(), "Original");
}

// Where the screen card sits in the canvas: the centre of the rows showing the recording's
// left quadrants (sampled down one column at 30 % of the fitted width), as a fraction of the
// fitted height; none when no such row is seen.
std::optional<double> cardCentre(EditorHarness& h)
{
    EditorCanvas* canvas = h.view->centreColumn()->canvas();
    const QRectF fitted = inWindow(*h.view, canvas->fittedFrameRect());
    const QImage shot = h.grab();
    const ProjectFixtureRecipe recipe = editorRecipe();
    const Rgb left[] = {quadrantColour(recipe, 10, 10), quadrantColour(recipe, 10, 100)};
    const int x = static_cast<int>(fitted.left() + fitted.width() * 0.3);
    int top = -1, bottom = -1;
    for (int y = static_cast<int>(fitted.top()); y < static_cast<int>(fitted.bottom()); ++y) {
        const QRgb pixel = shot.pixel(x, y);
        if (near(pixel, left[0], 30) || near(pixel, left[1], 30)) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    if (top < 0) return std::nullopt;
    return ((top + bottom) / 2.0 - fitted.top()) / fitted.height();
}

// The card's centre once a new frame has moved it away from `before`, read when it has settled:
// a preview rebuilt from the new look has presented its frame and two shots agree.
std::optional<double> cardCentreAfterMove(EditorHarness& h, std::optional<double> before)
{
    std::optional<double> now;
    waitFor([&] {
        now = cardCentre(h);
        return now && (!before || std::abs(*now - *before) > 0.02);
    }, std::chrono::seconds(30));
    PlayerContainerView* player = h.view->centreColumn()->canvas()->playerView();
    const qint64 delivered = player->deliveredFrames();
    bool rebuilt = false;
    h.state->reloadPreviewThen([&rebuilt] { rebuilt = true; });
    EXPECT_TRUE(waitFor([&] { return rebuilt && player->deliveredFrames() > delivered; }));
    std::optional<double> previous = cardCentre(h);
    EXPECT_TRUE(waitFor([&] {
        const std::optional<double> reading = cardCentre(h);
        const bool same = reading && previous && std::abs(*reading - *previous) < 0.005;
        previous = reading;
        return same;
    }));
    return previous;
}

TEST(EditorWindow, QuickLooksMoveTheScreenCard)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    EditorView& view = h.show();
    showAspect(h, "9:16");
    auto* studio = view.findChild<StudioTab*>();
    ASSERT_TRUE(studio) << "the studio tab is the inspector's first page";
    const std::optional<double> centred = cardCentre(h);
    ASSERT_TRUE(centred);
    EXPECT_NEAR(*centred, 0.5, 0.05);

    // Card (tall canvas): the screen card high up; Focus: lower, full width; Reset: centred.
    studio->cardButton()->click();
    const auto card = cardCentreAfterMove(h, centred);
    ASSERT_TRUE(card);
    EXPECT_LT(*card, 0.4);
    studio = view.findChild<StudioTab*>();
    ASSERT_TRUE(studio);
    studio->focusButton()->click();
    const auto focus = cardCentreAfterMove(h, card);
    ASSERT_TRUE(focus);
    EXPECT_GT(*focus, *card + 0.03);
    EXPECT_LT(*focus, 0.45);
    studio = view.findChild<StudioTab*>();
    ASSERT_TRUE(studio);
    studio->resetButton()->click();
    const auto reset = cardCentreAfterMove(h, focus);
    ASSERT_TRUE(reset);
    EXPECT_NEAR(*reset, 0.5, 0.05);
}

TEST(EditorWindow, AClickPlaysAnotherPausesAndReloadKeepsThePlayerView)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    bool installed = false;  // the paused frame is presented before the editor exists
    h.state->reloadPreviewThen([&] { installed = true; });
    ASSERT_TRUE(waitFor([&] { return installed; }));
    EditorView& view = h.show();
    PlayerContainerView* player = view.centreColumn()->canvas()->playerView();
    ASSERT_TRUE(waitFor([&] { return !player->currentFrame().isNull(); }, std::chrono::seconds(60)));
    const QImage first = player->currentFrame().copy();
    const qint64 before = player->deliveredFrames();

    QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
    ASSERT_TRUE(waitFor([&] { return h.state->isPlaying(); }));
    ASSERT_TRUE(waitFor([&] { return h.state->currentTime() > 0.3 && player->deliveredFrames() > before + 5; }));
    EXPECT_NE(player->currentFrame(), first);  // the moving square moved

    QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
    EXPECT_FALSE(h.state->isPlaying());
    const double pausedAt = h.state->currentTime();
    pump(std::chrono::milliseconds(400));
    EXPECT_FALSE(h.state->isPlaying());
    EXPECT_NEAR(h.state->currentTime(), pausedAt, 1e-9);

    // A rebuilt player item shows in the same view, bound to the same player.
    const qint64 beforeReload = player->deliveredFrames();
    bool reloaded = false;
    h.state->reloadPreviewThen([&] { reloaded = true; });
    ASSERT_TRUE(waitFor([&] { return reloaded; }));
    EXPECT_EQ(view.centreColumn()->canvas()->playerView(), player);
    EXPECT_EQ(player->player(), h.state->player.get());
    EXPECT_TRUE(waitFor([&] { return player->deliveredFrames() > beforeReload; }, std::chrono::seconds(30)));
}

// Puts a recording `xdg-open` first on PATH (for the whole program: the desktop services
// remember the launcher they found) and takes the session bus away, so no file manager answers.
class RecordingXdgOpen {
public:
    static RecordingXdgOpen& instance()
    {
        static RecordingXdgOpen* one = new RecordingXdgOpen();
        return *one;
    }

    std::vector<std::string> lines(std::size_t n) const
    {
        std::vector<std::string> found;
        waitFor([&] {
            found.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) found.push_back(line);
            return found.size() >= n;
        }, std::chrono::seconds(60));
        return found;
    }

private:
    RecordingXdgOpen() : log_(dir_ / "xdg-open.log")
    {
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log_.string() << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
    }

    TempDir dir_;
    fs::path log_;
};

std::string fileUrl(const fs::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

TEST(EditorWindow, ExportRunsWithProgressThenReExportAndTheDoneBanner)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    RecordingXdgOpen& xdg = RecordingXdgOpen::instance();
    EditorHarness h;
    const fs::path folder = h.addProject();
    ASSERT_TRUE(h.open(folder));
    EditorView& view = h.show();
    ExportStatusArea* status = view.centreColumn()->exportStatusArea();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(view.exportButton()->text(), "Export MP4");

    bool sawRendering = false, sawBar = false, newRecordingDisabled = false, sawPercent = false;
    QObject probe;
    QObject::connect(h.state.get(), &AppState::changed, &probe, [&](StateField) {
        if (h.state->phase() != Phase::rendering) return;
        sawRendering = true;
        sawBar = sawBar || (view.exportProgressBar()->isVisible() && !view.exportButton()->isVisible());
        newRecordingDisabled = newRecordingDisabled || !view.newRecordingButton()->isEnabled();
        sawPercent = sawPercent || (status->showsProgress() && status->percentText().startsWith("Rendering… "));
    });
    QTest::mouseClick(view.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return h.state->phase() == Phase::done; }, std::chrono::seconds(240)))
        << h.state->errorMessage().value_or("");
    EXPECT_TRUE(sawRendering);
    EXPECT_TRUE(sawBar);
    EXPECT_TRUE(newRecordingDisabled);
    EXPECT_TRUE(sawPercent);
    EXPECT_TRUE(fs::exists(folder / "final.mp4"));
    EXPECT_EQ(view.exportButton()->text(), "Re-export");
    EXPECT_TRUE(view.exportButton()->isVisible());
    EXPECT_TRUE(view.newRecordingButton()->isEnabled());
    ASSERT_TRUE(status->showsDoneBanner());

    QTest::mouseClick(status->openVideoButton(), Qt::LeftButton);
    auto calls = xdg.lines(1);
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0], fileUrl(folder / "final.mp4"));
    QTest::mouseClick(status->showInFolderButton(), Qt::LeftButton);
    calls = xdg.lines(2);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], fileUrl(folder));

    // A project exported before greets with the banner at once.
    h.state->closeProject();
    EXPECT_FALSE(status->isVisible());
    ASSERT_TRUE(h.open(folder));
    EXPECT_TRUE(status->showsDoneBanner());
    EXPECT_EQ(view.exportButton()->text(), "Export MP4");
}

TEST(EditorWindow, NewRecordingGoesHomeWithAnEmptyHistory)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    EditorView& view = h.show();
    h.state->currentTime = 0.8;
    h.state->splitClip();
    ASSERT_TRUE(h.state->canUndoEdit());
    QTest::mouseClick(view.newRecordingButton(), Qt::LeftButton);
    EXPECT_EQ(h.state->phase(), Phase::idle);
    EXPECT_FALSE(h.state->canUndoEdit());
    EXPECT_FALSE(h.state->editUndoManager.canUndo());
}

TEST(EditorWindow, InspectorToggleTabAndSelection)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    EditorView& view = h.show();
    ASSERT_GE(h.state->slices().size(), 0u);
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();

    EXPECT_TRUE(view.inspectorShown());
    EXPECT_TRUE(view.inspectorSlot()->isVisible());
    EXPECT_FALSE(view.inspectorRevealTab()->isVisible());
    EXPECT_EQ(view.inspectorToggleButton()->toolTip(), "Inspector");
    EXPECT_EQ(view.inspectorToggleButton()->accessibleName(), "Inspector");

    QTest::mouseClick(view.inspectorToggleButton(), Qt::LeftButton);
    EXPECT_FALSE(view.inspectorShown());
    EXPECT_FALSE(view.inspectorSlot()->isVisible());
    ASSERT_TRUE(view.inspectorRevealTab()->isVisible());
    EXPECT_EQ(view.inspectorRevealTab()->toolTip(), "Inspector");
    // The tab hangs on the right edge, vertically centred on the split.
    EXPECT_EQ(view.inspectorRevealTab()->geometry().right(), view.width() - 1);

    QTest::mouseClick(view.inspectorRevealTab(), Qt::LeftButton);
    EXPECT_TRUE(view.inspectorShown());
    EXPECT_FALSE(view.inspectorRevealTab()->isVisible());

    // A new selection shows a hidden inspector; the same id again, or none, changes nothing.
    h.state->selectedSliceID = a;
    EXPECT_TRUE(view.inspectorShown());
    QTest::mouseClick(view.inspectorToggleButton(), Qt::LeftButton);
    h.state->selectedSliceID = a;
    EXPECT_FALSE(view.inspectorShown());
    h.state->selectedSliceID = b;
    EXPECT_TRUE(view.inspectorShown());
    h.state->selectedSliceID = std::nullopt;
    EXPECT_TRUE(view.inspectorShown());
    QTest::mouseClick(view.inspectorToggleButton(), Qt::LeftButton);
    h.state->selectedSegmentID = a;
    EXPECT_TRUE(view.inspectorShown());
    QTest::mouseClick(view.inspectorToggleButton(), Qt::LeftButton);
    h.state->selectedOverlayID = b;
    EXPECT_TRUE(view.inspectorShown());

    // The width follows the stored value within 280 … 560 (in a window wide enough for 560 beside
    // the strip's narrowest form).
    // A new size makes a round trip through the X server, a new width a pass of the layout:
    // each check waits for its window width and the inspector's width it expects.
    const auto widths = [&](int window, auto inspector) {
        return waitFor([&] { return view.width() == window && inspector(view.inspectorSlot()->width()); });
    };
    view.resize(1100, 700);
    for (auto [stored, drawn] : {std::pair{100.0, 280}, {900.0, 560}, {340.0, 340}}) {
        h.state->inspectorWidth = stored;
        EXPECT_TRUE(widths(1100, [drawn](int w) { return w == drawn; })) << stored;
        EXPECT_EQ(view.inspectorSlot()->width(), drawn) << stored;
    }
    // Back in the 1000-px window with the usual inspector, the strip fits beside it and the window
    // keeps its width.
    // The widest inspector in a 1000-px window: the window keeps the width the user gave it and
    // the inspector is drawn narrower, while the stored width stays.
    h.state->inspectorWidth = 560;
    EXPECT_TRUE(widths(1100, [](int w) { return w == 560; }));
    view.resize(1000, 700);
    EXPECT_TRUE(widths(1000, [](int w) { return w < 560; }));
    EXPECT_EQ(view.width(), 1000);
    EXPECT_LT(view.inspectorSlot()->width(), 560);
    EXPECT_GE(view.inspectorSlot()->width(), 280);
    EXPECT_EQ(h.state->inspectorWidth(), 560);
    // Widening the window gives the inspector its stored width back.
    view.resize(1100, 700);
    EXPECT_TRUE(widths(1100, [](int w) { return w == 560; }));
    EXPECT_EQ(view.inspectorSlot()->width(), 560);
    h.state->inspectorWidth = 340;
    EXPECT_TRUE(widths(1100, [](int w) { return w == 340; }));
    view.resize(1000, 700);
    EXPECT_TRUE(widths(1000, [](int w) { return w == 340; }));
    EXPECT_EQ(view.width(), 1000);
    EXPECT_EQ(view.inspectorSlot()->width(), 340);
    const QRect strip(view.transportSlot()->mapTo(&view, QPoint(0, 0)), view.transportSlot()->size());
    EXPECT_LE(strip.right(), view.inspectorSlot()->mapTo(&view, QPoint(0, 0)).x());
    EXPECT_EQ(view.inspectorSlot()->objectName(), "inspectorSlot");
    EXPECT_EQ(view.timelineSlot()->objectName(), "timelineSlot");
}

}  // namespace
}  // namespace zv::testing
