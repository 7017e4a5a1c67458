// Two-second drags at 120 pointer events per second over the inspector's "Screen Size" and
// "Zoom level" sliders on an opened project, each step writing through the state (settings,
// "zoom.json" and the timeline document), and typing into a text sticker (each keystroke saves
// "overlays.json"). Reports the longest, the 99th-percentile and the median handling time of
// one event; the goal is no event over 16 ms. TMPDIR chooses where the project and the settings
// live (the disk, or /dev/shm to leave out the file system).
//
// The settings and the project files are written as the program writes them: on writer
// threads, coalesced. ZV_BENCH_SYNC_WRITES=1 writes both at once on the main thread instead,
// for comparison.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "l10n/l10n.h"
#include "model/zoom_segment.h"
#include "support/project_fixture.h"
#include "support/temp_dir.h"
#include "ui/inspector/params_view.h"
#include "ui/inspector/overlay_panel.h"
#include "ui/inspector/selection_panels.h"
#include "ui/inspector/settings_tabs.h"

namespace {

using namespace zv;

class QuietState final : public AppState {
public:
    using AppState::AppState;
    void refreshComposition() override {}
    void reloadPreview() override {}
};

void send(QWidget* w, QEvent::Type type, double x, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(x, 8), w->mapToGlobal(QPointF(x, 8)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// One drag back and forth across the track: 240 events 1/120 s apart; the handling time of each.
std::vector<double> drag(FilledSliderTrack* track)
{
    std::vector<double> ms;
    const double w = track->width();
    send(track, QEvent::MouseButtonPress, 0, Qt::LeftButton);
    for (int i = 0; i < 240; ++i) {
        const double phase = i / 120.0;
        const double x = w * (phase < 1 ? phase : 2 - phase);
        const auto due = std::chrono::steady_clock::now() + std::chrono::microseconds(8333);
        QElapsedTimer clock;
        clock.start();
        send(track, QEvent::MouseMove, x, Qt::LeftButton);
        QCoreApplication::processEvents();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        std::this_thread::sleep_until(due);
    }
    send(track, QEvent::MouseButtonRelease, 0, Qt::NoButton);
    return ms;
}

struct Project {
    zv::testing::TempDir dir;
    SettingsStore settings{dir / "config" / "settings.json"};
    L10n loc{settings, [] { return std::vector<std::string>{"en"}; }};
    ManualScheduler clock;
    std::unique_ptr<QuietState> state;

    Project()
    {
        const auto folder = dir / "Videos" / "Zorvella" / "rec_20240101_090000";
        zv::testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 3;
        recipe.stickers = {{}};  // one text sticker
        zv::testing::makeProjectFixture(folder, recipe);
        (void)writeZoomFile(folder, {ZoomSegment{Uuid::random(), 0.5, 2.0, 2.0, 160, 90}});
        AppStateServices services;
        services.settings = &settings;
        services.scheduler = &clock;
        // An empty root: the start-up open of the newest project would otherwise open this one
        // a second time in the middle of a measurement (and close the sticker's panel).
        services.projectsRoot = dir / "empty-root";
        services.l10n = &loc;
        services.waveform = [](auto&&...) { return PlaybackEngine::Waveform{}; };
        state = std::make_unique<QuietState>(std::move(services));
        if (!std::getenv("ZV_BENCH_SYNC_WRITES")) {
            settings.setCoalescing(std::chrono::milliseconds(500));
            state->projectFiles().setDelay(AppState::kProjectFileDelay);
        }
        bool ended = false;
        state->openProject(folder, true, [&ended] { ended = true; });
        while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

void report(benchmark::State& run, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    run.counters["max_ms"] = ms.back();
    run.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    run.counters["median_ms"] = ms[ms.size() / 2];
}

void BM_ScreenSizeDrag(benchmark::State& run)
{
    Project project;
    ParamsView view(*project.state, nullptr, {});
    view.resize(340, 900);
    view.show();
    auto* tab = dynamic_cast<StudioTab*>(view.page());
    std::vector<double> all;
    for (auto _ : run) {
        auto ms = drag(tab->screenSizeSlider()->track());
        all.insert(all.end(), ms.begin(), ms.end());
    }
    report(run, all);
}

void BM_ZoomLevelDrag(benchmark::State& run)
{
    Project project;
    ParamsView view(*project.state, nullptr, {});
    view.resize(340, 900);
    view.show();
    project.state->selectSegment(project.state->segments()[0].id);
    auto* panel = dynamic_cast<SegmentPanel*>(view.page());
    std::vector<double> all;
    for (auto _ : run) {
        auto ms = drag(panel->zoomSlider()->track());
        all.insert(all.end(), ms.begin(), ms.end());
    }
    report(run, all);
}

// Typing into a text sticker: 40 keystrokes, each saving "overlays.json" and the timeline document.
void BM_StickerTyping(benchmark::State& run)
{
    Project project;
    ParamsView view(*project.state, nullptr, {});
    view.resize(340, 900);
    view.show();
    project.state->selectedOverlayID = project.state->overlays()[0].id;
    auto* panel = dynamic_cast<OverlayPanel*>(view.page());
    if (!panel) {
        run.SkipWithError("the sticker's panel is not shown");
        return;
    }
    QPointer<QPlainTextEdit> field = panel->textField();
    field->setFocus();
    std::vector<double> all;
    for (auto _ : run) {
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer clock;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
            QApplication::sendEvent(field, &press);
            QCoreApplication::processEvents();
            all.push_back(clock.nsecsElapsed() / 1e6);
            if (!field) {
                run.SkipWithError("the sticker's panel closed while typing");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    report(run, all);
}

BENCHMARK(BM_ScreenSizeDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomLevelDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StickerTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
