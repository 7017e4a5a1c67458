#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/number_text.h"
#include "base/settings_store.h"
#include "composition/playback_engine.h"
#include "dubbing/engine/audio_export.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/engine/dub_error.h"
#include "l10n/l10n.h"
#include "media/media_asset.h"
#include "media/media_error.h"
#include "model/recording_files.h"
#include "render/aux_flatten.h"
#include "render/media_helpers.h"

namespace zv::PlaybackEngine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeepBackgroundKey = "zorvella.keepBackgroundAudio";
constexpr int32_t kScreenTrackID = 1;
constexpr int32_t kSystemAudioTrackID = 3;
constexpr int kShrinkingRetries = 6;
constexpr double kShrinkFactor = 0.9;

Error compositionError(int code, std::string description)
{
    return Error{kCompositionDomain, code, std::move(description)};
}

std::string fileName(const fs::path& path) { return path.filename().string(); }

// Seconds as the debug log prints them ("12.0", "nan").
std::string sec(const MediaTime& t) { return logNumber(t.seconds()); }

struct Source {
    std::optional<AssetTrack> track;
    TimeRange range = TimeRange::invalid();  // the track's own time range; invalid when unknown
};

// The values one build hands from stage to stage; nothing outlives the call.
class Build {
public:
    Build(const fs::path& projectDir, const std::vector<ClipSlice>& slices, const std::string& audioLanguage,
          const AudioSettings& audio)
        : dir_(projectDir), slices_(slices), language_(audioLanguage), audio_(audio), dubMode_(audioLanguage != "original")
    {
    }

    Result<CompositionBundle> run();

private:
    void log(const std::string& message) const { debugLog(dir_, message); }

    Status openScreenRecording();
    void openCameraFile();
    void chooseVoiceSource();
    void readRecordedOffset();
    Status makeTracks();
    void placeSlices();
    bool placeScreen(const MediaTime& start, const MediaTime& end);
    bool placePiece(CompositionTrack* track, const Source& source, const MediaTime& offset, const MediaTime& start,
                    const MediaTime& end);
    bool placeVoice(const MediaTime& start, const MediaTime& end);
    bool directVoiceInsert(const MediaTime& start, const MediaTime& end);
    void insertCameraFileSlot(const MediaTime& start, const MediaTime& end);
    void removeEmptyTracks();
    void layMusic();
    std::optional<AudioMix> makeAudioMix() const;
    std::vector<int32_t> videoTrackIDs() const;

    CompositionTrack* trackByID(std::optional<int32_t> id) const { return id ? composition_->track(*id) : nullptr; }

    // The caller's arguments, which outlive the build.
    const fs::path& dir_;
    const std::vector<ClipSlice>& slices_;
    const std::string& language_;
    const AudioSettings& audio_;
    const bool dubMode_;

    AssetPtr raw_;
    MediaTime rawDuration_ = MediaTime::zero();
    AssetTrack screenSource_;
    Source systemAudio_;

    bool voiceFallback_ = false;  // dub mode without a usable dub: the microphone is the voice
    bool hasCameraFile_ = false;  // "aux.mov" exists, whether or not it could be read
    AssetPtr aux_;
    MediaTime auxDuration_ = MediaTime::zero();
    Source camera_;
    Source microphone_;

    Source voice_;     // the microphone, or the dubbed track in its place
    AssetPtr dubAsset_;
    MediaTime offset_ = MediaTime::zero();

    std::shared_ptr<Composition> composition_;
    std::optional<int32_t> screenID_, systemAudioID_, cameraID_, voiceID_, musicID_;
    MediaTime cursor_ = MediaTime::zero();
    std::vector<ClipSlice> placed_;  // the slices on the screen track, in order
    bool cameraUsed_ = false;
};

Status Build::openScreenRecording()
{
    auto raw = MediaAsset::open(dir_ / "raw.mov");
    if (!raw) return fail(raw.error());
    raw_ = *raw;
    rawDuration_ = raw_->duration().isValid() ? raw_->duration() : MediaTime::zero();
    auto screen = raw_->firstTrack(MediaType::video);
    if (!screen) return fail(compositionError(kErrRawNoVideo, L10n::shared().t(L10nKey::errRawNoVideo)));
    screenSource_ = *screen;
    if (auto sys = raw_->firstTrack(MediaType::audio)) systemAudio_ = Source{sys, sys->timeRange()};
    return {};
}

