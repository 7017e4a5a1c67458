// The recording flow over a scripted engine, indicator, chooser and device catalogue.

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <QDateTime>
#include <QWidget>

#include "base/file_io.h"
#include "model/timeline/timeline_store.h"
#include "model/zoom_segment.h"
#include "project_harness.h"
#include "support/small_disk.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Phase = AppState::Phase;

// A take that leaves the fixture project in its folder when stopped.
class ScriptedSession final : public RecordingSession {
public:
    Status checkRoom(const fs::path& projectDir) override
    {
        roomAskedFor = projectDir;
        if (roomRefusal) return fail(*roomRefusal);
        return {};
    }
    Status start(const fs::path& projectDir) override
    {
        ++starts;
        std::error_code ec;
        if (!fs::create_directories(projectDir, ec) || ec)
            return fail("Zorvella", 1, "cannot create " + projectDir.filename().string());
        folder = projectDir;
        if (askDuringStart) askToStop();
        return {};
    }
    CaptureIndicatorStyle indicatorStyle() const override { return style; }
    CaptureRect regionTL() const override { return {10, 20, 300, 200}; }
    double primaryPointHeight() const override { return 1080; }
    bool stopNeeded() const override { return needsStop; }
    // As the engine's watch does when the take cannot go on: on a thread of its own.
    void askToStop()
    {
        needsStop = true;
        std::thread([this] { onStopNeeded(); }).join();
    }
    // As the engine's watch does when a project file could not be saved with a fragment.
    void warn(const std::string& text)
    {
        std::thread([this, text] { onWarning(text); }).join();
    }
    CaptureStopResult stop() override
    {
        ++stops;
        for (const auto& entry : fs::directory_iterator(sharedFixture()))
            if (!leftUnsaved.contains(entry.path().filename().string()))
                fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
        if (afterStop) afterStop();
        return result;
    }

    CaptureIndicatorStyle style = CaptureIndicatorStyle::borderAndPill;
    CaptureStopResult result{60, 3, 1.5, true, std::nullopt};
    fs::path folder;
    std::optional<Error> roomRefusal;
    std::optional<fs::path> roomAskedFor;
    std::atomic<int> starts{0};
    bool askDuringStart = false;
    std::atomic<bool> needsStop{false};
    std::atomic<int> stops{0};
    std::set<std::string> leftUnsaved;      // fixture files the take could not save
    std::function<void()> afterStop;        // on the stopping thread, once the files are there
};

class CountingIndicator final : public RecordingIndicatorPort {
public:
    void show(CaptureRect region, double height) override
    {
        shownRegion = region;
        shownHeight = height;
        visible = true;
    }
    void hide() override { visible = false; }
    bool visible = false;
    CaptureRect shownRegion;
    double shownHeight = 0;
};

class ScriptedChooser final : public ContentChooserPort {
public:
    void addObserver(std::shared_ptr<ContentPickerObserver> o) override { observer = std::move(o); }
    void setActive(bool value) override { active = value; }
    void present() override
    {
        if (answer) answer(*observer);
    }
    std::shared_ptr<ContentPickerObserver> observer;
    std::function<void(ContentPickerObserver&)> answer;
    bool active = false;
};

class RecordingHarness : public ProjectHarness {
public:
    RecordingHarness()
    {
        makeRecordingSession = [this] {
            auto session = std::make_shared<ScriptedSession>();
            session->style = style;
            session->result = result;
            session->askDuringStart = askDuringStart;
            session->roomRefusal = roomRefusal;
            session->leftUnsaved = leftUnsaved;
            session->afterStop = afterStop;
            sessions.push_back(session);
            return session;
        };
        indicator = &recIndicator;
        chooser = &windowChooser;
        mainWindow = [this] { return &window; };
        window.show();
    }

    // Runs the countdown on the hand clock and waits for the take to be up (or to fail).
    void countDown(AppState& s)
    {
        clock.advance(900ms);
        clock.advance(900ms);
        clock.advance(900ms);
        waitFor([&] { return s.phase() != Phase::countdown; });
    }

