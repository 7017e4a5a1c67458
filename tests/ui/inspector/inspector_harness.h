#pragma once
// A real state over a copy of a fixture project (screen and camera recordings, two stickers,
// two zoom shots, two slices), opened through the state, with a hand-advanced clock. Preview
// rebuilds are counted instead of done.

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "base/file_io.h"
#include "base/secret_store.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_settings.h"
#include "l10n/l10n.h"
#include "model/zoom_segment.h"
#include "support/project_fixture.h"
#include "support/private_stores.h"
#include "support/temp_dir.h"
#include "ui/inspector/dub_engine_rows.h"

namespace zv::testing {

class QuietAppState final : public AppState {
public:
    using AppState::AppState;
    void refreshComposition() override { ++refreshes; }
    void reloadPreview() override { ++reloads; }
    int refreshes = 0;
    int reloads = 0;
};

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

inline ProjectFixtureRecipe inspectorRecipe()
{
    ProjectFixtureRecipe recipe;
    recipe.seconds = 4;
    recipe.clicks = {{0.8, 80, 45}, {2.6, 240, 135}};
    recipe.cuts = {{0, 2}, {2, 4}};
    recipe.stickers = {{"text", "Hi", 0.3, 0.3, 0.2, 0, 1}, {"image", "/nowhere/pictures/logo.png", 0.7, 0.7, 0.12, 1, 3}};
    return recipe;
}

// Made once per program, copied per test.
inline const std::filesystem::path& inspectorFixture()
{
    static TempDir* dir = new TempDir();  // lives until the program ends
    static const std::filesystem::path folder = [] {
        const auto path = dir->path() / "rec_fixture";
        EXPECT_TRUE(makeProjectFixture(path, inspectorRecipe()));
        ZoomSegment first{Uuid::random(), 0.5, 1.5, 2.0, 160, 90};
        ZoomSegment second{Uuid::random(), 2.2, 3.2, 1.5, 80, 45};
        EXPECT_TRUE(writeZoomFile(path, {first, second}).has_value());
        return path;
    }();
    return folder;
}

// How an InspectorProject is set up beyond the defaults.
struct InspectorProjectOptions {
    // The folder copied as the project; none: inspectorFixture().
    std::filesystem::path fixture;
    // The process's settings and secret stores over files of this test (the dubbing engine and
    // the key reader use those), a private home folder, no keyring.
    bool sharedStores = true;
    std::function<std::optional<std::filesystem::path>()> chooseMusicFile;
    // Runs before the state is made (files the start-up reads).
    std::function<void(const std::filesystem::path& dir)> beforeStart;
};

class InspectorProject {
public:
    explicit InspectorProject(InspectorProjectOptions options = {})
    {
        waitForKeyStoreWork();
        if (options.sharedStores) {
            usePrivateStores(dir.path());
            settings = &SettingsStore::shared();
        } else {
            ownSettings = std::make_unique<SettingsStore>(dir / "config" / "settings.json");
            settings = ownSettings.get();
        }
        if (options.beforeStart) options.beforeStart(dir.path());
        loc = std::make_unique<L10n>(*settings, [] { return std::vector<std::string>{"en"}; });
        AppStateServices services;
        services.settings = settings;
        services.scheduler = &clock;
        services.projectsRoot = dir / "Videos" / "Zorvella";
        services.voiceSampleExists = [] { return false; };
        services.l10n = loc.get();
        services.waveform = [](auto&&...) { return PlaybackEngine::Waveform{}; };
        services.chooseMusicFile = options.chooseMusicFile;
        if (!services.chooseMusicFile) services.chooseMusicFile = [] { return std::optional<std::filesystem::path>(); };
        state = std::make_unique<QuietAppState>(std::move(services));
        folder = dir / "Videos" / "Zorvella" / "rec_20240101_090000";
        std::filesystem::create_directories(folder.parent_path());
        std::filesystem::copy(options.fixture.empty() ? inspectorFixture() : options.fixture, folder,
                              std::filesystem::copy_options::recursive);
        bool ended = false;
        state->openProject(folder, false, [&ended] { ended = true; });
        EXPECT_TRUE(waitFor([&] { return ended; }));
        EXPECT_EQ(state->currentProject(), folder);
    }
    ~InspectorProject()
    {
        waitForKeyStoreWork();
        state.reset();
        resetPrivateHome();
    }

    // The dubbing-engine rows read and write the key store on workers; none may outlive the
    // stores of this test.
    static void waitForKeyStoreWork()
    {
        EXPECT_TRUE(waitFor([] { return pendingDubEngineWork() == 0; }));
    }

    std::string file(const std::string& name) const
    {
        auto bytes = readFileBytes(folder / name);
        return bytes ? *bytes : std::string("<missing>");
    }

    TempDir dir;
    std::unique_ptr<SettingsStore> ownSettings;
    SettingsStore* settings = nullptr;
    std::unique_ptr<L10n> loc;
    ManualScheduler clock;
    std::unique_ptr<QuietAppState> state;
    std::filesystem::path folder;
};

// Mouse events sent straight to a widget (press, moves with the button held, release).
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* w, QPointF at) { sendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton); }
inline void moveHeld(QWidget* w, QPointF at) { sendMouse(w, QEvent::MouseMove, at, Qt::LeftButton); }
inline void release(QWidget* w, QPointF at) { sendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton); }

}  // namespace zv::testing
