#pragma once
// A state over real project folders: a private settings file, English texts, a hand-advanced
// clock, a fake meter and a recording desktop. The process's shared settings (read by the
// dubbing and export code) are one private file for the whole program (see test_main.cpp). The fixture project is made by ffmpeg once per test
// program and copied into each test's projects root.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "app_state_fixture.h"
#include "l10n/l10n.h"
#include "support/project_fixture.h"
#include "support/temp_dir.h"

namespace zv::testing {

// The file manager is asked on a worker: every record is taken under the lock, and a test reads
// them through the locked copies.
class RecordingDesktop final : public DesktopLauncher {
public:
    void open(const std::filesystem::path& path) override
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(path);
    }
    bool showInFileManager(const std::filesystem::path& file) override
    {
        std::unique_lock lock(mutex_);
        shown_.push_back(file);
        askedOn_ = std::this_thread::get_id();
        released_.wait(lock, [this] { return !holdAnswer_; });
        return fileManagerAnswers;
    }
    // Until `releaseAnswer`, the file manager's answer is held back (a slow or hung file manager).
    void holdAnswer()
    {
        std::lock_guard lock(mutex_);
        holdAnswer_ = true;
    }
    void releaseAnswer()
    {
        {
            std::lock_guard lock(mutex_);
            holdAnswer_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::filesystem::path> opened() const
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    std::vector<std::filesystem::path> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::thread::id askedOn() const
    {
        std::lock_guard lock(mutex_);
        return askedOn_;
    }
    bool fileManagerAnswers = false;  // set before the first ask

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holdAnswer_ = false;
    std::thread::id askedOn_;
    std::vector<std::filesystem::path> opened_;
    std::vector<std::filesystem::path> shown_;
};

// Processes events until `done` holds; false after `timeout` (generous: the machine is shared).
template <class Pred>
bool waitFor(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(120))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The fixture recording every test opens: short and small so that exports stay quick.
inline ProjectFixtureRecipe shortRecipe()
{
    ProjectFixtureRecipe recipe;
    recipe.seconds = 0.6;
    recipe.clicks = {{0.3, 80, 45}};
    recipe.subtitles = {{0.0, 0.3, "Hello"}, {0.3, 0.6, "World"}};
    return recipe;
}

// Made once per program, copied per test.
inline const std::filesystem::path& sharedFixture()
{
    static TempDir* dir = new TempDir();  // lives until the program ends
    static const std::filesystem::path folder = [] {
        const auto path = dir->path() / "rec_fixture";
        EXPECT_TRUE(makeProjectFixture(path, shortRecipe()));
        return path;
    }();
    return folder;
}

class ProjectHarness {
public:
    ProjectHarness()
        : settings(std::make_unique<SettingsStore>(dir / "config" / "settings.json")),
          loc(std::make_unique<L10n>(*settings, [] { return std::vector<std::string>{"en"}; }))
    {
    }

    std::filesystem::path root() const { return projectsRoot.value_or(dir / "Videos" / "Zorvella"); }

    // A copy of the fixture project in the projects root.
    std::filesystem::path addProject(const std::string& name = "rec_20240101_090000")
    {
        const auto folder = root() / name;
        std::filesystem::create_directories(root());
        std::filesystem::copy(sharedFixture(), folder, std::filesystem::copy_options::recursive);
        return folder;
    }

    // Unless `startupOpen`, the root is out of sight while the state starts, so that only the
    // test's own opens run (the start-up open has tests of its own).
    CountingAppState& make()
    {
        const auto hidden = dir / "root-during-start-up";
        const bool hide = !startupOpen && std::filesystem::exists(root());
        if (hide) std::filesystem::rename(root(), hidden);
        AppStateServices services;
        services.settings = settings.get();
        services.scheduler = &clock;
        services.micMeter = &meter;
        services.projectsRoot = root();
        services.voiceSampleExists = [] { return false; };
        services.l10n = loc.get();
        services.desktop = systemDesktop ? nullptr : &desktop;
        services.waveform = waveform;
        services.audioOutput = audioOutput;
        services.exportRender = exportRender;
        services.makeRecordingSession = makeRecordingSession;
        services.devices = devices;
        services.indicator = indicator;
        services.chooser = chooser;
        services.mainWindow = mainWindow;
        state = std::make_unique<CountingAppState>(std::move(services));
        if (hide) std::filesystem::rename(hidden, root());
        return *state;
    }

    // Opens `folder` and waits for the open to end.
    bool open(std::optional<std::filesystem::path> folder, bool silent = false)
    {
        bool ended = false;
        state->openProject(std::move(folder), silent, [&ended] { ended = true; });
        return waitFor([&] { return ended; });
    }

    TempDir dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<L10n> loc;
    ManualScheduler clock;
    FakeMicMeter meter;
    RecordingDesktop desktop;
    bool systemDesktop = false;  // the real launcher instead of `desktop`
    bool startupOpen = false;
    WaveformFunction waveform;
    std::shared_ptr<AudioOutput> audioOutput;  // none: PulseAudio
    ExportRenderFunction exportRender;
    RecordingSessionFactory makeRecordingSession;
    DeviceCatalogPort* devices = nullptr;
    RecordingIndicatorPort* indicator = nullptr;
    ContentChooserPort* chooser = nullptr;
    std::function<QWidget*()> mainWindow;
    std::optional<std::filesystem::path> projectsRoot;  // set before make(): the projects elsewhere
    std::unique_ptr<CountingAppState> state;
};

}  // namespace zv::testing