    CaptureIndicatorStyle style = CaptureIndicatorStyle::borderAndPill;
    CaptureStopResult result{60, 3, 1.5, true, std::nullopt};
    bool askDuringStart = false;
    std::optional<Error> roomRefusal;
    std::set<std::string> leftUnsaved;
    std::function<void()> afterStop;
    std::vector<std::shared_ptr<ScriptedSession>> sessions;
    CountingIndicator recIndicator;
    ScriptedChooser windowChooser;
    QWidget window;
};

TEST(RecordingFlow, ATakeFromCountdownToTheOpenProject)
{
    RecordingHarness h;
    h.result.warning = "Camera not found";
    auto& s = h.make();
    s.selectedCameraID = "cam-1";
    std::vector<int> countdown;
    QObject::connect(&s, &AppState::changed, [&](StateField f) {
        if (f == StateField::countdownValue) countdown.push_back(s.countdownValue());
    });
    bool windowVisibleWhenOpened = true;
    QObject::connect(&s, &AppState::changed, [&](StateField f) {
        if (f == StateField::phase && s.phase() == Phase::recorded) windowVisibleWhenOpened = h.window.isVisible();
    });

    s.startCountdown();
    EXPECT_EQ(s.phase(), Phase::countdown);
    s.startCountdown();  // a second press is ignored
    s.stopRecording();   // no engine yet: ignored
    EXPECT_EQ(s.phase(), Phase::countdown);
    h.countDown(s);
    EXPECT_EQ(countdown, (std::vector<int>{3, 2, 1}));
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    ASSERT_EQ(h.sessions.size(), 1u);
    const auto& session = *h.sessions[0];
    EXPECT_EQ(session.preferredCameraID, "cam-1");
    EXPECT_EQ(session.preferredMicID, std::nullopt);
    EXPECT_EQ(session.preferredDisplayID, std::nullopt);
    EXPECT_EQ(s.currentProject(), session.folder);
    EXPECT_TRUE(session.folder.filename().string().starts_with("rec_"));
    EXPECT_EQ(session.folder.parent_path(), h.root());
    EXPECT_FALSE(h.window.isVisible());
    EXPECT_TRUE(h.recIndicator.visible);
    EXPECT_EQ(h.recIndicator.shownRegion, (CaptureRect{10, 20, 300, 200}));
    EXPECT_FALSE(h.meter.running);
    EXPECT_EQ(s.micLevel(), 0);

    for (int k = 0; k < 3; ++k) session.onClick();  // as the engine reports clicks
    ASSERT_TRUE(waitFor([&] { return s.clickCount() == 3; }));
    EXPECT_EQ(h.recIndicator.clicks(), 3);
    int ticks = 0;
    QObject::connect(&s, &AppState::changed, [&](StateField f) { ticks += f == StateField::elapsed; });
    h.clock.advance(500ms);
    h.clock.advance(500ms);
    EXPECT_EQ(ticks, 2);

    s.startCountdown();  // ignored while recording
    EXPECT_EQ(h.sessions.size(), 1u);

    h.recIndicator.onStop();  // the indicator's stop button
    EXPECT_EQ(s.phase(), Phase::finishing);
    EXPECT_FALSE(h.recIndicator.visible);
    ASSERT_TRUE(waitFor([&] { return s.phase() == Phase::recorded && h.window.isVisible(); }));
    EXPECT_FALSE(windowVisibleWhenOpened);
    EXPECT_EQ(s.errorMessage(), "Camera not found");
    EXPECT_EQ(s.currentProject(), session.folder);
    EXPECT_FALSE(s.engine);
}

