// Opening a project folder into the state, the newest one at start-up, and closing it again.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <stop_token>

#include "app/app_state.h"
#include "base/file_io.h"
#include "l10n/l10n.h"
#include "media/media_asset.h"
#include "model/project_file_names.h"
#include "model/timeline/timeline_store.h"
#include "render/thumbnails.h"
#include "render/zoom_director.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr int kThumbnailCount = 10;
constexpr int kWaveformBins = 900;

// A project file that is there but cannot be read would be replaced by its fallback at the
// next save; a copy beside it ("<name>.unreadable") keeps what the user had.
void keepUnreadableCopy(const fs::path& folder, std::string_view name)
{
    const fs::path file = folder / name;
    if (!fileExists(file)) return;
    auto bytes = readFileBytes(file);
    if (!bytes) return;
    (void)writeFileAtomically(folder / (std::string(name) + ".unreadable"), *bytes);
}

std::string readText(const fs::path& file)
{
    auto bytes = readFileBytes(file);
    return bytes ? *bytes : std::string();
}

std::vector<QImage> toImages(std::vector<RgbaBuffer> pictures)
{
    std::vector<QImage> images;
    images.reserve(pictures.size());
    for (const RgbaBuffer& picture : pictures) {
        const QImage view(picture.data(), picture.width(), picture.height(), static_cast<qsizetype>(picture.stride()),
                          QImage::Format_RGBA8888_Premultiplied);
        images.push_back(view.copy());
    }
    return images;
}

}  // namespace

// What an open reads off the main thread, beside the recording's duration: the files whose
// lists can be long (a long take's pointer events, an edit of many slices, a timeline with
// many clips and key frames). The small files are read in place.
struct AppState::ProjectReads {
    std::optional<double> duration;
    Result<RecordingMeta> meta = fail(Error{});
    Result<std::vector<MouseEvent>> events = fail(Error{});
    Result<std::vector<ClipSlice>> edit = fail(Error{});
    bool hasTimeline = false;
    Result<TimelineV3Document> timeline = fail(Error{});

    static ProjectReads read(const fs::path& folder, std::stop_token stop)
    {
        ProjectReads reads;
        if (auto asset = MediaAsset::open(folder / ProjectFile::raw)) {
            const double seconds = (*asset)->duration().seconds();
            if (std::isfinite(seconds)) reads.duration = seconds;
        }
        if (!reads.duration || stop.stop_requested()) return reads;
        reads.meta = readMetaFile(folder);
        reads.events = readEventsFile(folder);
        reads.edit = readEditFile(folder);
        reads.hasTimeline = fileExists(folder / TimelineV3Store::kFileName);
        if (reads.hasTimeline && !stop.stop_requested()) reads.timeline = TimelineV3Store::load(folder);
        return reads;
    }
};

void AppState::openLatestProject() { openNewestProject(true); }

void AppState::openLastRecording() { openNewestProject(false); }

void AppState::openNewestProject(bool silent)
{
    std::error_code ec;
    fs::directory_iterator entries(projectsRoot_, ec);
    if (ec) return;
    std::vector<fs::path> candidates;
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) return;
        if (entries->path().filename().string().starts_with("rec_")) candidates.push_back(entries->path());
    }
    if (candidates.empty()) return;
    // "rec_yyyyMMdd_HHmmss" names sort by time: the last name is the newest take.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
    runOnMain([self = QPointer<AppState>(this), newest = candidates.front(), silent] {
        if (self) self->openProject(newest, silent);
    });
}

void AppState::openProject(std::optional<fs::path> folder, bool silent, std::function<void()> onOpened,
                           std::optional<StoppedTake> take)
{
    const auto end = [&onOpened] {
        if (onOpened) onOpened();
    };
    // Only the take just stopped leads the messages of its open; any other open ends its turn.
    takeNotice_ = take ? take->warning : std::nullopt;
    std::optional<RecordingMeta> takeFacts = take ? take->facts : std::nullopt;
    if (!folder) {
        phase = Phase::idle;
        end();
        return;
    }
    if (!fileExists(*folder / ProjectFile::raw)) {
        if (!silent) tellAfterTake(l10n_->t(L10nKey::errNoRecordingFile));
        phase = Phase::idle;
        end();
        return;
    }
    // The files are read off the main thread below; what is still waiting to be written (this
    // very folder may be the one just closed) reaches them first.
    flushAspectLayoutsSave();
    (void)flushProjectFiles();
    // Every open ends (and tells its caller): an earlier probe still under way is not cancelled.
    const uint64_t probe = nextDurationProbe_++;
    ++opensUnderWay_;
    openingProject = true;
    durationProbes_[probe] = Task::start(
        [folder = *folder](std::stop_token stop) { return std::make_shared<ProjectReads>(ProjectReads::read(folder, stop)); },
        [self = QPointer<AppState>(this), probe, folder = *folder, silent, onOpened = std::move(onOpened),
         takeFacts = std::move(takeFacts)](std::shared_ptr<ProjectReads> reads) {
            if (!self) return;
            self->durationProbes_.erase(probe);
            if (!reads->duration) {
                if (!silent) self->tellAfterTake(self->l10n_->t(L10nKey::errEmptyRecording));
                self->phase = Phase::idle;
            } else {
                const double duration = *reads->duration;
                self->loadProject(folder, duration, std::move(*reads), silent, takeFacts);
            }
            if (--self->opensUnderWay_ == 0) self->openingProject = false;
            if (onOpened) onOpened();
        });
}

