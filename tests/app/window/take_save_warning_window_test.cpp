// A take whose folder runs out of inodes once its first fragment and clicks are on disk, made as
// a user makes it: the real engine, the real main window and indicator, on the program's private
// X server with openbox, into a projects folder on a small disk. The movies go on; the project
// files cannot be replaced any more. The editor opens the take at its stop, whether or not the
// disk has room again by then.

#include <chrono>
#include <memory>

#include <QWidget>

#include "app/capture_engine_session.h"
#include "app/capture_indicator.h"
#include "app/main_window.h"
#include "app/system_device_catalog.h"
#include "base/file_io.h"
#include "capture/english_interface.h"
#include "capture/indicator_views.h"
#include "capture/recording_indicator.h"
#include "capture/x_test_driver.h"
#include "model/recording_files.h"
#include "model/timeline/timeline_store.h"
#include "model/zoom_segment.h"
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

// The take up to the moment its save has failed and a click has come after it: what the user
// has been told meanwhile is in `live`.
class TakeSaveWarning : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(windowManagerStarted) << "openbox did not start";
        if (!disk.ok()) GTEST_SKIP() << disk.problem();
        ASSERT_TRUE(driver.ok());
        if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
        pulse.exportServer();

        h.devices = &catalog;
        h.indicator = &indicator;
        h.projectsRoot = disk / "Zorvella";
        h.makeRecordingSession = [] { return std::make_shared<CaptureEngineSession>(); };
        h.mainWindow = [&]() -> QWidget* { return window.get(); };
        s = &h.make();
        s->recordCamera = false;
        s->recordMic = false;
        s->refreshDevices();
        window = std::make_unique<MainWindow>(*s);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !serverRect(driver, *window).isEmpty(); }));
    }

    void recordUntilASaveHasFailed()
    {
        s->startCountdown();
        for (int k = 0; k < 3; ++k) h.clock.advance(900ms);
        ASSERT_TRUE(waitFor([&] { return s->phase() != Phase::countdown; }));
        ASSERT_EQ(s->phase(), Phase::recording) << s->errorMessage().value_or("");
        folder = s->currentProject().value_or(fs::path{});
        ASSERT_TRUE(waitFor([&] { return holdsAFragment(folder / "raw.mov") && readEventsFile(folder); }))
            << "no fragment with the events saved beside it";

        // The engine saves "meta.json" right after "events.json": a fill made while that save is
        // under way loses an inode to its rename, and one free inode lets every later save
        // through. The disk is filled again until a save has failed.
        ASSERT_TRUE(waitFor([&] {
            disk.fillInodes();
            return s->errorMessage().has_value();
        })) << "nothing told during the take";
        live = *s->errorMessage();

        driver.warpTo(200, 200);
        driver.click(1);
        ASSERT_TRUE(waitFor([&] { return s->clickCount() == 1; }));
    }

    const InterfaceLanguage english;  // the engine's texts
    SmallDisk disk{64, 64};
    XTestDriver driver{display ? display->display() : std::string()};
    PulseServer pulse{{.sineSource = true}};
    ProjectHarness h;  // the state's texts are English
    SystemDeviceCatalog catalog;
    CaptureIndicator indicator;
    std::unique_ptr<MainWindow> window;
    CountingAppState* s = nullptr;
    fs::path folder;
    std::string live;
};