// A take that cannot go on (a full disk) is stopped as by the Stop button while it records: the
// indicator goes, the window comes back with the take's warning at once, and a Stop pressed
// meanwhile stops nothing twice.
TEST(RecordingFlow, ATakeThatCannotGoOnStopsItselfAndWarnsAtOnce)
{
    struct Case {
        const char* name;
        bool askDuringStart;
        bool ok;
    };
    for (const Case& c : {Case{"while recording", false, true}, Case{"before its start has returned", true, false}}) {
        SCOPED_TRACE(c.name);
        RecordingHarness h;
        h.result.warning = "The disk is almost full (3.0 MB free): the recording was stopped.";
        h.result.ok = c.ok;
        h.askDuringStart = c.askDuringStart;
        auto& s = h.make();
        // The user presses Stop just as the take stops itself.
        QObject::connect(&s, &AppState::changed, [&](StateField f) {
            if (f == StateField::phase && s.phase() == Phase::finishing) h.recIndicator.onStop();
        });
        s.startCountdown();
        h.countDown(s);
        ASSERT_EQ(h.sessions.size(), 1u);
        auto& session = *h.sessions[0];
        if (!c.askDuringStart) {
            ASSERT_EQ(s.phase(), Phase::recording);
            EXPECT_TRUE(h.recIndicator.visible);
            session.askToStop();
        }
        ASSERT_TRUE(waitFor([&] { return s.phase() == (c.ok ? Phase::recorded : Phase::idle) && h.window.isVisible(); }))
            << static_cast<int>(s.phase());
        EXPECT_EQ(s.errorMessage(), h.result.warning);
        EXPECT_FALSE(h.recIndicator.visible);
        EXPECT_EQ(session.stops.load(), 1);
        EXPECT_FALSE(s.engine);
    }
}

// A take that could not save a project file warns while it records: the message and the
// indicator show it at once, the window stays out of the pictures and the take goes on. At its
// stop, whole movies open in the editor with the stop's warning, even though the take is not
// whole; movies that are not whole go back home as before.
TEST(RecordingFlow, AWarningWhileRecordingShowsAtOnceAndWholeMoviesOpenAtTheStop)
{
    const std::string live = "events.json could not be saved: No space left on device. The recording goes on.";
    const std::string lost = "events.json could not be saved: No space left on device. Later clicks were lost.";
    struct Case {
        const char* name;
        bool ok, moviesWhole;
        bool stopWarns;  // the stop's warning is `lost`, else none
        Phase after;
    };
    const Case cases[] = {
        {"whole movies, clicks lost", false, true, true, Phase::recorded},
        {"a movie not whole", false, false, true, Phase::idle},
        {"saved after all", true, true, false, Phase::recorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> stopWarning = c.stopWarns ? std::optional(lost) : std::nullopt;
        RecordingHarness h;
        h.result = {60, 0, 1.5, c.ok, stopWarning, c.moviesWhole};
        auto& s = h.make();
        s.startCountdown();
        h.countDown(s);
        ASSERT_EQ(s.phase(), Phase::recording);
        auto& session = *h.sessions[0];

        session.warn(live);
        ASSERT_TRUE(waitFor([&] { return s.errorMessage() == live; })) << s.errorMessage().value_or("");
        EXPECT_EQ(h.recIndicator.warning(), live);
        EXPECT_EQ(s.phase(), Phase::recording) << "the take goes on";
        EXPECT_FALSE(h.window.isVisible()) << "the window stays out of the pictures";
        EXPECT_EQ(session.stops.load(), 0);

        s.stopRecording();
        ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::finishing; }));
        EXPECT_EQ(s.phase(), c.after);
        EXPECT_EQ(s.errorMessage(), stopWarning);
        EXPECT_TRUE(h.window.isVisible());
        if (c.after == Phase::recorded) {
            EXPECT_EQ(s.currentProject(), session.folder);
        }
    }
}