void AppState::loadProject(const fs::path& folder, double duration, ProjectReads reads, bool silent,
                           const std::optional<RecordingMeta>& takeFacts)
{
    if (!(duration > 0.1)) {
        if (!silent) tellAfterTake(l10n_->t(L10nKey::errEmptyRecording));
        phase = Phase::idle;
        return;
    }
    auto& facts = reads.meta;
    // The take just stopped knows its own facts best: a "meta.json" it could not save (or saved
    // before the last of them were known) is written from them with the project's files.
    const bool factsFromTake = takeFacts && (!facts || *facts != *takeFacts);
    if (!facts && !factsFromTake) {
        // Said as it is: the recording itself is there.
        if (!silent) {
            const Error& error = facts.error();
            tellAfterTake(error.domain == kIoDomain && error.code == ENOENT
                              ? l10n_->t(L10nKey::errNoRecordingFacts)
                              : l10n_->format(L10nKey::errRecordingFactsUnreadable, {l10n_->describe(error)}));
        }
        phase = Phase::idle;
        return;
    }

    // The files are read below (this very folder may be the one just closed); and what could not
    // be written for the project open until now must not be retried later.
    flushAspectLayoutsSave();
    (void)flushProjectFiles();
    projectFiles_.discard();

    ++projectGeneration_;
    currentProject = folder;
    sourceDuration = duration;
    meta = factsFromTake ? *takeFacts : *facts;
    unsavedNotice_ = std::nullopt;
    if (factsFromTake) {
        if (!facts) keepUnreadableCopy(folder, ProjectFile::meta);
        saveProjectFile(ProjectFile::meta, encodeMetaFile(*meta));
    }

    audioLanguage = "original";
    dubStatus = "idle";
    dubStep = "";

    hasNarration = fileExists(folder / "dub_narration.m4a");
    narrationScript = readText(folder / "narration.txt");

    clicksPx.clear();
    allEvents.clear();
    if (auto& events = reads.events) {
        clicksPx = planningEvents(*events, *meta);
        allEvents = std::move(*events);
    }

    projectInfo = l10n_->format(L10nKey::projectInfo, {duration, static_cast<std::int64_t>(clicksPx.size())});

    auto& edit = reads.edit;
    if (!edit) keepUnreadableCopy(folder, ProjectFile::edit);
    slices = edit && !edit->empty() ? std::move(*edit) : defaultEdit(duration);

    editUndoManager.removeAllActions();
    refreshUndoState();

    // Planning below may save through the timeline document: the previous project's must not
    // be the one written into this folder.
    timelineV3 = std::nullopt;

    if (auto zooms = readZoomFile(folder)) {
        segments = *zooms;
    } else {
        keepUnreadableCopy(folder, ProjectFile::zoom);
        planAutoZooms(true);
    }

    auto stickers = readOverlaysFile(folder);
    if (!stickers) keepUnreadableCopy(folder, ProjectFile::overlays);
    overlays = stickers ? *stickers : std::vector<OverlayLayer>{};
    selectedOverlayID = std::nullopt;

    if (auto store = readAspectLayoutsFile(folder)) {
        aspectLayouts = store->layouts;
        editedAspects = std::set<std::string>(store->edited.begin(), store->edited.end());
        if (auto stored = store->layouts.find(params().canvasAspect); stored != store->layouts.end()) {
            applyingLayout = true;
            RenderParams copy = params();
            applyAspectLayout(stored->second, copy);
            params = std::move(copy);
            applyingLayout = false;
        }
    } else {
        keepUnreadableCopy(folder, ProjectFile::aspectLayouts);
        aspectLayouts = {};
        editedAspects = {};
    }

    loadingAudio = true;
    auto mix = readAudioFile(folder);
    if (!mix) keepUnreadableCopy(folder, ProjectFile::audio);
    audioSettings = mix ? *mix : AudioSettings{};
    loadingAudio = false;

    // The document read with the duration is completed here; one that was not there is made.
    // Either is written through the project's writer: a disk without room leaves the editor its
    // tracks, and the file goes out with a later save.
    if (reads.hasTimeline && !reads.timeline) keepUnreadableCopy(folder, TimelineV3Store::kFileName);
    selectedV3TrackID = std::nullopt;
    if (!reads.hasTimeline) {
        timelineV3 = TimelineV3Store::create(folder, meta->fps, slices(), segments(), overlays(), duration);
        saveTimelineV3();
    } else if (reads.timeline) {
        const bool completed = TimelineV3Store::completeLoaded(*reads.timeline, folder);
        timelineV3 = std::move(*reads.timeline);
        if (completed) saveTimelineV3();
    } else {
        timelineV3 = std::nullopt;
        if (!silent) tellAfterTake(l10n_->describe(reads.timeline.error()));
    }

    QImage cover;
    if (fileExists(folder / "cover.jpg")) cover.load(QString::fromStdString((folder / "cover.jpg").string()));
    coverImage = cover;

    lastOutput = fileExists(folder / "final.mp4") ? std::optional<fs::path>(folder / "final.mp4") : std::nullopt;

    selectedSegmentID = std::nullopt;
    selectedSliceID = std::nullopt;
    currentTime = 0;
    timelineScale = 1.0;
    isPlaying = false;
    phase = Phase::recorded;

    reloadPreview();

    dubUnits = {};
    loadDubUnits();
    loadAudioTracks();

    startBackgroundLoads();
}

