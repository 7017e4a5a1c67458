#pragma once
// The 10-minute edit the timeline benchmarks run on, filled into the state in memory: 300
// slices of a 640-s recording (600 s kept), 150 zoom shots, 400 caption lines, a 400-line
// dub, 60 stickers of every kind, music, ten camera thumbnails and a 900-value waveform.
// Also the state's services as the benchmarks set them up, the paint timer and the percentile
// they report.
//
// Thread: main thread (the state's).

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "base/settings_store.h"
#include "support/temp_dir.h"

namespace zv::bench {

class SilentMeter final : public MicMeterPort {
public:
    void start(std::optional<std::string>) override {}
    void stop() override {}
};

// A state over a scratch folder: settings there, no projects root, no microphone. Time runs
// by hand unless `scheduler` is given; the preview's sound goes to `output` when given.
struct BenchState {
    explicit BenchState(Scheduler* scheduler = nullptr, std::shared_ptr<AudioOutput> output = {})
        : settings(dir / "settings.json")
    {
        AppStateServices services;
        services.settings = &settings;
        services.scheduler = scheduler ? scheduler : &clock;
        services.micMeter = &meter;
        services.projectsRoot = dir / "none";
        services.voiceSampleExists = [] { return false; };
        services.audioOutput = std::move(output);
        state = std::make_unique<AppState>(std::move(services));
        state->projectFiles().setDelay(AppState::kProjectFileDelay);  // as the program runs it
    }

    zv::testing::TempDir dir;
    SettingsStore settings;
    ManualScheduler clock;
    SilentMeter meter;
    std::unique_ptr<AppState> state;
};

inline void fillState(AppState& state)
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
    const char* kinds[] = {"text", "emoji", "image", "symbol"};
    const char* contents[] = {"Subscribe now", "\U0001F389", "/pictures/a_long_sticker_file_name_logo.png", "star.fill"};
    for (int i = 0; i < 60; ++i) {
        auto& sticker = stickers[static_cast<std::size_t>(i)];
        sticker.id = Uuid::random();
        sticker.kind = kinds[i % 4];
        sticker.content = contents[i % 4];
        sticker.start = i * 10.0;
        sticker.end = i * 10.0 + 3;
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
                clip.assetPath = "dub_es.m4a#unit=" + std::to_string(i);
                clip.text = "Frase doblada n\u00famero " + std::to_string(i);
                track.clips.push_back(clip);
            }
        if (kind == K::effects) track.clips.resize(12);
        doc.tracks.push_back(track);
    }
    state.timelineV3 = doc;
    state.staleUnitIDs = {3, 30, 300};
    std::vector<float> samples(900);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 + 0.45 * std::sin(static_cast<double>(i) * 0.37));
    state.waveformSamples = PlaybackEngine::Waveform{samples, 0};
    std::vector<QImage> thumbs;
    for (int i = 0; i < 10; ++i) {
        QImage image(200, 112, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 36, 160, 200));
        thumbs.push_back(image);
    }
    state.camThumbnails = thumbs;
    AudioSettings audio = state.audioSettings();
    audio.musicPath = "/bench/music.mp3";
    audio.musicDuration = 600;
    state.audioSettings = audio;
}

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

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace zv::bench
