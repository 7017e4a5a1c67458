// The timeline on a 10-minute edit under a private Xvfb: 300 slices, 150 zoom shots, 400
// captions, a 400-line dub, 60 stickers and music, the state filled in memory (no media).
// Three runs at 60 steps a second, each step handled by the event loop as the window would:
//   (a) scrolling end to end at zoom 8;
//   (b) zooming 1 → 8 → 1;
//   (c) 30 s of zoomed playback (the playhead advanced every 1/30 s, the view centring it).
// For every step: the lanes' paint time (Paint events of the lanes' viewport) and the whole
// step's span (state change, layout, paint, flush). Prints p50 and p99 of each and the spans
// over 16 ms. Run through bench/run-timeline-bench, which pins it to 2 and then 4 cores.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "base/settings_store.h"
#include "support/temp_dir.h"
#include "support/x_server.h"
#include "ui/timeline/timeline_lanes.h"
#include "ui/timeline/timeline_view.h"

namespace {

using namespace zv;
using Clock = std::chrono::steady_clock;

class SilentMeter final : public MicMeterPort {
public:
    void start(std::optional<std::string>) override {}
    void stop() override {}
};

// Sums the time spent in the Paint events of one widget.
class PaintTimer final : public QObject {
public:
    explicit PaintTimer(QWidget* target) { target->installEventFilter(this); }
    std::vector<double> paints;  // milliseconds, one per Paint event
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || inside_) return false;
        inside_ = true;
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(watched, event);  // the real paint, timed
        paints.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        inside_ = false;
        return true;
    }

private:
    bool inside_ = false;
};

void fillState(AppState& state)
{
    constexpr int kSlices = 300;
    constexpr double kSource = 640;  // 10 min 40 s recorded, 600 s kept
    state.sourceDuration = kSource;
    std::vector<ClipSlice> slices;
    for (int i = 0; i < kSlices; ++i) slices.push_back({Uuid::random(), i * kSource / kSlices, i * kSource / kSlices + 2.0});
    state.slices = slices;
    std::vector<ZoomSegment> segments;
    for (int i = 0; i < 150; ++i) {
        ZoomSegment z;
        z.id = Uuid::random();
        z.start = i * 4.2;
        z.end = z.start + 2.5;
        segments.push_back(z);
    }
    state.segments = segments;
    std::vector<SubtitleClip> captions;
    for (int i = 0; i < 400; ++i) captions.push_back({i, i * 1.6, i * 1.6 + 1.2, "Line " + std::to_string(i), i});
    state.subtitleClips = captions;
    state.originalSubtitleClips = captions;
    std::vector<OverlayLayer> stickers(60);
    for (int i = 0; i < 60; ++i) {
        stickers[static_cast<std::size_t>(i)].id = Uuid::random();
        stickers[static_cast<std::size_t>(i)].start = i * 10.0;
        stickers[static_cast<std::size_t>(i)].end = i * 10.0 + 3;
    }
    state.overlays = stickers;
    TimelineV3Document doc;
    using K = TimelineV3TrackKind;
    for (K kind : {K::screenVideo, K::cameraVideo, K::audio, K::captions, K::dubbing, K::cameraMotion, K::overlay,
                   K::effects}) {
        TimelineV3Track track;
        track.id = Uuid::random();
        track.kind = kind;
        if (kind == K::dubbing)
            for (int i = 0; i < 400; ++i) {
                TimelineV3Clip clip;
                clip.id = Uuid::random();
                clip.kind = TimelineV3ClipKind::dubbing;
                clip.start = i * 1.5;
                clip.duration = 1.2;
                track.clips.push_back(clip);
            }
        doc.tracks.push_back(track);
    }
    state.timelineV3 = doc;
    AudioSettings audio = state.audioSettings();
    audio.musicPath = "/bench/music.mp3";
    audio.musicDuration = 600;
    state.audioSettings = audio;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Runs `steps` at `rate` steps a second; each step changes the state, then the event loop
// handles what it caused.
template <class Step>
void run(const char* name, int steps, double rate, PaintTimer& timer, Step step)
{
    timer.paints.clear();
    std::vector<double> spans;
    const auto period = std::chrono::duration<double>(1.0 / rate);
    auto next = Clock::now();
    for (int i = 0; i < steps; ++i) {
        std::this_thread::sleep_until(next);
        next += std::chrono::duration_cast<Clock::duration>(period);
        QElapsedTimer clock;
        clock.start();
        step(i);
        QApplication::processEvents();
        QApplication::sync();
        spans.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const auto over = std::count_if(spans.begin(), spans.end(), [](double ms) { return ms > 16; });
    std::printf("%s: %zu paints in %d steps; paint p50 %.2f ms, p99 %.2f ms; step p50 %.2f ms, p99 %.2f ms, "
                "max %.2f ms; spans over 16 ms: %ld\n",
                name, timer.paints.size(), steps, percentile(timer.paints, 0.5), percentile(timer.paints, 0.99),
                percentile(spans, 0.5), percentile(spans, 0.99), percentile(spans, 1.0), static_cast<long>(over));
}

}  // namespace

int main(int argc, char** argv)
{
    zv::testing::XvfbServer server(1600, 900);
    if (!server.ok()) {
        std::fprintf(stderr, "no Xvfb: %s\n", server.problem().c_str());
        return 1;
    }
    server.exportDisplay();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    zv::testing::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    ManualScheduler clock;
    SilentMeter meter;
    AppStateServices services;
    services.settings = &settings;
    services.scheduler = &clock;
    services.micMeter = &meter;
    services.projectsRoot = dir / "none";
    services.voiceSampleExists = [] { return false; };
    AppState state(std::move(services));
    fillState(state);
    state.timelineHeightScale = 1.0;

    QWidget window;
    auto* view = new TimelineView(state, 5, 176, &window);
    window.resize(1400, 600);
    view->resize(1400, view->height());
    window.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    PaintTimer timer(view->lanes()->viewport());
    QScrollBar* bar = view->lanes()->horizontalScrollBar();
    std::printf("edited %.0f s, %zu lanes, lanes %d px wide\n", state.editedDuration(),
                view->lanes()->snapshot().tracks.size(), view->lanes()->viewport()->width());

    state.timelineScale = 8.0;
    QApplication::processEvents();
    const int scrollSteps = 240;
    run("(a) scroll at zoom 8", scrollSteps, 60, timer,
        [&](int i) { bar->setValue(bar->maximum() * i / (scrollSteps - 1)); });

    state.timelineScale = 1.0;
    QApplication::processEvents();
    run("(b) zoom 1 -> 8 -> 1", 240, 60, timer, [&](int i) {
        const double f = i < 120 ? i / 119.0 : (239 - i) / 119.0;
        state.timelineScale = 1.0 + 7.0 * f;
    });

    state.timelineScale = 8.0;
    state.currentTime = 0;
    state.isPlaying = true;
    QApplication::processEvents();
    run("(c) 30 s zoomed playback", 900, 30, timer, [&](int i) { state.currentTime = i / 30.0; });
    state.isPlaying = false;
    return 0;
}
