// The editor's responsiveness on large projects, with the main thread's busy spans measured
// between the event dispatcher's `awake` and `aboutToBlock` (a span over 16 ms is a stall):
//
// (a) open: a 10-minute 1920×1080 project opened with the editor on screen, to its first
//     painted frame (goal under 1 s); when the thumbnails and the waveform arrive (later).
// (b) playback: 30 s of a 1920×1080 60 fps project: frames delivered to the view and painted,
//     paint time, frames the player dropped, stalls after the first frame (goal: none).
// (c) drag: the timeline handle dragged for 2 s at 120 events/s, each step storing the
//     setting (goal: no stall).
// (d) large lists: a 100-s project with 100 000 slices, and one whose timeline clips hold
//     100 000 key frames each, opened to the end of the open and to the first painted frame.
// (e) at rest: a 6-s project open and paused, the inspector shown and then hidden: the
//     process's CPU time over 10 s each (goal under 2 % of one core).
//
// Run through bench/run-editor-bench. The projects are made once by ffmpeg under
// $ZV_BENCH_WORKDIR (default: a folder in /tmp) and reused. Sound goes to a fake output
// that keeps real time, so no sound server is needed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTimer>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "base/file_io.h"
#include "base/uuid.h"
#include "model/edit_list.h"
#include "model/project_file_names.h"
#include "model/timeline/timeline_store.h"
#include "base/settings_store.h"
#include "l10n/l10n.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"
#include "support/stall_meter.h"
#include "support/temp_dir.h"
#include "ui/kit/player_container_view.h"
#include "ui/kit/theme.h"
#include "ui/screens/centre_column.h"
#include "ui/screens/editor_canvas.h"
#include "ui/screens/editor_view.h"
#include "ui/screens/resize_handles.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zv::testing::StallMeter;

fs::path workDir()
{
    if (const char* dir = std::getenv("ZV_BENCH_WORKDIR"); dir && *dir) return dir;
    return fs::temp_directory_path() / ("zv-editor-bench-" + std::to_string(getuid()));
}

bool ensureProject(const fs::path& dir, double seconds, int fps, int width = 1920, int height = 1080)
{
    if (fs::exists(dir / "meta.json") && fs::exists(dir / "raw.mov")) return true;
    fs::remove_all(dir);
    zv::testing::ProjectFixtureRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.scale = 1;
    recipe.fps = fps;
    recipe.seconds = seconds;
    recipe.aux = false;
    recipe.x264Preset = "ultrafast";
    recipe.keyframeSeconds = 2;
    recipe.clicks = {{1.0, width / 4.0, height / 4.0}, {seconds / 2, width * 0.75, height * 0.75}};
    std::fprintf(stderr, "making %s (%.0f s, %d fps) once...\n", dir.string().c_str(), seconds, fps);
    return zv::testing::makeProjectFixture(dir, recipe);
}

template <class Pred>
bool pumpUntil(Pred done, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds span)
{
    pumpUntil([] { return false; }, span);
}

struct Editor {
    explicit Editor(const fs::path& root)
        : settings(std::make_unique<zv::SettingsStore>(workDir() / "run" / "settings.json")),
          loc(std::make_unique<zv::L10n>(*settings, [] { return std::vector<std::string>{"en"}; }))
    {
        // As the program does: settings reach the disk within half a second, off the main thread.
        settings->setCoalescing(500ms);
        zv::AppStateServices services;
        services.settings = settings.get();
        services.micMeter = &meter;
        services.projectsRoot = root / "none";  // nothing opens by itself
        services.voiceSampleExists = [] { return false; };
        services.l10n = loc.get();
        services.audioOutput = output;
        state = std::make_unique<zv::AppState>(std::move(services));
        zv::Theme::attach(state.get());
        view = std::make_unique<zv::EditorView>(*state, *loc);
        view->resize(1280, 800);
        view->show();
        pumpFor(300ms);
    }
    ~Editor()
    {
        view.reset();
        zv::Theme::attach(nullptr);
        state.reset();
    }
    zv::PlayerContainerView& player() { return *view->centreColumn()->canvas()->playerView(); }

    std::unique_ptr<zv::SettingsStore> settings;
    std::unique_ptr<zv::L10n> loc;
    class : public zv::MicMeterPort {
    public:
        void start(std::optional<std::string>) override {}
        void stop() override {}
    } meter;
    std::shared_ptr<zv::testing::FakeAudioOutput> output = std::make_shared<zv::testing::FakeAudioOutput>();
    std::unique_ptr<zv::AppState> state;
    std::unique_ptr<zv::EditorView> view;
};

void report(const char* name, const StallMeter& meter)
{
    std::printf("    %s: longest busy span %.1f ms, spans over 16 ms: %d\n", name, meter.longestMs(), meter.countOver(16));
}

