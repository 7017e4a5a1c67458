// A whole take as a user makes it on a desktop with a window manager: the real engine, the real
// indicator windows and the state's flow, on the program's private X server with openbox and a
// private sound server. Clicks and the marker key come through XTest; the take ends with a
// click on the pill's stop button.

#include <chrono>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "app/capture_engine_session.h"
#include "app/capture_indicator.h"
#include "app/system_device_catalog.h"
#include "capture/indicator_views.h"
#include "capture/recording_indicator.h"
#include "capture/x_test_driver.h"
#include "project/project_harness.h"
#include "render/zoom_director.h"
#include "support/pulse_server.h"
#include "window_test_support.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppState::Phase;

struct TakeCase {
    const char* zoomMode;
};

class RecordingTakeOnADesktop : public ::testing::TestWithParam<TakeCase> {};

TEST_P(RecordingTakeOnADesktop, HoldsTheDesktopClicksOneMarkAndNoPressOnThePill)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(windowManagerStarted) << "openbox did not start";
    const bool manual = std::string(GetParam().zoomMode) == "manual";
    XTestDriver driver(display->display());
    ASSERT_TRUE(driver.ok());
    PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();

    ProjectHarness h;
    SystemDeviceCatalog catalog;
    CaptureIndicator indicator;
    h.devices = &catalog;
    h.indicator = &indicator;
    h.makeRecordingSession = [] { return std::make_shared<CaptureEngineSession>(); };
    auto& s = h.make();
    s.recordCamera = false;
    s.recordMic = false;
    s.recordZoomMode = GetParam().zoomMode;
    s.refreshDevices();

    s.startCountdown();
    for (int k = 0; k < 3; ++k) h.clock.advance(900ms);
    ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::countdown; }));
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    const fs::path folder = s.currentProject().value_or(fs::path{});
    ASSERT_TRUE(waitFor([&] { return holdsAFragment(folder / "raw.mov"); })) << "no picture";

    // A whole-screen take: the pill has no room outside and sits on the recorded desktop.
    QRect pill;
    ASSERT_TRUE(waitFor([&] {
        QWidget* view = indicator.indicator().pillWindow();
        if (view) pill = serverRect(driver, *view);
        return !pill.isEmpty();
    }));

    // Two clicks on the desktop, one right after the other; in automatic mode each counts.
    const QPoint clicks[] = {{300, 700}, {1100, 800}};
    for (const QPoint& at : clicks) {
        ASSERT_FALSE(pill.contains(at));
        driver.warpTo(at.x(), at.y());
        driver.click(1);
    }
    const int counted = manual ? 0 : 2;
    if (!manual) {
        ASSERT_TRUE(waitFor([&] { return s.clickCount() == counted; })) << s.clickCount();
    }

    // Alt+Z held for a second with the pointer elsewhere: one marker there, however often the
    // server repeats the held key.
    const QPoint marked{700, 300};
    driver.warpTo(marked.x(), marked.y());
    driver.key(0xffe9, true);
    driver.key(0x007a, true);
    const auto held = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < held) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    driver.key(0x007a, false);
    driver.key(0xffe9, false);
    ASSERT_TRUE(waitFor([&] { return s.clickCount() == counted + 1; })) << s.clickCount();

    // Stop through the pill's button, where the server has the pill now.
    QWidget* view = indicator.indicator().pillWindow();
    ASSERT_TRUE(view);
    pill = serverRect(driver, *view);
    ASSERT_FALSE(pill.isEmpty());
    const QPoint stop = pill.topLeft() + RecPillView::stopButtonRect().center();
    driver.warpTo(stop.x(), stop.y());
    driver.click(1);
    ASSERT_TRUE(waitFor([&] { return s.phase() == Phase::recorded && fs::exists(folder / "zoom.json"); }))
        << int(s.phase()) << " " << s.errorMessage().value_or("");
    EXPECT_EQ(s.clickCount(), counted + 1) << "the stop press is not counted";

    // A whole-screen take: the events' positions are the screen's.
    ASSERT_TRUE(s.meta);
    ASSERT_EQ(QSize(int(s.meta->pointWidth), int(s.meta->pointHeight)), QSize(1400, 1000));
    auto events = readEventsFile(folder);
    ASSERT_TRUE(events) << events.error().description;
    std::vector<QPoint> downs, marks;
    for (const MouseEvent& e : *events) {
        if (e.type == MouseEventType::down) downs.emplace_back(int(e.x), int(e.y));
        if (e.type == MouseEventType::mark) marks.emplace_back(int(e.x), int(e.y));
    }
    EXPECT_EQ(downs, (std::vector<QPoint>{clicks[0], clicks[1]})) << "the desktop clicks, none on the pill";
    EXPECT_EQ(marks, std::vector<QPoint>{marked}) << "one marker for one press, however long held";

    // The shots: planned from the take's own targets, none onto the pill; in manual mode the
    // marker's, exactly as a click there would make it.
    auto saved = readZoomFile(folder);
    ASSERT_TRUE(saved);
    const ZoomDirector clicksOnly{s.params(), double(s.meta->pixelWidth), double(s.meta->pixelHeight),
                                  s.sourceDuration};
    std::vector<MouseEvent> targets;
    for (MouseEvent e : planningEvents(*events, *s.meta)) {
        if (e.type != (manual ? MouseEventType::mark : MouseEventType::down)) continue;
        e.type = MouseEventType::down;
        targets.push_back(e);
    }
    std::vector<ZoomSegment> expected = clicksOnly.autoSegments(targets);
    EXPECT_FALSE(expected.empty()) << "the take's targets make shots";
    if (manual) {
        EXPECT_EQ(saved->size(), 1u) << "the marker is a zoom shot";
    }
    ASSERT_EQ(saved->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i].id = (*saved)[i].id;
        EXPECT_EQ((*saved)[i], expected[i]) << i;
        EXPECT_FALSE(pill.contains(QPoint(int((*saved)[i].centerX), int((*saved)[i].centerY)))) << "a shot at the pill";
    }
}

INSTANTIATE_TEST_SUITE_P(ZoomModes, RecordingTakeOnADesktop, ::testing::Values(TakeCase{"auto"}, TakeCase{"manual"}),
                         [](const auto& info) { return std::string(info.param.zoomMode); });

}  // namespace
}  // namespace zv::testing