// A camera file that cannot be read only leaves its items absent: no camera, no microphone,
// nothing for the whole-file insert.
void Build::openCameraFile()
{
    const fs::path auxPath = dir_ / "aux.mov";
    if (!fileExists(auxPath)) return;
    hasCameraFile_ = true;
    auto aux = MediaAsset::open(flattenedAux(auxPath, dir_));
    if (!aux) return;
    aux_ = *aux;
    if (aux_->duration().isValid()) auxDuration_ = aux_->duration();
    if (auto cam = aux_->firstTrack(MediaType::video)) camera_ = Source{cam, cam->timeRange()};
    if (auto mic = aux_->firstTrack(MediaType::audio)) microphone_ = Source{mic, mic->timeRange()};
}

void Build::chooseVoiceSource()
{
    voice_ = microphone_;
    if (!dubMode_) return;

    fs::path dubFile = DubbingEngine::dubAudioURL(dir_, language_);
    // The timeline draws the same choice: only the cloud dub's MP3 differs from the chosen
    // file, and it plays converted beside itself.
    if (const auto played = DubbingEngine::playedDubAudio(dir_, language_); played && *played != dubFile) {
        if (auto converted = DubbingEngine::ensureM4A(*played)) {
            dubFile = *converted;
            log("mp3 缓存已转码 → " + fileName(dubFile));
        } else {
            log("mp3 → m4a 转码失败");
        }
    }
    if (!fileExists(dubFile)) {
        log("配音文件不存在:" + fileName(dubFile));
        voiceFallback_ = true;
        return;
    }
    auto dub = MediaAsset::open(dubFile);
    std::optional<AssetTrack> track = dub ? (*dub)->firstTrack(MediaType::audio) : std::nullopt;
    if (!track) {
        log("配音轨加载失败:" + fileName(dubFile) + " 读不出音频轨");
        voiceFallback_ = true;
        return;
    }
    dubAsset_ = *dub;
    voice_ = Source{track, track->timeRange()};
    log("配音轨已加载 " + fileName(dubFile) + " range=[" + sec(voice_.range.start) + ", " + sec(voice_.range.end()) + "]");
}

void Build::readRecordedOffset()
{
    auto meta = readMetaFile(dir_);
    if (!meta || !meta->auxOffset) return;
    const MediaTime offset = MediaTime::fromSeconds(*meta->auxOffset);
    if (offset.isValid()) offset_ = offset;
}

Status Build::makeTracks()
{
    composition_ = std::make_shared<Composition>();
    CompositionTrack* screen = composition_->addMutableTrack(MediaType::video, kScreenTrackID);
    if (!screen) return fail(compositionError(kErrNoScreenTrack, "无法创建视频合成轨"));
    screenID_ = screen->trackID();
    auto add = [&](bool when, MediaType type, int32_t preferred) -> std::optional<int32_t> {
        if (!when) return std::nullopt;
        CompositionTrack* t = composition_->addMutableTrack(type, preferred);
        return t ? std::optional<int32_t>(t->trackID()) : std::nullopt;
    };
    systemAudioID_ = add(systemAudio_.track.has_value(), MediaType::audio, kSystemAudioTrackID);
    cameraID_ = add(camera_.track.has_value(), MediaType::video, 0);
    voiceID_ = add(voice_.track.has_value(), MediaType::audio, 0);
    return {};
}

// Inserts [start, start + d) of `source` at `at`; after a refusal tries again up to six
// times, each time with 0.9 of the previous length. Returns the length placed, or the first
// refusal when every attempt failed.
Result<MediaTime> insertShrinking(CompositionTrack& track, const AssetTrack& source, const MediaTime& start,
                                  MediaTime d, const MediaTime& at)
{
    auto first = track.insertTimeRange(TimeRange{start, d}, source, at);
    if (first) return d;
    for (int i = 0; i < kShrinkingRetries; ++i) {
        d = d * kShrinkFactor;
        if (d.value <= 0) break;
        if (track.insertTimeRange(TimeRange{start, d}, source, at)) return d;
    }
    return fail(first.error());
}

