#include "export/export_renderer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "base/settings_store.h"
#include "composition/playback_engine.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/engine/dub_error.h"
#include "l10n/l10n.h"
#include "model/audio_settings.h"
#include "model/dub_language.h"
#include "model/overlay_layer.h"
#include "model/timeline/timeline_store.h"
#include "render/compositor.h"
#include "render/media_helpers.h"
#include "render/video_composition.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr auto kPollInterval = std::chrono::milliseconds(300);

constexpr std::string_view kExportTooLargeText =
    "The export size %d × %d is too large for %@ (at most %d pixels in all and %d on a side): choose another quality";

constexpr std::string_view kVoiceFallbackText =
    "The %@ dub is missing or cannot be read: this export has the original voice.";

Error exportError(int code, std::string description) { return Error{kExportDomain, code, std::move(description)}; }

const TimelineV3Track* firstTrack(const TimelineV3Document& document, TimelineV3TrackKind kind)
{
    for (const TimelineV3Track& track : document.tracks)
        if (track.kind == kind) return &track;
    return nullptr;
}

std::vector<TimelineV3Clip> clipsOf(const TimelineV3Track* track)
{
    return track ? track->clips : std::vector<TimelineV3Clip>{};
}

// Whether an encoder for the preset's video codec exists in this FFmpeg build: without it
// no exporter can be made for that preset.
bool exporterAvailable(ExportPreset preset)
{
    const char* name = exportEncoding(preset).codec == VideoCodec::hevc ? "libx265" : "libx264";
    return avcodec_find_encoder_by_name(name) != nullptr && avcodec_find_encoder(AV_CODEC_ID_AAC) != nullptr;
}

// The subtitles burnt into the export: none when switched off (a stored Boolean false) or
// for the narration, else the cues of the language, moved to where their voice plays.
std::vector<SubCue> exportSubtitles(const fs::path& projectDir, const std::string& audioLanguage, double auxOffset)
{
    const std::optional<bool> show = SettingsStore::shared().boolValue(kShowSubtitlesKey);
    if (show.has_value() && !*show) return {};
    if (audioLanguage == "narration") return {};
    return DubbingEngine::screenSubtitleCues(projectDir, audioLanguage, auxOffset);
}

// A mix with every audio track at full volume, or none without audio tracks.
std::optional<AudioMix> fullVolumeMix(const Composition& composition)
{
    const auto tracks = composition.tracksWithMediaType(MediaType::audio);
    if (tracks.empty()) return std::nullopt;
    AudioMix mix;
    for (const CompositionTrack* track : tracks) {
        AudioMixInputParameters input(track->trackID());
        input.setVolume(1.0f, MediaTime::zero());
        mix.inputParameters.push_back(std::move(input));
    }
    return mix;
}

}  // namespace

ExportPresetChoice exportPresetChoice(const std::string& exportPreset, const RecordingMeta& meta)
{
    const double m = std::max(meta.pixelWidth, meta.pixelHeight);
    auto fit = [m](double limit) { return m > 0 ? std::min(limit / m, 1.0) : 1.0; };
    if (exportPreset == "hevc") return {ExportPreset::hevcHighestQuality, 1.0};
    if (exportPreset == "1080p") return {ExportPreset::hd1920x1080, fit(1920)};
    return {ExportPreset::highestQuality, fit(3840)};
}

ExportPresetChoice exportRenderChoice(const RenderParams& params, const RecordingMeta& meta)
{
    ExportPresetChoice choice = exportPresetChoice(params.exportPreset, meta);
    const CompositorSize base = Compositor::outputSize(params, meta);
    const ExportEncoding encoding = exportEncoding(choice.preset);
    const double w = double(base.width) * choice.scale;
    const double h = double(base.height) * choice.scale;
    double fit = 1.0;
    if (encoding.maxLongSide > 0) fit = std::min(fit, encoding.maxLongSide / std::max(w, h));
    if (encoding.maxShortSide > 0) fit = std::min(fit, encoding.maxShortSide / std::min(w, h));
    // A hair above the exact fit, so that a side meant to reach a limit is not an even pixel short
    // by rounding; the drawn size is truncated, so it never passes the limit.
    if (fit < 1.0) choice.scale *= fit * (1.0 + 1e-12);
    return choice;
}

