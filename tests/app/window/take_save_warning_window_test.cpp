// A take whose folder runs out of inodes once its first fragment and clicks are on disk, made as
// a user makes it: the real engine, the real main window and indicator, on the program's private
// X server with openbox, into a projects folder on a small disk. The movies go on; the project
// files cannot be replaced any more.

#include <chrono>
#include <memory>

#include <QWidget>

#include "app/capture_engine_session.h"
#include "app/capture_indicator.h"
#include "app/main_window.h"
#include "app/system_device_catalog.h"
#include "capture/english_interface.h"
#include "capture/indicator_views.h"
#include "capture/recording_indicator.h"
#include "capture/x_test_driver.h"
#include "model/recording_files.h"
#include "project/project_harness.h"
#include "support/pulse_server.h"
#include "support/small_disk.h"
#include "window_test_support.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Phase = AppState::Phase;

// What a warning text of `key` says after its last placeholder.
std::string textAfterLastPlaceholder(L10nKey key)
{
    const std::string text = L10n::shared().t(key);
    return text.substr(text.rfind("%@") + 2);
}

// The failed save is told while the take records, on the indicator and in the state, with the
// window kept out of the pictures; the take goes on, and at its stop it opens in the editor with
// the stop's warning (the clicks after the last saved copy were lost), its movies being whole.
TEST(TakeSaveWarning, AnInodeShortageIsToldDuringTheTakeAndTheTakeOpensWithItsWarning)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(windowManagerStarted) << "openbox did not start";
    const InterfaceLanguage english;  // the engine's texts
    SmallDisk disk(64, 64);
    if (!disk.ok()) GTEST_SKIP() << disk.problem();
    XTestDriver driver(display->display());
    ASSERT_TRUE(driver.ok());
    PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();

    ProjectHarness h;  // the state's texts are English
    SystemDeviceCatalog catalog;
    CaptureIndicator indicator;
    std::unique_ptr<MainWindow> window;
    h.devices = &catalog;
    h.indicator = &indicator;
    h.projectsRoot = disk / "Zorvella";
    h.makeRecordingSession = [] { return std::make_shared<CaptureEngineSession>(); };
    h.mainWindow = [&]() -> QWidget* { return window.get(); };
    auto& s = h.make();
    s.recordCamera = false;
    s.recordMic = false;
    s.refreshDevices();
    window = std::make_unique<MainWindow>(s);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !serverRect(driver, *window).isEmpty(); }));

    s.startCountdown();
    for (int k = 0; k < 3; ++k) h.clock.advance(900ms);
    ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::countdown; }));
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    const fs::path folder = s.currentProject().value_or(fs::path{});
    ASSERT_TRUE(waitFor([&] { return holdsAFragment(folder / "raw.mov") && readEventsFile(folder); }))
        << "no fragment with the events saved beside it";

    ASSERT_TRUE(disk.fillInodes());
    driver.warpTo(200, 200);
    driver.click(1);
    ASSERT_TRUE(waitFor([&] { return s.clickCount() == 1; }));

    // The next fragment's save fails: told at once, while the take goes on.
    ASSERT_TRUE(waitFor([&] { return s.errorMessage().has_value(); })) << "nothing told during the take";
    const std::string live = *s.errorMessage();
    EXPECT_EQ(s.phase(), Phase::recording) << "the take goes on";
    EXPECT_TRUE(live.starts_with("events.json could not be saved: ")) << live;
    EXPECT_TRUE(live.ends_with(textAfterLastPlaceholder(L10nKey::warnSaveFailingKeepsClicks))) << live;
    EXPECT_EQ(indicator.warning(), live) << "shown beside the pill";
    RecNoteView* note = indicator.indicator().warningWindow();
    ASSERT_TRUE(note);
    EXPECT_TRUE(waitUntil([&] { return !serverRect(driver, *note).isEmpty(); })) << "the note is on the screen";
    EXPECT_TRUE(serverRect(driver, *window).isEmpty()) << "the window stays out of the pictures";

    // The editor's own files need room: the disk has it again once the take has stopped, before
    // the take is opened.
    QObject::connect(&s, &AppState::changed, [&](StateField f) {
        if (f == StateField::errorMessage && s.phase() == Phase::finishing) disk.unfill();
    });
    s.stopRecording();
    ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::finishing; }));
    ASSERT_EQ(s.phase(), Phase::recorded) << s.errorMessage().value_or("");
    EXPECT_EQ(s.currentProject(), folder);
    const std::string told = s.errorMessage().value_or("");
    EXPECT_NE(told.find("events.json could not be saved: "), std::string::npos) << told;
    EXPECT_NE(told.find(textAfterLastPlaceholder(L10nKey::warnEventsKeptToFragment)), std::string::npos) << told;
    EXPECT_FALSE(indicator.indicator().warningWindow()) << "the note goes with the indicator";
    EXPECT_TRUE(waitUntil([&] { return !serverRect(driver, *window).isEmpty(); })) << "the window is back";
}

}  // namespace
}  // namespace zv::testing