void benchOpen(const fs::path& project)
{
    Editor editor(project.parent_path());
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    const qint64 paintsBefore = editor.player().paintStatistics().paints;
    editor.state->openProject(project, false);
    std::optional<double> painted, thumbs, wave;
    pumpUntil([&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!painted && !editor.player().currentFrame().isNull() &&
            editor.player().paintStatistics().paints > paintsBefore)
            painted = now;
        if (!thumbs && !editor.state->trackThumbnails().empty()) thumbs = now;
        if (!wave && !editor.state->screenWaveSamples().empty()) wave = now;
        return painted && thumbs && wave;
    }, 180s);
    std::printf("(a) 10-min 1920x1080 project opened: first painted frame %s ms (goal < 1000); thumbnails %s ms, "
                "waveform %s ms\n",
                painted ? std::to_string(static_cast<int>(*painted)).c_str() : "never",
                thumbs ? std::to_string(static_cast<int>(*thumbs)).c_str() : "never",
                wave ? std::to_string(static_cast<int>(*wave)).c_str() : "never");
    report("while opening", meter);
}

void benchPlayback(const fs::path& project)
{
    Editor editor(project.parent_path());
    bool opened = false;
    editor.state->openProject(project, false, [&] { opened = true; });
    pumpUntil([&] { return opened && !editor.player().currentFrame().isNull(); }, 120s);
    pumpFor(500ms);

    const auto startStats = editor.state->player->statistics();
    const qint64 deliveredBefore = editor.player().deliveredFrames();
    const auto paintBefore = editor.player().paintStatistics();
    editor.state->play();
    // The first frame of playback may come with the sound's start; stalls count after it.
    pumpUntil([&] { return editor.player().deliveredFrames() > deliveredBefore; }, 30s);
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    pumpUntil([&] { return !editor.state->isPlaying() || clock.elapsed() > 30000; }, 40s);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    editor.state->pause();
    const auto stats = editor.state->player->statistics();
    const auto paint = editor.player().paintStatistics();
    const qint64 paints = paint.paints - paintBefore.paints;
    std::printf("(b) %.1f s of 1920x1080 60 fps playback: %lld frames presented, %lld dropped by the player; "
                "%lld delivered to the view, %lld painted; paint mean %.2f ms, longest %.2f ms\n",
                seconds, static_cast<long long>(stats.presentedFrames - startStats.presentedFrames),
                static_cast<long long>(stats.droppedFrames - startStats.droppedFrames),
                static_cast<long long>(editor.player().deliveredFrames() - deliveredBefore),
                static_cast<long long>(paints),
                paints > 0 ? static_cast<double>(paint.totalNs - paintBefore.totalNs) / paints / 1e6 : 0.0,
                static_cast<double>(paint.longestNs) / 1e6);
    report("after the first frame (goal: none over 16 ms)", meter);
}

void benchDrag(const fs::path& project)
{
    Editor editor(project.parent_path());
    bool opened = false;
    editor.state->openProject(project, false, [&] { opened = true; });
    pumpUntil([&] { return opened; }, 120s);
    pumpFor(1500ms);  // background loads settle

    zv::TimelineResizeHandle* handle = editor.view->centreColumn()->timelineHandle();
    const QPoint local = handle->rect().center();
    const QPoint global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);

    StallMeter meter;
    int step = 0;
    double stepTotalMs = 0, stepLongestMs = 0;
    constexpr int steps = 240;  // 2 s at 120 events/s
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(8);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Up and down over 120 points, so the scale keeps changing within its limits.
        const int phase = step % 60;
        const int dy = -(phase < 30 ? phase : 60 - phase) * 4;
        const QPoint offset(0, dy);
        QMouseEvent move(QEvent::MouseMove, local + offset, global + offset, Qt::NoButton, Qt::LeftButton, {});
        QElapsedTimer stepClock;
        stepClock.start();
        QApplication::sendEvent(handle, &move);
        const double stepMs = static_cast<double>(stepClock.nsecsElapsed()) / 1e6;
        stepTotalMs += stepMs;
        stepLongestMs = std::max(stepLongestMs, stepMs);
        ++step;
    });
    timer.start();
    pumpUntil([&] { return step >= steps; }, 60s);
    timer.stop();
    const double ms = static_cast<double>(clock.elapsed());
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(handle, &release);
    std::printf("(c) timeline handle dragged: %d steps in %.0f ms, each stored; a step (setting written) takes "
                "%.2f ms on average, %.2f ms at most; final scale %.2f\n",
                step, ms, step > 0 ? stepTotalMs / step : 0.0, stepLongestMs, editor.state->timelineHeightScale());
    report("during the drag (goal: none over 16 ms)", meter);
}

// A copy of `base`'s recording under `dir` with no editing files: each open starts afresh.
bool copyRecording(const fs::path& base, const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    for (const char* name : {"raw.mov", "meta.json", "events.json"})
        if (fs::exists(base / name)) fs::copy_file(base / name, dir / name, ec);
    return !ec;
}

