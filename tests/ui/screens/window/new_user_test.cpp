// A new user's first take with the program's own window and adapters: the home screen shows,
// Record is clicked through XTest, clicks are counted, the indicator's Stop ends the take and
// the new "rec_…" project opens.

#include <QApplication>
#include <QCursor>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/zorvella_app.h"
#include "capture/indicator_views.h"
#include "capture/x_test_driver.h"
#include "support/pulse_server.h"
#include "ui/kit/player_container_view.h"
#include "ui/screens/centre_column.h"
#include "ui/screens/editor_canvas.h"
#include "ui/screens/editor_view.h"
#include "ui/screens/home_view.h"
#include "ui/screens/program_window.h"
#include "ui/screens/record_button.h"
#include "window_support.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppState::Phase;

// Moves the pointer there and clicks once the X server has it there.
void clickAt(XTestDriver& driver, QPoint global)
{
    driver.warpTo(global.x(), global.y());
    EXPECT_TRUE(waitUntil([&] { return QCursor::pos() == global; }, 30s)) << "the pointer did not arrive";
    driver.click(1);
}

TEST(NewUser, FirstTakeFromHomeToTheOpenedProject)
{
    if (!display) GTEST_SKIP() << "Xvfb did not start";
    PulseServer pulse;
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    XTestDriver driver(display->display());
    ASSERT_TRUE(driver.ok());

    ZorvellaApp app;
    ContentView* view = installContentView(app);
    app.window().show();
    ASSERT_TRUE(waitUntil([&] { return app.window().windowHandle() && app.window().windowHandle()->isExposed(); }));
    AppState& s = app.state();
    EXPECT_EQ(s.phase(), Phase::idle);
    auto* homeView = qobject_cast<HomeView*>(view->page());
    ASSERT_NE(homeView, nullptr);
    ASSERT_NE(homeView->recordButton(), nullptr);
    // No camera on this machine: recording it would only add a warning.
    s.recordCamera = false;

    RecordButton* record = homeView->recordButton();
    clickAt(driver, record->mapToGlobal(record->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return s.phase() != Phase::idle; }, 30s)) << "Record did not react";
    ASSERT_TRUE(waitUntil([&] { return s.phase() != Phase::countdown; }));
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    const fs::path folder = s.currentProject().value_or(fs::path{});
    EXPECT_TRUE(folder.filename().string().starts_with("rec_")) << folder;
    EXPECT_EQ(folder.parent_path().parent_path(), home / "Videos");

    // Clicks anywhere are counted once the pointer hook is up.
    ASSERT_TRUE(waitUntil(
        [&] {
            clickAt(driver, QPoint(200, 200));
            std::this_thread::sleep_for(100ms);
            return s.clickCount() > 0;
        },
        60s));
    const int before = s.clickCount();
    clickAt(driver, QPoint(400, 300));
    ASSERT_TRUE(waitUntil([&] { return s.clickCount() > before; }, 30s));

    // The indicator's Stop ends the take.
    RecPillView* pill = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = dynamic_cast<RecPillView*>(widget); candidate && candidate->isVisible()) pill = candidate;
        return pill != nullptr;
    }, 30s));
    std::this_thread::sleep_for(1s);
    clickAt(driver, pill->mapToGlobal(RecPillView::stopButtonRect().center()));
    ASSERT_TRUE(waitUntil([&] { return s.phase() != Phase::recording; }, 30s)) << "Stop did not react";
    ASSERT_TRUE(waitUntil([&] { return s.phase() != Phase::finishing; }));
    ASSERT_EQ(s.phase(), Phase::recorded) << s.errorMessage().value_or("");
    EXPECT_EQ(s.currentProject(), folder);
    EXPECT_TRUE(fs::exists(folder / "raw.mov"));
    EXPECT_EQ(view->branch(), ContentView::Branch::editor);
    EXPECT_TRUE(app.window().isVisible());

    // The editor goes on from there: titled with the take's folder, its canvas painting the take.
    auto* editor = qobject_cast<EditorView*>(view->page());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(app.window().windowTitle(), QString::fromStdString(folder.filename().string()));
    PlayerContainerView* player = editor->centreColumn()->canvas()->playerView();
    ASSERT_TRUE(waitUntil([&] { return !player->currentFrame().isNull() && player->paintStatistics().paints > 0; }, 60s));
    EXPECT_EQ(player->player(), s.player.get());
    const QImage frame = player->currentFrame();
    EXPECT_GT(frame.width(), 0);
    // The take recorded the Xvfb screen: its aspect reaches the view.
    EXPECT_NEAR(static_cast<double>(frame.width()) / frame.height(), 1600.0 / 1100.0, 0.05);
}

}  // namespace
}  // namespace zv::testing
