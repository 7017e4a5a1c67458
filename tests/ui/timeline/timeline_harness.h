#pragma once
// A real application state over a fixture project (cuts, subtitles, stickers) opened through
// the state, with the real preview player (its sound goes to a fake output), and a
// TimelineView of it in a top-level window on the offscreen platform.

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "app/mic_meter_port.h"
#include "base/settings_store.h"
#include "l10n/l10n.h"
#include "model/edit_list.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"
#include "support/temp_dir.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_lanes.h"
#include "ui/timeline/timeline_view.h"

namespace zv::testing {

class SilentMeter final : public MicMeterPort {
public:
    void start(std::optional<std::string>) override {}
    void stop() override {}
};

template <class Pred>
bool waitUntil(Pred done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// 4 s recorded, kept 0–1.5 s and 2–4 s: 3.5 s edited.
inline ProjectFixtureRecipe timelineRecipe()
{
    ProjectFixtureRecipe recipe;
    recipe.seconds = 4;
    recipe.cuts = {{0, 1.5}, {2, 4}};
    recipe.subtitles = {{0.2, 1.0, "Hello"}, {2.2, 3.0, "World"}};
    recipe.stickers = {FixtureSticker{}};
    return recipe;
}

inline const std::filesystem::path& sharedTimelineFixture()
{
    static TempDir* dir = new TempDir();  // lives until the program ends
    static const std::filesystem::path folder = [] {
        const auto path = dir->path() / "rec_fixture";
        EXPECT_TRUE(makeProjectFixture(path, timelineRecipe()));
        return path;
    }();
    return folder;
}

class TimelineHarness {
public:
    // `dubbing`: the engine calls the state makes (unset members: the engine's own).
    explicit TimelineHarness(const std::filesystem::path& fixture = sharedTimelineFixture(),
                             DubbingServices dubbing = {})
        : settings(std::make_unique<SettingsStore>(dir / "config" / "settings.json")),
          loc(std::make_unique<L10n>(*settings, [] { return std::vector<std::string>{"en"}; }))
    {
        project = dir / "Videos" / "Zorvella" / "rec_20240101_090000";
        std::filesystem::create_directories(project.parent_path());
        std::filesystem::copy(fixture, project, std::filesystem::copy_options::recursive);
        AppStateServices services;
        services.settings = settings.get();
        services.scheduler = &clock;
        services.micMeter = &meter;
        services.projectsRoot = dir / "no-root";  // nothing opens at start-up
        services.voiceSampleExists = [] { return false; };
        services.l10n = loc.get();
        services.audioOutput = output;
        services.dubbing = std::move(dubbing);
        state = std::make_unique<AppState>(std::move(services));
    }

    // Opens the fixture through the state and waits for its preview.
    bool open()
    {
        bool ended = false;
        state->openProject(project, false, [&ended] { ended = true; });
        if (!waitUntil([&] { return ended; })) return false;
        return state->phase() == AppState::Phase::recorded && state->timelineV3();
    }

    // A window `W` wide holding the view.
    TimelineView& makeView(int W = 1182)
    {
        Theme::attach(state.get());
        window = std::make_unique<QWidget>();
        view = new TimelineView(*state, 5, 176, window.get());
        window->resize(W, 400);
        view->resize(W, view->height());
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        return *view;
    }

    // The lanes' viewport, where pointer events go.
    QWidget* lanesViewport() const { return view->lanes()->viewport(); }
    const LanesSnapshot& snapshot() const { return view->lanes()->snapshot(); }
    // The viewport point of lanes-area point (x, y).
    QPoint at(double x, double y) const
    {
        return QPoint(static_cast<int>(std::lround(view->lanes()->viewportX(x))), static_cast<int>(std::lround(y)));
    }
    // The row of the first visible track of `kind`, or null.
    const TimelineRow* laneOf(TimelineV3TrackKind kind) const
    {
        const auto& s = snapshot();
        for (std::size_t i = 0; i < s.tracks.size(); ++i)
            if (s.tracks[i].kind == kind) return s.laneRow(static_cast<int>(i));
        return nullptr;
    }
    // The slices "edit.json" holds now.
    std::size_t sliceCountInFile() const { return loadEditList(project, 4.0).size(); }

    TempDir dir;
    std::filesystem::path project;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<L10n> loc;
    ManualScheduler clock;
    SilentMeter meter;
    std::shared_ptr<FakeAudioOutput> output = std::make_shared<FakeAudioOutput>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    TimelineView* view = nullptr;
};

}  // namespace zv::testing