bool Build::placeScreen(const MediaTime& start, const MediaTime& end)
{
    CompositionTrack* screen = trackByID(screenID_);
    const MediaTime length = end - start;
    auto first = screen->insertTimeRange(TimeRange{start, length}, screenSource_, cursor_);
    if (first) return true;
    log("⚠️ 屏幕轨插入失败 [" + sec(start) + "→" + sec(end) + "] code=" + std::to_string(first.error().code) + ",渐进重试");
    MediaTime d = length;
    for (int i = 0; i < kShrinkingRetries; ++i) {
        d = d * kShrinkFactor;
        if (d.value <= 0) break;
        if (screen->insertTimeRange(TimeRange{start, d}, screenSource_, cursor_)) {
            // The slice keeps its whole slot on every other track and in the edited time map,
            // so a shortened piece is stretched over the slot: a bare remainder would leave
            // frames without any screen picture.
            (void)screen->scaleTimeRange(TimeRange{cursor_, d}, length);
            return true;
        }
    }
    log("⚠️ 切片 [" + sec(start) + "→" + sec(end) + "] 六次重试仍失败,已跳过该切片");
    return false;
}

// The slice [start, end) of the screen, expressed in `source`'s own time (offset: the
// source's time t belongs to the screen's t + offset), trimmed to the source's range and to
// its start, placed beside the screen moment it belongs to.
bool Build::placePiece(CompositionTrack* track, const Source& source, const MediaTime& offset, const MediaTime& start,
                       const MediaTime& end)
{
    if (!track || !source.track) return false;
    TimeRange piece = TimeRange::fromStartEnd(start - offset, end - offset);
    if (!source.range.isEmpty()) {
        const TimeRange inside = piece.intersection(source.range);
        if (inside.isValid() && inside.duration.value > 0) piece = inside;
    }
    if (piece.start.value < 0) piece = TimeRange::fromStartEnd(MediaTime::zero(), max(piece.end(), MediaTime::zero()));
    if (!piece.isValid() || piece.duration.value <= 0) return false;
    const MediaTime at = cursor_ + (piece.start + offset - start);
    return insertShrinking(*track, *source.track, piece.start, piece.duration, at).has_value();
}

bool Build::placeVoice(const MediaTime& start, const MediaTime& end)
{
    if (!voice_.track) {
        if (dubMode_) log("配音轨插入跳过:micTrack 为 nil");
        return false;
    }
    const bool placed = placePiece(trackByID(voiceID_), voice_, offset_, start, end);
    if (!dubMode_) return placed;
    log(std::string("配音轨插入(常规路径):") + (placed ? "成功" : "失败"));
    if (placed) return true;
    // A slot with no dubbed audio under it (before the dub starts or after it ends) stays
    // silent: the repair would play the narration's opening lines a second time there.
    if (!voice_.range.isEmpty()) {
        const TimeRange under = TimeRange::fromStartEnd(start - offset_, end - offset_).intersection(voice_.range);
        if (!under.isValid() || under.duration.value <= 0) return false;
    }
    return directVoiceInsert(start, end);
}

// Dub mode's repair of a slice whose voice piece could not be placed: the voice source from
// its start, at the slice's position. It is cut to the slice's own length: a longer piece
// would push the voice of the later slices out of place and replay the same lines.
bool Build::directVoiceInsert(const MediaTime& start, const MediaTime& end)
{
    CompositionTrack* voiceTrack = trackByID(voiceID_);
    if (!voiceTrack) {
        log("配音轨兜底直插:目标轨为 nil");
        return false;
    }
    const MediaTime slot = end - start;
    const MediaTime d = voice_.range.isValid() ? min(voice_.range.duration, slot) : slot;
    auto inserted = voiceTrack->insertTimeRange(TimeRange{MediaTime::zero(), d}, *voice_.track, cursor_);
    if (!inserted) {
        log("配音轨兜底直插:失败 " + fullDescription(inserted.error()));
        return false;
    }
    log("配音轨兜底直插:成功 [0, " + sec(d) + "]");
    return true;
}

