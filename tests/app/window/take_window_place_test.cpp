// The main window leaves the pictures for a take and comes back exactly where it was: through
// the recording flow's own hide and show, with the real engine, on the private X server with
// openbox. Also on a first run (no place saved yet, openbox chose it) and after the user dragged
// the window by its title bar; the place is read from the X server, not from the toolkit.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include <QElapsedTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include "app/capture_engine_session.h"
#include "app/capture_indicator.h"
#include "app/main_window.h"
#include "app/system_device_catalog.h"
#include "capture/x_test_driver.h"
#include "project/project_harness.h"
#include "support/pulse_server.h"
#include "window_test_support.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppState::Phase;

std::string placeText(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(TakeWindowPlace, ComesBackWhereItWasOnAFirstRunAndAfterTheUserMovedIt)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(windowManagerStarted) << "openbox did not start";
    XTestDriver driver(display->display());
    ASSERT_TRUE(driver.ok());
    PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();

    ProjectHarness h;
    SystemDeviceCatalog catalog;
    CaptureIndicator indicator;
    std::unique_ptr<MainWindow> window;
    h.devices = &catalog;
    h.indicator = &indicator;
    h.makeRecordingSession = [] { return std::make_shared<CaptureEngineSession>(); };
    h.mainWindow = [&]() -> QWidget* { return window.get(); };
    auto& s = h.make();
    s.recordCamera = false;
    s.recordMic = false;
    s.refreshDevices();

    // A first run: no place saved, so openbox chooses one.
    ASSERT_FALSE(h.settings->stringValue("zorvella.windowGeometry").has_value());
    window = std::make_unique<MainWindow>(s);
    window->show();
    // Placed by the window manager, and known to the toolkit as the user would have it.
    QRect placed;
    ASSERT_TRUE(waitUntil([&] {
        placed = serverRect(driver, *window);
        return !placed.isEmpty() && window->geometry() == placed;
    })) << "server " << placeText(placed) << ", toolkit " << placeText(window->geometry());

    // One whole take through the flow: countdown, the engine's first picture, stop, the editor.
    auto take = [&](const QRect& before) {
        s.startCountdown();
        for (int k = 0; k < 3; ++k) h.clock.advance(900ms);
        ASSERT_TRUE(waitUntil([&] { return s.phase() != Phase::countdown; }));
        ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
        EXPECT_TRUE(serverRect(driver, *window).isEmpty()) << "the window is out of the pictures";
        const fs::path folder = s.currentProject().value_or(fs::path{});
        ASSERT_TRUE(waitUntil([&] { return holdsAFragment(folder / "raw.mov"); })) << "no picture";
        s.stopRecording();
        ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::recorded && !serverRect(driver, *window).isEmpty(); }))
            << int(s.phase()) << " " << s.errorMessage().value_or("");
        // Mapped means framed and placed: where it is now is where the window manager put it.
        EXPECT_EQ(serverRect(driver, *window), before) << "came back at " << placeText(serverRect(driver, *window))
                                                        << ", was at " << placeText(before);
        s.closeProject();
        ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::idle; }));
    };
    {
        SCOPED_TRACE("first run");
        ASSERT_NO_FATAL_FAILURE(take(placed));
    }
    ASSERT_FALSE(h.settings->stringValue("zorvella.windowGeometry").has_value()) << "still no place saved";

    // The user drags the window by its title bar to another place on the screen.
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == serverRect(driver, *window); }));
    const QRect start = serverRect(driver, *window);
    // The frame's extents reach the toolkit after the window is shown again.
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->frameMargins().top() > 4; })) << "no title bar";
    const QMargins frame = window->windowHandle()->frameMargins();
    const QRect screen(0, 0, 1400, 1000);
    const int dx = start.x() > screen.width() / 2 - start.width() / 2 ? -120 : 120;
    const int dy = start.y() > 200 ? -80 : 80;
    // A press the window manager missed (it may still be busy with the window it just showed)
    // is tried again, as a user would.
    for (int attempt = 0; attempt < 5 && serverRect(driver, *window) == start; ++attempt) {
        driver.warpTo(start.x() + start.width() / 2, start.y() - frame.top() / 2);
        driver.button(1, true);
        for (int step = 1; step <= 10; ++step) driver.moveBy(dx / 10, dy / 10);
        driver.button(1, false);
        QElapsedTimer waited;
        waited.start();
        while (serverRect(driver, *window) == start && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QRect moved;
    ASSERT_TRUE(waitUntil([&] {
        moved = serverRect(driver, *window);
        return !moved.isEmpty() && moved != start && window->geometry() == moved;
    })) << "dragged to " << placeText(moved) << " from " << placeText(start) << ", toolkit "
        << placeText(window->geometry());
    {
        SCOPED_TRACE("after the user moved it");
        ASSERT_NO_FATAL_FAILURE(take(moved));
    }
    window.reset();
}

}  // namespace
}  // namespace zv::testing