VideoSize exportPictureSize(const RenderParams& params, const RecordingMeta& meta, const ExportPresetChoice& choice)
{
    const CompositorSize base = Compositor::outputSize(params, meta);
    // Made even and at least 2 pixels, as the compositor draws it; sizes beyond the int range
    // (a hand-made "meta.json") are held at its end, far beyond every codec's limit.
    auto scaled = [scale = choice.scale](int length) {
        const double v = std::trunc(double(length) * scale);
        if (!(v >= 2)) return 2;
        if (v >= double(INT_MAX)) return INT_MAX - 1;
        const int n = static_cast<int>(v);
        return n - n % 2;
    };
    return {scaled(base.width), scaled(base.height)};
}

Status checkExportPictureSize(const RenderParams& params, const RecordingMeta& meta, const ExportPresetChoice& choice)
{
    const VideoCodec codec = exportEncoding(choice.preset).codec;
    const VideoSize size = exportPictureSize(params, meta, choice);
    if (videoSizeFits(codec, size.width, size.height)) return {};
    const VideoSizeLimits limits = videoSizeLimits(codec);
    return fail(failureError(kExportNameDomain, kErrExportTooLarge, std::string(kExportTooLargeText),
                             {std::int64_t(size.width), std::int64_t(size.height),
                              std::string(codec == VideoCodec::hevc ? "HEVC" : "H.264"), limits.maxPixels,
                              std::int64_t(limits.maxSide)}));
}

std::string exportFileName(const std::string& audioLanguage, const std::string& fileSuffix)
{
    std::string name = "final";
    if (audioLanguage != "original") name += "_" + audioLanguage;
    return name + fileSuffix + ".mp4";
}

Status checkExportFileNameParts(const std::string& audioLanguage, const std::string& fileSuffix)
{
    if (!DubbingEngine::isSafeFileNamePart(audioLanguage))
        return fail(kExportNameDomain, kErrUnsafeFileName,
                    "导出语言代码“" + audioLanguage + "”不能用作文件名(只能使用字母、数字、- 和 _)");
    if (!fileSuffix.empty() && !DubbingEngine::isSafeFileNamePart(fileSuffix))
        return fail(kExportNameDomain, kErrUnsafeFileName,
                    "导出文件后缀“" + fileSuffix + "”不能用作文件名(只能使用字母、数字、- 和 _)");
    return {};
}

std::string voiceFallbackWarning(const L10n& l10n, const std::vector<std::string>& languages)
{
    std::string names;
    for (const std::string& language : languages) {
        if (!names.empty()) names += ", ";
        names += language == "narration" ? l10n.t(L10nKey::narration) : DubLanguage::displayName(language);
    }
    return l10n.trFormat(kVoiceFallbackText, {names});
}

Status finishExport(ExportStatus status, const std::optional<Error>& exporterError)
{
    switch (status) {
    case ExportStatus::cancelled: return fail(exportError(kErrExportCancelled, "导出已取消"));
    case ExportStatus::completed: return {};
    default: break;
    }
    if (exporterError) return fail(*exporterError);
    return fail(exportError(kErrExportFailed, "导出失败(status " + std::to_string(static_cast<int>(status)) + ")"));
}

void pollExportProgress(std::stop_token stop, const ExportProgressHandler& onProgress, const ExportSession& exporter)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        if (onProgress) onProgress(exporter.progress());
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, kPollInterval, [] { return false; });
    }
}

Result<fs::path> render(const fs::path& projectDir, const RenderParams& params, const std::vector<ZoomSegment>& segments,
                        const std::vector<ClipSlice>& slices, const std::string& audioLanguage,
                        const std::string& fileSuffix, const ExportProgressHandler& onProgress, std::stop_token stop)
{
    auto outcome = renderExport(projectDir, params, segments, slices, audioLanguage, fileSuffix, onProgress, stop);
    if (!outcome) return fail(outcome.error());
    return outcome->file;
}