// The failed save is told while the take records, on the indicator and in the state, with the
// window kept out of the pictures; the take goes on, and at its stop it opens in the editor with
// the stop's warning (the clicks after the last saved copy were lost), its movies being whole.
TEST_F(TakeSaveWarning, AnInodeShortageIsToldDuringTheTakeAndTheTakeOpensWithItsWarning)
{
    ASSERT_NO_FATAL_FAILURE(recordUntilASaveHasFailed());
    EXPECT_EQ(s->phase(), Phase::recording) << "the take goes on";
    EXPECT_TRUE(live.starts_with("events.json could not be saved: ")) << live;
    EXPECT_TRUE(live.ends_with(textAfterLastPlaceholder(L10nKey::warnSaveFailingKeepsClicks))) << live;
    EXPECT_EQ(indicator.warning(), live) << "shown beside the pill";
    RecNoteView* note = indicator.indicator().warningWindow();
    ASSERT_TRUE(note);
    EXPECT_TRUE(waitUntil([&] { return !serverRect(driver, *note).isEmpty(); })) << "the note is on the screen";
    EXPECT_TRUE(serverRect(driver, *window).isEmpty()) << "the window stays out of the pictures";

    // The disk has room again once the take has stopped, before the take is opened.
    QObject::connect(s, &AppState::changed, [&](StateField f) {
        if (f == StateField::errorMessage && s->phase() == Phase::finishing) disk.unfill();
    });
    s->stopRecording();
    ASSERT_TRUE(waitFor([&] { return s->phase() != Phase::finishing; }));
    ASSERT_EQ(s->phase(), Phase::recorded) << s->errorMessage().value_or("");
    EXPECT_EQ(s->currentProject(), folder);
    const std::string told = s->errorMessage().value_or("");
    EXPECT_NE(told.find("events.json could not be saved: "), std::string::npos) << told;
    EXPECT_NE(told.find(textAfterLastPlaceholder(L10nKey::warnEventsKeptToFragment)), std::string::npos) << told;
    EXPECT_FALSE(indicator.indicator().warningWindow()) << "the note goes with the indicator";
    EXPECT_TRUE(waitUntil([&] { return !serverRect(driver, *window).isEmpty(); })) << "the window is back";
}

// The disk is still full at the stop: the editor opens the take with its lanes, the lost clicks
// told first and then that the edits wait for room; once there is room the next change saves
// the files the open made, and the take's warning stays.
TEST_F(TakeSaveWarning, ATakeStoppedWithTheDiskStillFullOpensWithItsWarningAndItsLanes)
{
    ASSERT_NO_FATAL_FAILURE(recordUntilASaveHasFailed());
    s->stopRecording();
    ASSERT_TRUE(waitFor([&] { return s->phase() != Phase::finishing; }));
    ASSERT_EQ(s->phase(), Phase::recorded) << s->errorMessage().value_or("");
    EXPECT_EQ(s->currentProject(), folder);
    const std::string told = s->errorMessage().value_or("");
    const size_t lost = told.find(textAfterLastPlaceholder(L10nKey::warnEventsKeptToFragment));
    const size_t waits = told.find(textAfterLastPlaceholder(L10nKey::errEditsWaitForRoom));
    EXPECT_TRUE(told.starts_with("events.json could not be saved: ")) << "the take's warning first: " << told;
    ASSERT_NE(lost, std::string::npos) << told;
    ASSERT_NE(waits, std::string::npos) << told;
    EXPECT_LT(lost, waits) << told;
    ASSERT_TRUE(s->timelineV3()) << "the take's lanes";
    EXPECT_FALSE(s->timelineV3()->tracks.empty());
    EXPECT_FALSE(fileExists(folder / "timeline-v3.json"));
    EXPECT_TRUE(waitUntil([&] { return !serverRect(driver, *window).isEmpty(); })) << "the window is back";

    disk.unfill();
    AudioSettings mix = s->audioSettings();
    mix.origVolume = 0.5;
    s->audioSettings = mix;  // the next change
    ASSERT_TRUE(s->errorMessage());
    EXPECT_EQ(s->errorMessage()->find(textAfterLastPlaceholder(L10nKey::errEditsWaitForRoom)), std::string::npos)
        << *s->errorMessage();
    EXPECT_NE(s->errorMessage()->find(textAfterLastPlaceholder(L10nKey::warnEventsKeptToFragment)), std::string::npos)
        << *s->errorMessage();
    const auto document = TimelineV3Store::load(folder);
    ASSERT_TRUE(document) << document.error().description;
    EXPECT_EQ(*document, *s->timelineV3());
    EXPECT_EQ(readZoomFile(folder), s->segments());
    EXPECT_TRUE(readAudioFile(folder));
}

}  // namespace
}  // namespace zv::testing