// 100 000 slices of 50 ms over the first 100 s of the recording, ten times over.
bool makeSlicesProject(const fs::path& base, const fs::path& dir)
{
    if (!copyRecording(base, dir)) return false;
    std::vector<zv::ClipSlice> slices;
    slices.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        const double start = (i % 1000) * 0.1;
        slices.push_back({zv::Uuid::random(), start, start + 0.05});
    }
    return static_cast<bool>(zv::writeEditFile(dir, slices));
}

// The timeline as a first open makes it, with 100 000 key frames on every clip.
bool makeKeyframesProject(const fs::path& base, const fs::path& dir)
{
    if (!copyRecording(base, dir)) return false;
    auto document = zv::TimelineV3Store::loadOrCreate(dir, 30, zv::defaultEdit(100), {}, {}, 100);
    if (!document) return false;
    for (auto& track : document->tracks)
        for (auto& clip : track.clips) {
            const auto property = track.kind == zv::TimelineV3TrackKind::audio ? zv::TimelineV3KeyframeProperty::volume
                                                                              : zv::TimelineV3KeyframeProperty::opacity;
            clip.keyframes.reserve(100000);
            for (int i = 0; i < 100000; ++i)
                clip.keyframes.push_back({zv::Uuid::random(), clip.duration * i / 100000.0, property, (i % 2) ? 0.5 : 1.0,
                                          zv::TimelineV3Interpolation::linear});
        }
    return static_cast<bool>(zv::TimelineV3Store::write(*document, dir));
}

void benchLargeOpen(const fs::path& project, const char* name)
{
    Editor editor(project.parent_path());
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    const qint64 paintsBefore = editor.player().paintStatistics().paints;
    std::optional<double> opened, painted;
    editor.state->openProject(project, false, [&] { opened = static_cast<double>(clock.nsecsElapsed()) / 1e6; });
    pumpUntil([&] {
        if (!painted && !editor.player().currentFrame().isNull() &&
            editor.player().paintStatistics().paints > paintsBefore)
            painted = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        return opened && painted;
    }, 900s);
    const auto text = [](std::optional<double> ms) {
        return ms ? std::to_string(static_cast<int>(*ms)) + " ms" : std::string("not within 900 s");
    };
    std::printf("(d) %s: opened %s, first painted frame %s\n", name, text(opened).c_str(), text(painted).c_str());
    report("while opening", meter);
}

// The process's user and system CPU time so far, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void benchAtRest(const fs::path& project)
{
    Editor editor(project.parent_path());
    bool opened = false;
    editor.state->openProject(project, false, [&] { opened = true; });
    pumpUntil([&] { return opened && !editor.player().currentFrame().isNull(); }, 120s);
    for (const bool inspector : {true, false}) {
        editor.view->setInspectorShown(inspector);
        pumpFor(1s);
        // The event loop blocks as the program's does: what it spends is the editor's own work.
        QEventLoop loop;
        QTimer::singleShot(10s, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        const double before = cpuSeconds();
        loop.exec();
        const double spent = cpuSeconds() - before;
        std::printf("(e) 6-s project paused, inspector %s: %.2f %% of one core over %.1f s (goal < 2)\n",
                    inspector ? "shown" : "hidden", 100 * spent / (clock.elapsed() / 1000.0),
                    clock.elapsed() / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    fs::create_directories(workDir() / "run");
    zv::SettingsStore::useSharedFile(workDir() / "run" / "shared-settings.json");
    const fs::path tenMinutes = workDir() / "projects" / "rec_10min";
    const fs::path sixty = workDir() / "projects" / "rec_60fps";
    const fs::path hundred = workDir() / "projects" / "rec_100s";
    const fs::path six = workDir() / "projects" / "rec_6s";
    const std::string only = argc > 1 ? argv[1] : "";
    const auto runs = [&only](const char* which) { return only.empty() || only == which; };
    if (((runs("a") || runs("c")) && !ensureProject(tenMinutes, 600, 30)) || (runs("b") && !ensureProject(sixty, 32, 60)) ||
        (runs("d") && !ensureProject(hundred, 100, 30, 320, 180)) || (runs("e") && !ensureProject(six, 6, 30, 1280, 720))) {
        std::fprintf(stderr, "could not make the projects\n");
        return 1;
    }
    if (only.empty() || only == "a") benchOpen(tenMinutes);
    if (only.empty() || only == "b") benchPlayback(sixty);
    if (only.empty() || only == "c") benchDrag(tenMinutes);
    if (only.empty() || only == "d") {
        const fs::path slices = workDir() / "projects" / "rec_100k_slices";
        const fs::path keys = workDir() / "projects" / "rec_100k_keys";
        if (!makeSlicesProject(hundred, slices) || !makeKeyframesProject(hundred, keys)) {
            std::fprintf(stderr, "could not make the large projects\n");
            return 1;
        }
        benchLargeOpen(slices, "100 000 slices");
        benchLargeOpen(keys, "100 000 key frames per clip");
    }
    if (only.empty() || only == "e") benchAtRest(six);
    return 0;
}