Result<ExportOutcome> renderExport(const fs::path& projectDir, const RenderParams& params,
                                   const std::vector<ZoomSegment>& segments, const std::vector<ClipSlice>& slices,
                                   const std::string& audioLanguage, const std::string& fileSuffix,
                                   const ExportProgressHandler& onProgress, std::stop_token stop)
{
    // Outside text becomes part of the output's name: refuse what could leave the folder
    // before anything is read or written.
    if (Status names = checkExportFileNameParts(audioLanguage, fileSuffix); !names) return fail(names.error());

    auto meta = readMetaFile(projectDir);
    if (!meta) return fail(meta.error());

    AudioSettings audio = loadAudioSettings(projectDir);
    std::optional<TimelineV3Document> document;
    if (auto loaded = TimelineV3Store::load(projectDir)) document = std::move(*loaded);
    if (document) {
        if (const TimelineV3Track* track = firstTrack(*document, TimelineV3TrackKind::audio); track && track->isMuted) {
            audio.origVolume = 0;
            audio.musicVolume = 0;
        }
        if (const TimelineV3Track* track = firstTrack(*document, TimelineV3TrackKind::dubbing); track && track->isMuted)
            audio.dubVolume = 0;
    }

    auto bundle = PlaybackEngine::buildComposition(projectDir, slices, audioLanguage, audio);
    if (!bundle) return fail(bundle.error());
    if (!(bundle->duration > 0.1) || !bundle->composition)
        return fail(exportError(kErrEmptyRecording, L10n::shared().t(L10nKey::errEmptyRecording)));

    const ExportPresetChoice choice = exportRenderChoice(params, *meta);
    // Before anything is drawn at that size or the encoder is made.
    if (Status fits = checkExportPictureSize(params, *meta, choice); !fits) return fail(fits.error());
    const std::vector<MouseEvent> events = loadEventsOrEmpty(projectDir);
    const std::vector<SubCue> subtitles = exportSubtitles(projectDir, audioLanguage, meta->auxOffsetSeconds());

    std::vector<OverlayLayer> overlays = loadOverlays(projectDir);
    std::vector<TimelineV3Clip> motionClips;
    std::vector<TimelineV3Clip> effectClips;
    std::vector<TimelineV3Clip> screenClips;
    if (document) {
        if (const TimelineV3Track* track = firstTrack(*document, TimelineV3TrackKind::overlay); track && track->isHidden)
            overlays.clear();
        motionClips = clipsOf(firstTrack(*document, TimelineV3TrackKind::cameraMotion));
        for (const TimelineV3Track& track : document->tracks)
            if (track.kind == TimelineV3TrackKind::effects && !track.isHidden) {
                effectClips = track.clips;
                break;
            }
        screenClips = clipsOf(firstTrack(*document, TimelineV3TrackKind::screenVideo));
    }

    // Timed by what the builder placed, so that zoom, pointer, subtitles and stickers follow the
    // pictures even where the edit reaches outside the recording.
    auto timeMap = [placed = bundle->placedSlices](double t) { return sourceTime(placed, t); };
    // The compositor is set up on a thread of its own while the export opens its encoder, its
    // file and the decoders; the first frame waits for it. The future's end waits for the
    // set-up on every way out of this function.
    std::shared_future<std::shared_ptr<const Compositor>> compositor =
        std::async(std::launch::async,
                   [&, timeMap, motionClips = std::move(motionClips), effectClips = std::move(effectClips),
                    screenClips = std::move(screenClips)]() mutable {
                       return std::make_shared<const Compositor>(
                           params, *meta, segments, timeMap, events, bundle->sourceDuration, choice.scale, subtitles,
                           std::vector<SubCue>{}, overlays, std::move(motionClips), std::move(effectClips),
                           std::move(screenClips));
                   })
            .share();
    const CompositorSize renderSize = Compositor::renderedSize(params, *meta, choice.scale);

    if (!exporterAvailable(choice.preset))
        return fail(exportError(kErrNoExportSession, "无法创建导出会话(" + exportPresetName(choice.preset) + ")"));

    const fs::path output = projectDir / exportFileName(audioLanguage, fileSuffix);
    const Composition& composition = *bundle->composition;
    const auto audioTracks = composition.tracksWithMediaType(MediaType::audio);
    if (audioLanguage != "original")
        PlaybackEngine::debugLog(projectDir, "导出开始:lang=" + audioLanguage + " 音轨=" +
                                                 std::to_string(audioTracks.size()) + " → " +
                                                 output.filename().string());

    ExportSessionSettings settings;
    settings.outputPath = output;
    settings.container = MovieContainer::mp4;
    settings.videoComposition = exportVideoComposition(
        compositor, RenderSize{double(renderSize.width), double(renderSize.height)}, bundle->trackIDs,
        bundle->duration);
    settings.audioMix = bundle->audioMix ? bundle->audioMix : fullVolumeMix(composition);
    ExportSession exporter(composition, choice.preset, std::move(settings));
    // A stop asked before this point cancels the session before it starts writing.
    std::stop_callback cancelOnStop(stop, [&exporter] { exporter.cancel(); });

    Status finished;
    {
        std::jthread poller([&](std::stop_token stop) { pollExportProgress(stop, onProgress, exporter); });
        (void)exporter.run();
        poller.request_stop();
    }  // the poller has stopped: no report can follow the final one
    finished = finishExport(exporter.status(), exporter.error());
    if (!finished) return fail(finished.error());
    if (onProgress) onProgress(1.0);
    if (bundle->voiceFallback) return ExportOutcome(output, audioLanguage);
    return ExportOutcome(output);
}

}  // namespace zv