// The slice's range of the whole camera file, for a slot where neither the camera nor the
// voice piece could be placed. The file is inserted as a whole into a scratch composition and
// its media then moved onto the camera track and, when the voice plays the microphone, the
// voice track: a whole-file insert into the build's own composition would also move the
// screen and system audio already placed in this slot, and could put the camera picture on
// the screen track.
void Build::insertCameraFileSlot(const MediaTime& start, const MediaTime& end)
{
    if (!hasCameraFile_ || !(camera_.track || voice_.track)) return;
    const TimeRange piece = TimeRange::fromStartEnd(start - offset_, end - offset_)
                                .intersection(TimeRange{MediaTime::zero(), auxDuration_});
    if (!piece.isValid() || piece.duration.value <= 0) return;
    const MediaTime at = cursor_ + (piece.start + offset_ - start);

    Composition scratch;
    if (!scratch.insertTimeRange(piece, aux_, at)) return;
    const bool voiceIsMicrophone = voice_.track && microphone_.track && *voice_.track == *microphone_.track;
    for (const CompositionTrack* from : scratch.tracks()) {
        CompositionTrack* to = nullptr;
        if (from->mediaType() == MediaType::video) to = trackByID(cameraID_);
        else if (voiceIsMicrophone) to = trackByID(voiceID_);
        if (!to) continue;
        for (const CompositionSegment& s : from->segments())
            if (!s.isEmpty()) (void)to->insertTimeRange(s.sourceRange, *s.source, s.targetRange.start);
    }
    if (camera_.track) cameraUsed_ = true;
}

void Build::placeSlices()
{
    for (const ClipSlice& slice : playableSlices(slices_, rawDuration_.seconds())) {
        const MediaTime start = MediaTime::fromSeconds(slice.srcStart);
        const MediaTime end = MediaTime::fromSeconds(slice.srcEnd);
        if (!start.isValid() || !end.isValid() || !(start < end)) continue;

        if (!placeScreen(start, end)) continue;
        placed_.push_back(ClipSlice{slice.id, start.seconds(), end.seconds()});
        placePiece(trackByID(systemAudioID_), systemAudio_, MediaTime::zero(), start, end);
        const bool cameraPlaced = placePiece(trackByID(cameraID_), camera_, offset_, start, end);
        if (cameraPlaced) cameraUsed_ = true;
        const bool voicePlaced = placeVoice(start, end);
        if (!cameraPlaced && !voicePlaced) insertCameraFileSlot(start, end);
        cursor_ += end - start;
    }
}

void Build::removeEmptyTracks()
{
    for (CompositionTrack* t : composition_->tracks())
        if (t->segments().empty()) composition_->removeTrack(t);
}

// The background music, laid in once from the file's start at `musicStart` and cut where
// the composed timeline ends; every problem just leaves the music out.
void Build::layMusic()
{
    if (audio_.musicPath.empty() || !fileExists(audio_.musicPath)) return;
    auto music = MediaAsset::open(audio_.musicPath);
    if (!music) return;
    auto source = (*music)->firstTrack(MediaType::audio);
    if (!source) return;
    CompositionTrack* track = composition_->addMutableTrack(MediaType::audio, 0);
    if (!track) return;

    const MediaTime musicLength = (*music)->duration().isValid() ? (*music)->duration() : MediaTime::zero();
    const double startSeconds = std::isnan(audio_.musicStart) ? 0.0 : std::max(audio_.musicStart, 0.0);
    const MediaTime placement = MediaTime::fromSeconds(startSeconds);
    const MediaTime room = placement.isValid() ? cursor_ - placement : MediaTime::zero();
    const MediaTime length = musicLength < room ? musicLength : room;
    if (length.value <= 0 || !track->insertTimeRange(TimeRange{MediaTime::zero(), length}, *source, placement) ||
        track->segments().empty()) {
        composition_->removeTrack(track);
        return;
    }
    musicID_ = track->trackID();
}