TEST(RecordingFlow, FailedStartsReturnToIdleWithTheStartFailedText)
{
    struct Case {
        const char* name;
        std::function<void(RecordingHarness&)> arrange;
    };
    const std::vector<Case> cases = {
        {"projects root taken by a file",
         [](RecordingHarness& h) {
             fs::create_directories(h.root().parent_path());
             std::ofstream(h.root()) << "a file";
         }},
        {"the take's folder exists already",
         [](RecordingHarness& h) {
             // The name comes from the clock: every name of the next seconds is taken.
             const QDateTime now = QDateTime::currentDateTime();
             for (int k = 0; k < 30; ++k)
                 fs::create_directories(h.root() / ("rec_" + now.addSecs(k).toString("yyyyMMdd_HHmmss").toStdString()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHarness h;
        auto& s = h.make();
        c.arrange(h);
        s.startCountdown();
        h.countDown(s);
        EXPECT_EQ(s.phase(), Phase::idle);
        ASSERT_TRUE(s.errorMessage());
        EXPECT_TRUE(s.errorMessage()->starts_with("Failed to start recording: ")) << *s.errorMessage();
        EXPECT_TRUE(h.window.isVisible());
        EXPECT_FALSE(s.engine);
    }
}

TEST(RecordingFlow, AWindowWithoutIndicatorStaysAndAFailedStopGoesIdle)
{
    RecordingHarness h;
    h.style = CaptureIndicatorStyle::none;
    h.result.ok = false;
    auto& s = h.make();
    s.startCountdown();
    h.countDown(s);
    ASSERT_EQ(s.phase(), Phase::recording);
    EXPECT_TRUE(h.window.isVisible());
    EXPECT_FALSE(h.recIndicator.visible);
    s.stopRecording();
    ASSERT_TRUE(waitFor([&] { return s.phase() == Phase::idle; }));
    EXPECT_EQ(s.errorMessage(), std::nullopt);
}

TEST(RecordingFlow, APickedWindowServesOneTake)
{
    RecordingHarness h;
    const ContentFilter picked = pickedContent(ContentStyle::window, {5, 5, 100, 80}, 1);
    auto& s = h.make();

    h.windowChooser.answer = [](ContentPickerObserver& o) { o.didCancel(); };
    s.pickContent();
    drainMainQueue();
    EXPECT_EQ(s.phase(), Phase::idle);
    EXPECT_FALSE(h.windowChooser.active);

    h.windowChooser.answer = [&](ContentPickerObserver& o) { o.didUpdateWithFilter(picked); };
    s.pickContent();
    EXPECT_TRUE(h.windowChooser.active);
    drainMainQueue();
    EXPECT_FALSE(h.windowChooser.active);
    EXPECT_EQ(s.phase(), Phase::countdown);
    h.countDown(s);
    ASSERT_EQ(s.phase(), Phase::recording);
    EXPECT_EQ(h.sessions.back()->customFilter, picked);
    EXPECT_EQ(s.pendingFilter, std::nullopt);
    s.stopRecording();
    ASSERT_TRUE(waitFor([&] { return s.phase() == Phase::recorded; }));

    s.phase = Phase::idle;
    // The folder is named after the wall clock's second: the next take waits for a new one.
    const std::string firstFolder = s.currentProject().value_or(fs::path{}).filename().string();
    ASSERT_TRUE(firstFolder.starts_with("rec_")) << firstFolder;
    const auto folderNow = [] {
        return "rec_" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    };
    ASSERT_TRUE(waitFor([&] { return folderNow() != firstFolder; }));
    h.clock.advance(1s);
    s.startCountdown();
    h.countDown(s);
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    EXPECT_EQ(h.sessions.back()->customFilter, std::nullopt);
}

TEST(RecordingFlow, PickerObserverWithoutHandlersIgnoresEveryMessage)
{
    ContentPickerObserver observer;
    observer.didUpdateWithFilter(ContentFilter{});
    observer.didCancel();
    observer.startDidFail(Error{"x", 1, "y"});
    int cancels = 0;
    observer.onCancel = [&] { ++cancels; };
    observer.startDidFail(Error{"x", 1, "y"});
    EXPECT_EQ(cancels, 1);
}

class FixedCatalog final : public DeviceCatalogPort {
public:
    std::vector<DeviceEntry> cameras() override { return {{"cam-1", "Camera"}}; }
    std::vector<DeviceEntry> microphones() override { return {{"mic-1", "Microphone"}}; }
    std::vector<DisplayEntry> displays() override { return {{42, "HDMI-1"}}; }
};

TEST(RecordingFlow, StaleDeviceChoicesAreClearedAndSaved)
{
    struct Case {
        std::string camera, mic;
        uint32_t display;
        std::string cameraAfter, micAfter;
        uint32_t displayAfter;
    };
    const std::vector<Case> cases = {
        {"gone-cam", "gone-mic", 7, "", "", 0},
        {"cam-1", "mic-1", 42, "cam-1", "mic-1", 42},
        {"", "", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        ProjectHarness h;
        FixedCatalog catalog;
        h.devices = &catalog;
        auto& s = h.make();
        s.selectedCameraID = c.camera;
        s.selectedMicID = c.mic;
        s.selectedDisplayID = c.display;
        s.refreshDevices();
        EXPECT_EQ(s.availableCameras().size(), 1u);
        EXPECT_EQ(s.availableDisplays()[0].id, 42u);
        EXPECT_EQ(s.selectedCameraID(), c.cameraAfter);
        EXPECT_EQ(s.selectedMicID(), c.micAfter);
        EXPECT_EQ(s.selectedDisplayID(), c.displayAfter);
        EXPECT_EQ(h.settings->stringValue("zorvella.cameraID"), c.cameraAfter);
        EXPECT_EQ(h.settings->stringValue("zorvella.micID"), c.micAfter);
    }
}

// A disk without room for the take refuses it when Record is pressed: the refusal shows at
// once, no countdown runs and no take starts. Once there is room, Record counts down as usual.
TEST(RecordingFlow, ATakeWithoutRoomIsRefusedBeforeTheCountdown)
{
    RecordingHarness h;  // its interface language is English
    h.roomRefusal = Error{"Zorvella", 6, "Not enough free space on the disk: 1.0 MB free, 21.0 MB needed."};
    auto& s = h.make();
    bool counted = false;
    QObject::connect(&s, &AppState::changed, [&](StateField f) {
        counted |= f == StateField::countdownValue || (f == StateField::phase && s.phase() == Phase::countdown);
    });

    s.startCountdown();
    EXPECT_EQ(s.phase(), Phase::idle);
    EXPECT_FALSE(counted) << "no countdown";
    EXPECT_EQ(s.errorMessage(),
              "Failed to start recording: Not enough free space on the disk: 1.0 MB free, 21.0 MB needed.");
    ASSERT_EQ(h.sessions.size(), 1u);
    EXPECT_EQ(h.sessions[0]->roomAskedFor, h.root()) << "the room of the projects' disk";
    h.clock.advance(900ms);
    h.clock.advance(900ms);
    h.clock.advance(900ms);
    EXPECT_EQ(h.sessions[0]->starts, 0);
    EXPECT_TRUE(h.window.isVisible());

    h.roomRefusal = std::nullopt;
    s.startCountdown();
    EXPECT_EQ(s.phase(), Phase::countdown);
    EXPECT_EQ(s.errorMessage(), std::nullopt);
    h.countDown(s);
    ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
    ASSERT_EQ(h.sessions.size(), 2u) << "the take checked is the take started";
    EXPECT_EQ(h.sessions[1]->starts, 1);
}

// A take stopped on a disk still full: the editor opens with the take's warning first and then
// says that the edits wait for room, with the take's lanes; nothing is written meanwhile, and
// the next change once there is room saves every file the open made. A take whose "meta.json"
// could never be saved opens from the facts its stop handed over, and that file is saved too.
TEST(RecordingFlow, ATakeStoppedOnAFullDiskOpensWithItsWarningAndSavesOnceThereIsRoom)
{
    const std::string lost = "events.json could not be saved: No space left on device. Later clicks were lost.";
    const auto facts = readMetaFile(sharedFixture());
    ASSERT_TRUE(facts);
    struct Case {
        const char* name;
        std::set<std::string> unsaved;
    };
    for (const Case& c : {Case{"meta.json saved with a fragment", {}}, Case{"meta.json never saved", {"meta.json"}}}) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(16, 64);
        if (!disk.ok()) GTEST_SKIP() << disk.problem();
        RecordingHarness h;  // English
        h.projectsRoot = disk / "Zorvella";
        h.result = {60, 1, 1.5, false, lost, true, *facts};
        h.leftUnsaved = c.unsaved;
        bool filled = false;
        h.afterStop = [&] { filled = disk.fillInodes(); };
        auto& s = h.make();
        s.startCountdown();
        h.countDown(s);
        ASSERT_EQ(s.phase(), Phase::recording) << s.errorMessage().value_or("");
        const fs::path folder = h.sessions[0]->folder;

        s.stopRecording();
        ASSERT_TRUE(waitFor([&] { return s.phase() != Phase::finishing; }));
        ASSERT_TRUE(filled) << "the disk could not be filled";
        ASSERT_EQ(s.phase(), Phase::recorded) << s.errorMessage().value_or("");
        const std::string told = s.errorMessage().value_or("");
        EXPECT_TRUE(told.starts_with(lost + "\n")) << told;
        const std::string waits = ". The edits cannot be saved until the disk has room";
        EXPECT_NE(told.find(waits), std::string::npos) << told;
        EXPECT_NE(told.find("No space left on device" + waits), std::string::npos) << "the system's reason: " << told;
        EXPECT_EQ(s.meta, *facts);
        ASSERT_TRUE(s.timelineV3()) << "the take's lanes";
        EXPECT_FALSE(s.timelineV3()->tracks.empty());
        EXPECT_FALSE(s.segments().empty()) << "zooms planned from the clicks";
        EXPECT_FALSE(fileExists(folder / "zoom.json"));
        EXPECT_FALSE(fileExists(folder / "timeline-v3.json"));
        const auto eventsBefore = readFileBytes(folder / "events.json");
        ASSERT_TRUE(eventsBefore);

        // Still full: a change is kept in the editor, the message stays.
        AudioSettings mix = s.audioSettings();
        mix.origVolume = 0.5;
        s.audioSettings = mix;
        EXPECT_EQ(s.errorMessage(), told);
        EXPECT_FALSE(fileExists(folder / "audio.json"));

        disk.unfill();
        mix.origVolume = 0.25;
        s.audioSettings = mix;
        EXPECT_EQ(s.errorMessage(), lost) << "the take's warning stays, the edits are saved";
        EXPECT_EQ(readZoomFile(folder), s.segments());
        const auto document = TimelineV3Store::load(folder);
        ASSERT_TRUE(document);
        EXPECT_EQ(*document, *s.timelineV3());
        EXPECT_EQ(readMetaFile(folder), *facts);
        const auto saved = readAudioFile(folder);
        ASSERT_TRUE(saved);
        EXPECT_DOUBLE_EQ(saved->origVolume, 0.25);
        EXPECT_EQ(readFileBytes(folder / "events.json"), eventsBefore) << "nothing on disk is lost";
    }
}

// A projects folder that cannot be made refuses the take when Record is pressed, as a disk
// without room does, with the file system's reason in the interface language: no countdown.
TEST(RecordingFlow, AProjectsFolderThatCannotBeMadeIsRefusedBeforeTheCountdown)
{
    RecordingHarness h;
    fs::create_directories(h.root().parent_path().parent_path());
    std::ofstream(h.root().parent_path()) << "a file where the folder's parent would be";
    auto& s = h.make();
    bool counted = false;
    QObject::connect(&s, &AppState::changed, [&](StateField f) {
        counted |= f == StateField::countdownValue || (f == StateField::phase && s.phase() == Phase::countdown);
    });
    const struct {
        AppLanguage language;
        std::string told;
    } cases[] = {
        {AppLanguage::en, "Failed to start recording: Cannot create " + h.root().string() + ": Not a directory"},
        {AppLanguage::ja, "を作成できません："},
        {AppLanguage::pt, "Não é possível criar " + h.root().string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)));
        ASSERT_TRUE(h.loc->setLanguage(c.language));
        s.startCountdown();
        EXPECT_EQ(s.phase(), Phase::idle);
        EXPECT_FALSE(counted) << "no countdown";
        ASSERT_TRUE(s.errorMessage());
        EXPECT_NE(s.errorMessage()->find(c.told), std::string::npos) << *s.errorMessage();
        if (c.language != AppLanguage::en) {
            EXPECT_EQ(s.errorMessage()->find("Cannot"), std::string::npos) << "our own words: " << *s.errorMessage();
        }
    }
    EXPECT_TRUE(h.sessions.empty()) << "no take was made";
}

}  // namespace
}  // namespace zv::testing