void AppState::startBackgroundLoads()
{
    const fs::path folder = *currentProject();
    const double duration = sourceDuration;
    const uint64_t generation = projectGeneration_;
    const auto current = [generation](const QPointer<AppState>& self) {
        return self && self->projectGeneration_ == generation;
    };

    trackThumbnails = {};
    screenThumbnailTask_ = Task::start(
        [folder, duration](std::stop_token stop) {
            return toImages(PlaybackEngine::thumbnails(folder, kThumbnailCount, std::string(ProjectFile::raw), duration, stop));
        },
        [self = QPointer<AppState>(this), current](std::vector<QImage> images) {
            if (current(self)) self->trackThumbnails = std::move(images);
        });

    camThumbnails = {};
    if (fileExists(folder / ProjectFile::aux)) {
        cameraThumbnailTask_ = Task::start(
            [folder, duration](std::stop_token stop) {
                return toImages(
                    PlaybackEngine::thumbnails(folder, kThumbnailCount, std::string(ProjectFile::aux), duration, stop));
            },
            [self = QPointer<AppState>(this), current](std::vector<QImage> images) {
                if (current(self)) self->camThumbnails = std::move(images);
            });
    } else {
        cameraThumbnailTask_.cancel();
    }

    screenWaveSamples = {};
    screenWaveformTask_ = Task::start(
        [folder, waveform = waveform_](std::stop_token stop) {
            return waveform(folder / ProjectFile::raw, kWaveformBins, "screen", folder, stop).peaks;
        },
        [self = QPointer<AppState>(this), current](std::vector<float> samples) {
            if (current(self)) self->screenWaveSamples = std::move(samples);
        });
}

void AppState::planAutoZooms(bool save)
{
    if (!meta || !(sourceDuration > 0)) return;
    const ZoomDirector director{params(), static_cast<double>(meta->pixelWidth), static_cast<double>(meta->pixelHeight),
                                sourceDuration, meta->isManualZoom()};
    segments = director.autoSegments(clicksPx);
    selectedSegmentID = std::nullopt;
    if (save) {
        saveZoomSegments();
        scheduleRefresh();
    }
}

void AppState::closeProject()
{
    // A layout change still waiting for its debounce belongs to this project: write it now,
    // and let no pending work of the closed project run later.
    flushAspectLayoutsSave();
    flushUnsavedUnitEdits();
    layoutSaveTask.cancel(*scheduler_);
    // Every queued file of this project reaches the disk now; one that cannot is reported and
    // forgotten, so that nothing is written into the folder once it is closed.
    const Status written = projectFiles_.flush();
    projectFiles_.discard();
    refreshTask.cancel(*scheduler_);
    audioRebuildTask.cancel(*scheduler_);

    pause();
    removePlayerItem();
    ++projectGeneration_;

    segments = {};
    slices = {};
    selectedSegmentID = std::nullopt;
    selectedSliceID = std::nullopt;
    // The ids name this project's slices: carried over they would make the next project's
    // Delete act on nothing.
    multiSelectedSliceIDs = std::set<Uuid>{};
    trackThumbnails = {};
    camThumbnails = {};
    screenWaveSamples = {};

    lastOutput = std::nullopt;
    takeNotice_ = std::nullopt;
    unsavedNotice_ = std::nullopt;
    errorMessage = written ? std::nullopt : std::optional<std::string>(l10n_->describe(written.error()));
    renderProgress = 0;
    audioLanguage = "original";
    dubStatus = "idle";
    dubStep = "";
    // Jobs of the closed project still running end without touching the next one, so their
    // busy markers go now.
    reviewStatus = "idle";
    shorteningIDs = std::set<int>{};
    regeneratingUnitIDs = std::set<int>{};
    staleUnitIDs = std::set<int>{};
    dubUnits = std::vector<DubUnit>{};
    showDubReview = false;
    hasNarration = false;
    narrationScript = "";
    allEvents.clear();

    editUndoManager.removeAllActions();
    refreshUndoState();

    timelineV3 = std::nullopt;
    overlays = {};
    selectedOverlayID = std::nullopt;
    aspectLayouts = {};
    editedAspects = {};

    loadingAudio = true;
    audioSettings = AudioSettings{};
    loadingAudio = false;

    coverImage = QImage();
    phase = Phase::idle;
}

}  // namespace zv