std::optional<AudioMix> Build::makeAudioMix() const
{
    const std::vector<CompositionTrack*> audioTracks = composition_->tracksWithMediaType(MediaType::audio);
    if (audioTracks.empty()) return std::nullopt;
    const bool keepBackground = SettingsStore::shared().boolValue(kKeepBackgroundKey).value_or(false);
    const std::optional<int32_t> dubID = dubMode_ ? nonEmptyTrackID(trackByID(voiceID_)) : std::nullopt;
    const CompositionTrack* background = trackByID(systemAudioID_);

    AudioMix mix;
    for (const CompositionTrack* t : audioTracks) {
        AudioMixInputParameters params(t->trackID());
        if (musicID_ && t->trackID() == *musicID_) {
            // The music's own span: the empty lead-in before `musicStart` is not music, and a
            // fade-in laid over it would be spent before the first note.
            const auto& segments = t->segments();
            auto first = std::find_if(segments.begin(), segments.end(), [](const auto& s) { return !s.isEmpty(); });
            auto last = std::find_if(segments.rbegin(), segments.rend(), [](const auto& s) { return !s.isEmpty(); });
            applyVolumeEnvelope(params, first->targetRange.start, last->targetRange.end(),
                                static_cast<float>(audio_.musicVolume), audio_.musicFadeIn, audio_.musicFadeOut);
        } else {
            double volume = 0;
            if (!dubMode_) volume = audio_.origVolume;
            else if (dubID && t->trackID() == *dubID) volume = audio_.dubVolume;
            else if (keepBackground && background && t == background) volume = audio_.origVolume;
            applyVolumeEnvelope(params, MediaTime::zero(), cursor_, static_cast<float>(volume), audio_.fadeIn,
                                audio_.fadeOut);
        }
        mix.inputParameters.push_back(std::move(params));
    }
    if (dubMode_)
        log(std::string("配音档音频隔离:仅配音轨发声(keepBackground=") + (keepBackground ? "true" : "false") +
            ",音轨数=" + std::to_string(audioTracks.size()) + ")");
    return mix;
}

std::vector<int32_t> Build::videoTrackIDs() const
{
    std::vector<int32_t> ids{*screenID_};
    if (!cameraUsed_) return ids;
    for (const CompositionTrack* t : composition_->tracksWithMediaType(MediaType::video)) {
        if (t->trackID() != *screenID_ && !t->segments().empty()) {
            ids.push_back(t->trackID());
            break;
        }
    }
    return ids;
}

Result<CompositionBundle> Build::run()
{
    if (auto ok = openScreenRecording(); !ok) return fail(ok.error());
    openCameraFile();
    chooseVoiceSource();
    readRecordedOffset();
    if (auto ok = makeTracks(); !ok) return fail(ok.error());

    placeSlices();
    if (trackByID(screenID_)->segments().empty()) {
        log("⚠️ 合成失败:所有切片的屏幕轨插入均失败");
        return fail(compositionError(kErrNoSliceOnScreen, "剪辑后没有可用的视频内容(请撤销剪辑或重新打开项目)"));
    }
    removeEmptyTracks();
    if (dubMode_)
        log("合成完成:音轨=" + std::to_string(composition_->tracksWithMediaType(MediaType::audio).size()) +
            " 视频轨=" + std::to_string(composition_->tracksWithMediaType(MediaType::video).size()));
    layMusic();

    CompositionBundle bundle;
    bundle.audioMix = makeAudioMix();
    bundle.trackIDs = videoTrackIDs();
    bundle.duration = cursor_.seconds();
    bundle.sourceDuration = rawDuration_.seconds();
    bundle.placedSlices = std::move(placed_);
    bundle.composition = composition_;
    bundle.voiceFallback = voiceFallback_;
    return bundle;
}

}  // namespace

Result<CompositionBundle> buildComposition(const std::filesystem::path& projectDir, const std::vector<ClipSlice>& slices,
                                           const std::string& audioLanguage, const AudioSettings& audio)
{
    return Build(projectDir, slices, audioLanguage, audio).run();
}

}  // namespace zv::PlaybackEngine
