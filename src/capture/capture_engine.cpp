#include "capture/capture_engine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <system_error>
#include <type_traits>
#include <utility>
#include <sys/statvfs.h>

#include "base/dispatch.h"
#include "base/file_io.h"
#include "capture/device_catalog.h"
#include "l10n/l10n.h"
#include "media/movie_top_boxes.h"
#include "model/project_file_names.h"

namespace zv {
namespace {

// How long a screen picture may wait for room in the writer's queue before it is given up.
constexpr double kPictureHoldSeconds = 0.5;
// How far the system sound may fall behind the pictures before "raw.mov" takes the stretch as
// silence: with no sound server, or an output that sends nothing, the movie's fragments are then
// still written as they fill. Far beyond the sound server's own delay even on a busy machine.
constexpr double kSystemSoundLateSeconds = 2.0;
// Both movies are cut into fragments of this length; each reaches the disk whole.
constexpr double kFragmentSeconds = 5.0;
constexpr int64_t kScreenBitRate = 40'000'000;
constexpr int64_t kSystemSoundBitRate = 192'000;
constexpr int64_t kCameraBitRate = 10'000'000;
constexpr int64_t kMicBitRate = 160'000;

// What a take is expected to write before it has written anything: H.264 of screen content runs
// well under a tenth of a bit per pixel (a still desktop far under); never more than the
// encoder's own cap. A camera not yet opened is taken as 1280x720 at 30 pictures a second.
constexpr double kExpectedBitsPerPixel = 0.1;
constexpr int kAssumedCameraWidth = 1280, kAssumedCameraHeight = 720, kAssumedCameraFps = 30;
// A take starts only with room for this many fragments of both movies at the expected rate.
constexpr int kStartFragments = 2;
// Room kept beside the next fragment: the movies' closing index, "events.json" and "meta.json"
// (each written beside its old copy before it replaces it).
constexpr uint64_t kFilesReserveBytes = 1 << 20;
// A coming fragment may run above the take's rate so far (a busier screen).
constexpr double kFragmentHeadroom = 1.5;
// How often the watch thread looks at the take.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);

double expectedVideoBytesPerSecond(int width, int height, int fps, int64_t capBitRate)
{
    const double bits = static_cast<double>(width) * height * std::max(1, fps) * kExpectedBitsPerPixel;
    return std::min(bits, static_cast<double>(capBitRate)) / 8.0;
}

double expectedAuxBytesPerSecond(bool camera, bool mic)
{
    return (camera ? expectedVideoBytesPerSecond(kAssumedCameraWidth, kAssumedCameraHeight, kAssumedCameraFps,
                                                 kCameraBitRate)
                   : 0.0) +
           (mic ? kMicBitRate / 8.0 : 0.0);
}

uint64_t fileBytes(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// Why a project file could not be saved, as the user is told: the system's reason in the
// interface language (the folder's path and the developer wording stay in the log).
std::string saveFailureReason(const L10n& l10n, const Error& e)
{
    return e.domain == kIoDomain && e.code > 0 ? l10n.describe(systemReason(e.code)) : l10n.describe(e);
}

}  // namespace

std::optional<uint64_t> diskFreeBytes(const std::filesystem::path& path)
{
    // The folder of a take may not exist yet: its nearest existing parent is on the same disk.
    std::filesystem::path at = path;
    std::error_code ec;
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        if (at == at.parent_path()) break;
        at = at.parent_path();
    }
    if (at.empty()) at = ".";
    struct statvfs st{};
    if (::statvfs(at.c_str(), &st) != 0) return std::nullopt;
    return freeBytesOf(st);
}

std::optional<uint64_t> freeBytesOf(const struct ::statvfs& reading)
{
    // A file system without a size (some FUSE ones report every count as 0) tells nothing of
    // its room: taken as full, it would refuse or stop every take on it.
    if (reading.f_blocks == 0) return std::nullopt;
    const uint64_t unit = reading.f_frsize != 0 ? reading.f_frsize : reading.f_bsize;
    return static_cast<uint64_t>(reading.f_bavail) * unit;
}

Error threadNotStartedError(const std::system_error& e)
{
    std::fprintf(stderr, "zorvella: cannot start a thread of the take: %s\n", e.what());
    return failureError(kCaptureDomain, static_cast<int>(CaptureErrorCode::threadNotStarted),
                        "The recording could not start: the system refused to start a thread (%@).",
                        {std::string(std::strerror(e.code().value()))});
}

namespace {

// Runs a step of the start that makes threads (std::thread throws std::system_error when the
// system will not make one: too many, no memory for its stack). Such a step fails as a refused
// thread instead of ending the program; what else it meets is its own failure.
template <class Step>
Status makingThreads(Step&& step)
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
            step();
            return {};
        } else {
            return step();
        }
    } catch (const std::system_error& e) {
        return fail(threadNotStartedError(e));
    }
}

}  // namespace

std::string diskSizeText(uint64_t bytes)
{
    // The decimal point is "." in every language, as in every number the interface fills in.
    const bool giga = bytes >= 1'000'000'000;
    const double value = static_cast<double>(bytes) / (giga ? 1e9 : 1e6);
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, end.ptr) + (giga ? " GB" : " MB");
}

struct CaptureEngine::Life {
    std::mutex mutex;
    CaptureEngine* engine = nullptr;
};

LiveWriterFactory liveMovieWriterFactory()
{
    return [](const std::filesystem::path& target,
              const LiveMovieSettings& settings) -> Result<std::unique_ptr<LiveMediaWriter>> {
        auto writer = LiveMovieWriter::create(target, settings);
        if (!writer) return fail(writer.error());
        return std::unique_ptr<LiveMediaWriter>(std::move(*writer));
    };
}

bool folderHoldsTake(const std::filesystem::path& projectDir)
{
    std::error_code ec;
    return std::filesystem::exists(projectDir / ProjectFile::meta, ec) ||
           std::filesystem::exists(projectDir / ProjectFile::events, ec) ||
           movieHoldsMediaData(projectDir / ProjectFile::raw);
}

CaptureEngine::CaptureEngine(CapturePlatform platform, LiveWriterFactory writerFactory)
    : platform_(std::move(platform)), writerFactory_(std::move(writerFactory)), life_(std::make_shared<Life>())
{
    life_->engine = this;
    mouse_ = std::make_unique<MouseTracker>(platform_.makePointerMonitor ? platform_.makePointerMonitor() : nullptr);
}

CaptureEngine::~CaptureEngine()
{
    {
        std::lock_guard lock(life_->mutex);
        life_->engine = nullptr;
    }
    tearDown();
}

bool CaptureEngine::sessionStarted() const
{
    std::lock_guard lock(lock_);
    return sessionStarted_;
}

double CaptureEngine::startSeconds() const
{
    std::lock_guard lock(lock_);
    return startSeconds_;
}

bool CaptureEngine::auxStarted() const
{
    std::lock_guard lock(lock_);
    return auxStarted_;
}

double CaptureEngine::auxStartSeconds() const
{
    std::lock_guard lock(lock_);
    return auxStartSeconds_;
}

void CaptureEngine::setupAux(const std::filesystem::path& projectDir)
{
    if (!recordCamera && !recordMic) return;
    const L10n& l10n = L10n::shared();
    auto warn = [&](L10nKey key) { setupWarnings_.push_back(l10n.t(key)); };

    // Both devices are looked up, even when only one is wanted.
    std::optional<CaptureDevice> cameraDevice;
    std::optional<CaptureDevice> micDevice;
    if (platform_.devices) {
        cameraDevice = DeviceCatalog::device(preferredCameraID, CaptureMediaType::video, *platform_.devices);
        micDevice = DeviceCatalog::device(preferredMicID, CaptureMediaType::audio, *platform_.devices);
    }

    // Linux asks no permission: opening the device is where it refuses us. Any other failure
    // to open is the device failing to initialise, told after both answers.
    auto refused = [](const Status& opened, const char* what) {
        if (!opened)
            std::fprintf(stderr, "zorvella: the %s cannot be opened: %s\n", what, opened.error().description.c_str());
        return !opened && opened.error().domain == kCaptureDeviceDomain &&
               opened.error().code == static_cast<int>(CaptureDeviceError::accessDenied);
    };
    std::unique_ptr<CameraSource> camera;
    if (recordCamera) {
        if (!cameraDevice || !platform_.makeCamera) {
            warn(L10nKey::warnNoCameraDevice);
            recordCamera = false;
        } else {
            camera = platform_.makeCamera(*cameraDevice);
            const Status opened = camera ? camera->open() : Status(fail(kCaptureDeviceDomain, 2, "no camera source"));
            if (refused(opened, "camera")) {
                warn(L10nKey::warnCameraDenied);
                recordCamera = false;
            }
            if (!opened) camera.reset();
        }
    }
    std::unique_ptr<MicrophoneSource> microphone;
    if (recordMic) {
        if (!micDevice || !platform_.makeMicrophone) {
            warn(L10nKey::warnNoMicDevice);
            recordMic = false;
        } else {
            microphone = platform_.makeMicrophone(*micDevice, 48000, 2);
            const Status opened =
                microphone ? microphone->open() : Status(fail(kCaptureDeviceDomain, 2, "no microphone source"));
            if (refused(opened, "microphone")) {
                warn(L10nKey::warnMicDenied);
                recordMic = false;
            }
            if (!opened) microphone.reset();
        }
    }
    if (!recordCamera && !recordMic) return;

    auto session = std::make_unique<DeviceCaptureSession>();
    int cameraWidth = 0;
    int cameraHeight = 0;
    double cameraFps = 0;
    if (recordCamera) {
        if (camera) {
            cameraWidth = camera->width();
            cameraHeight = camera->height();
            cameraFps = camera->framesPerSecond();
            auto output = std::make_shared<CaptureOutput>(CaptureOutput{CaptureMediaType::video});
            const bool taken = camera->setOutput([this, o = output.get()](CameraFrame frame) {
                if (onCameraPicture) onCameraPicture(frame.image);
                handleAuxSample(o, AuxSample{frame.presentationSeconds, std::move(frame.image), {}});
            });
            // A source that will not deliver to us records nothing, without a warning.
            if (taken) camOutput_ = output;
            session->camera = std::move(camera);
        } else {
            warn(L10nKey::warnCamInit);
            recordCamera = false;
        }
    }
    if (recordMic) {
        if (microphone) {
            auto output = std::make_shared<CaptureOutput>(CaptureOutput{CaptureMediaType::audio});
            const bool taken = microphone->setOutput([this, o = output.get()](AudioSample sound) {
                handleAuxSample(o, AuxSample{sound.presentationSeconds, std::nullopt, std::move(sound.interleaved)});
            });
            if (taken) micOutput_ = output;
            session->microphone = std::move(microphone);
        } else {
            warn(L10nKey::warnMicInit);
            recordMic = false;
        }
    }
    if (!camOutput_ && !micOutput_) return;

    // "aux.mov" is cut into fragments like "raw.mov": a crash or a full disk mid-take keeps the
    // narration recorded so far.
    const auto auxPath = projectDir / ProjectFile::aux;
    std::error_code ec;
    std::filesystem::remove(auxPath, ec);
    LiveMovieSettings settings;
    settings.video = camOutput_ && cameraWidth > 0 && cameraHeight > 0;
    settings.width = cameraWidth;
    settings.height = cameraHeight;
    settings.fps = std::max(1, static_cast<int>(std::lround(cameraFps > 0 ? cameraFps : 30)));
    settings.videoBitRate = kCameraBitRate;
    settings.audio = micOutput_ != nullptr;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.audioBitRate = kMicBitRate;
    settings.fragmented = true;
    settings.fragmentSeconds = kFragmentSeconds;
    auto writer = writerFactory_(auxPath, settings);
    if (!writer) {
        std::fprintf(stderr, "zorvella: cannot create %s: %s\n", auxPath.c_str(), writer.error().description.c_str());
        warn(L10nKey::warnAuxCreate);
        return;
    }
    hasAuxVideoInput_ = settings.video;
    hasAuxAudioInput_ = settings.audio;
    if (!(*writer)->startWriting()) {
        if (auto error = (*writer)->error())
            std::fprintf(stderr, "zorvella: cannot start %s: %s\n", auxPath.c_str(), error->description.c_str());
        (*writer)->cancel();
        warn(L10nKey::warnAuxCreate);
        return;
    }
    auxWriter_ = std::move(*writer);
    cameraSession_ = std::move(session);
}

void CaptureEngine::tearDown()
{
    endWatch();
    if (hotKey_ && hotKeyInstalled_) hotKey_->uninstall();
    hotKeyInstalled_ = false;
    mouse_->stop();
    if (stream_) stream_->stopCapture();
    if (cameraSession_) cameraSession_->stopRunning();
    for (LiveMediaWriter* w : {writer_.get(), auxWriter_.get()}) {
        if (!w) continue;
        const auto status = w->status();
        if (status == LiveWriterStatus::writing || status == LiveWriterStatus::failed) w->cancel();
    }
}

uint64_t CaptureEngine::roomNeeded(int pixelWidth, int pixelHeight) const
{
    const double expectedRaw =
        expectedVideoBytesPerSecond(pixelWidth, pixelHeight, std::max(1, fps), kScreenBitRate) + kSystemSoundBitRate / 8.0;
    return static_cast<uint64_t>((expectedRaw + expectedAuxBytesPerSecond(recordCamera, recordMic)) * kFragmentSeconds *
                                 kStartFragments) +
           kFilesReserveBytes;
}

Status CaptureEngine::checkRoomFor(const std::filesystem::path& projectDir, uint64_t need) const
{
    const auto free = freeSpace ? freeSpace(projectDir) : std::nullopt;
    if (!free || *free >= need) return {};
    return fail(failureError(kCaptureDomain, static_cast<int>(CaptureErrorCode::notEnoughSpace),
                             "Not enough free space on the disk: %@ free, %@ needed.",
                             {diskSizeText(*free), diskSizeText(need)}));
}

Status CaptureEngine::checkRoom(const std::filesystem::path& projectDir)
{
    // Judged on the region the take would record; without a screen to read the start will say
    // what is wrong, so the room is not what refuses it here.
    auto content = platform_.content ? platform_.content->shareableContent()
                                     : Result<ShareableContent>(fail(kCaptureDomain, 1, "no content source"));
    if (!content) return {};
    const auto plan = planCapture(*content, preferredDisplayID, customFilter);
    if (!plan) return {};
    return checkRoomFor(projectDir, roomNeeded(plan->pixelWidth, plan->pixelHeight));
}

Status CaptureEngine::start(const std::filesystem::path& projectDir)
{
    if (started_) return fail("Zorvella.Capture", 1, "This take has already been started");
    started_ = true;
    const Status started = startTake(projectDir);
    if (!started) removeWhatStartMade();
    return started;
}

void CaptureEngine::removeWhatStartMade()
{
    if (!projectDir_) return;
    std::error_code ec;
    // The start went on only in a folder that held no take: these files are its own.
    for (std::string_view name : {ProjectFile::raw, ProjectFile::aux, ProjectFile::meta, ProjectFile::events})
        std::filesystem::remove(*projectDir_ / name, ec);
    // Innermost first, and each only while empty.
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) std::filesystem::remove(*it, ec);
    createdFolders_.clear();
}

Status CaptureEngine::startTake(const std::filesystem::path& projectDir)
{
    // Two takes started within one second get the same folder name: the second must not
    // overwrite the first.
    if (folderHoldsTake(projectDir))
        return fail(kCaptureDomain, static_cast<int>(CaptureErrorCode::folderHoldsTake),
                    "The folder " + projectDir.filename().string() + " already holds a recording");

    // 1. The folder, and any missing parents: a start that fails takes away those it made. A
    // name too long, a link loop or a parent that may not be searched is the folder's own
    // failure, told with the file system's reason.
    std::error_code ec;
    projectDir_ = projectDir;
    {
        std::vector<std::filesystem::path> missing;
        for (std::filesystem::path at = projectDir; !at.empty() && !std::filesystem::exists(at, ec);
             at = at.parent_path()) {
            missing.push_back(at);
            if (at == at.parent_path()) break;
        }
        std::filesystem::create_directories(projectDir, ec);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::error_code made;
            if (std::filesystem::is_directory(*it, made)) createdFolders_.push_back(*it);
        }
    }
    if (ec) return fail(fileError("Cannot create %@: %@", projectDir, ec.value()));

    // 2. What can be recorded.
    auto content = platform_.content ? platform_.content->shareableContent()
                                     : Result<ShareableContent>(fail(kCaptureDomain, 1, "no content source"));
    if (!content) {
        std::fprintf(stderr, "zorvella: cannot read the screen: %s\n", content.error().description.c_str());
        return fail(kCaptureDomain, static_cast<int>(CaptureErrorCode::noShareableContent),
                    L10n::shared().t(L10nKey::errNoScreenPermStartup));
    }

    // 3 to 7. Display, region, scale, pixel size and style.
    const auto plan = planCapture(*content, preferredDisplayID, customFilter);
    if (!plan)
        return fail(kCaptureDomain, static_cast<int>(CaptureErrorCode::noDisplay), L10n::shared().t(L10nKey::errNoDisplay));
    indicatorStyle_ = plan->indicatorStyle;
    regionTL_ = plan->region;
    primaryPointHeight_ = plan->primaryPointHeight;

    // 8. The facts of the recording.
    RecordingMeta meta;
    meta.pointWidth = plan->region.width;
    meta.pointHeight = plan->region.height;
    meta.pixelWidth = plan->pixelWidth;
    meta.pixelHeight = plan->pixelHeight;
    meta.scale = plan->scale;
    meta.fps = std::max(1, fps);  // the rate the take is grabbed at, which later readers trust
    meta.zoomMode = zoomMode;
    meta.cursorHidden = smoothCursor;
    meta_ = meta;

    // Room for the first fragments, judged from what the picture and the sound are expected to
    // take: a take that cannot write them would only seem to record.
    const double expectedRaw = expectedVideoBytesPerSecond(plan->pixelWidth, plan->pixelHeight, meta.fps, kScreenBitRate) +
                               kSystemSoundBitRate / 8.0;
    const double expectedAux = expectedAuxBytesPerSecond(recordCamera, recordMic);
    if (Status room = checkRoomFor(projectDir, roomNeeded(plan->pixelWidth, plan->pixelHeight)); !room) return room;

    // 9. The stream.
    CaptureStreamConfiguration config;
    config.sourceRect = plan->region;
    config.width = plan->pixelWidth;
    config.height = plan->pixelHeight;
    config.fps = meta.fps;
    config.showsCursor = !smoothCursor;
    config.queueDepth = 6;
    config.capturesAudio = true;
    config.sampleRate = 48000;
    config.channelCount = 2;

    // 10. "raw.mov".
    const auto rawPath = projectDir / ProjectFile::raw;
    std::filesystem::remove(rawPath, ec);
    LiveMovieSettings settings;
    settings.width = plan->pixelWidth;
    settings.height = plan->pixelHeight;
    settings.fps = meta.fps;
    settings.videoBitRate = kScreenBitRate;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.audioBitRate = kSystemSoundBitRate;
    settings.fragmented = true;
    settings.fragmentSeconds = kFragmentSeconds;
    settings.silenceAfterSeconds = kSystemSoundLateSeconds;
    auto writer = writerFactory_(rawPath, settings);
    if (!writer) return fail(writer.error());
    bool writing = false;
    if (Status s = makingThreads([&] { writing = (*writer)->startWriting(); }); !s)
        return s;  // the writer, dropped, takes down whatever threads it had made
    if (!writing) {
        auto error = (*writer)->error();
        (*writer)->cancel();
        if (error) return fail(*error);
        return fail(kCaptureDomain, static_cast<int>(CaptureErrorCode::rawWriterNotStarted), "无法开始写入 raw.mov");
    }
    writer_ = std::move(*writer);
    hasVideoInput_ = true;
    hasAudioInput_ = true;

    // 11. The stream and its outputs, made ready to grab: whatever the first picture needs is
    // done before the microphone starts, so that the picture starts with the sound.
    auto failAfterWriter = [&](Error e) -> Status {
        tearDown();
        return fail(std::move(e));
    };
    if (Status s = makingThreads([&]() -> Status {
            auto stream = platform_.makeStream
                              ? platform_.makeStream(config)
                              : Result<std::unique_ptr<CaptureStream>>(fail(kCaptureDomain, 1, "no stream"));
            if (!stream) return fail(stream.error());
            stream_ = std::move(*stream);
            if (Status added = stream_->addScreenOutput([this](ScreenSample sample) { handleScreenSample(std::move(sample)); });
                !added)
                return added;
            if (Status added = stream_->addAudioOutput([this](AudioSample sample) { handleSystemAudioSample(std::move(sample)); });
                !added)
                return added;
            return stream_->prepareCapture();
        });
        !s)
        return failAfterWriter(s.error());

    // 12. Camera and microphone, opened; they deliver from step 15.
    if (Status s = makingThreads([&] { setupAux(projectDir); }); !s)
        return failAfterWriter(s.error());

    // 13. Pointer tracker; the click callback keeps the zoom mode of this moment. The callbacks
    // are in place before the monitor's thread can call them.
    std::weak_ptr<Life> weakLife = life_;
    const std::string zoomAtStart = zoomMode;
    auto forwardToOnClick = [weakLife] {
        runOnMain([weakLife] {
            auto life = weakLife.lock();
            if (!life) return;
            std::lock_guard lock(life->mutex);
            if (life->engine && life->engine->onClick) life->engine->onClick();
        });
    };
    mouse_->onDown = [zoomAtStart, forwardToOnClick] {
        if (zoomAtStart == "auto") forwardToOnClick();
    };
    mouse_->onMark = forwardToOnClick;
    if (Status s = makingThreads([&] { mouse_->start(primaryPointHeight_, ScreenPoint{regionTL_.x, regionTL_.y}); }); !s)
        return failAfterWriter(s.error());

    // 14. Marker hot key; a failed grab only means no markers.
    if (Status s = makingThreads([&] {
            if (!platform_.makeHotKey) return;
            hotKey_ = platform_.makeHotKey();
            if (!hotKey_) return;
            auto installed = hotKey_->install([this](double t, ScreenPoint at) { recordHotKeyMark(t, at); });
            hotKeyInstalled_ = installed.has_value();
            if (!installed) std::fprintf(stderr, "zorvella: no marker hot key: %s\n", installed.error().description.c_str());
        });
        !s)
        return failAfterWriter(s.error());

    // 15. Capture: the camera and the microphone, then the pictures, at once.
    if (Status s = makingThreads([&] {
            if (cameraSession_) cameraSession_->startRunning();
            return stream_->startCapture();
        });
        !s)
        return failAfterWriter(s.error());

    // The facts of the recording are on disk from the start, so that a take cut short by a
    // crash still opens with its real size; stop() writes them again with the final values.
    if (Status s = writeMetaFile(projectDir, *meta_); !s)
        std::fprintf(stderr, "zorvella: cannot write meta.json yet: %s\n", s.error().description.c_str());
    else
        watchState_.savedMeta = *meta_;
    if (Status s = makingThreads([&] { startWatch(expectedRaw, expectedAux); }); !s)
        return failAfterWriter(s.error());
    return {};
}

void CaptureEngine::startWatch(double expectedRaw, double expectedAux)
{
    Watch& w = watchState_;
    w.raw.expectedRate = expectedRaw;
    w.aux.expectedRate = auxWriter_ ? expectedAux : 0.0;
    w.raw.bytes = w.raw.baseBytes = fileBytes(*projectDir_ / ProjectFile::raw);
    w.aux.bytes = w.aux.baseBytes = fileBytes(*projectDir_ / ProjectFile::aux);
    w.begun = std::chrono::steady_clock::now();
    watchEnds_ = false;
    watch_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "zv-take-watch");
        std::unique_lock lock(watchMutex_);
        while (!watchEnds_) {
            if (watchWake_.wait_for(lock, kWatchInterval, [this] { return watchEnds_; })) break;
            lock.unlock();
            watchOnce();
            lock.lock();
        }
    });
}

void CaptureEngine::endWatch()
{
    {
        std::lock_guard lock(watchMutex_);
        watchEnds_ = true;
    }
    watchWake_.notify_all();
    if (watch_.joinable()) watch_.join();
}

void CaptureEngine::needStop()
{
    if (stopNeeded_.exchange(true)) return;
    if (onStopNeeded) onStopNeeded();
}

void CaptureEngine::watchOnce()
{
    Watch& w = watchState_;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w.begun).count();

    // A movie that grew has had a fragment reach the disk: the clicks and markers so far go to
    // disk with it, so that a take cut short keeps them to its last fragment.
    bool rawGrew = false;
    for (auto [movie, name] : {std::pair{&w.raw, ProjectFile::raw}, std::pair{&w.aux, ProjectFile::aux}}) {
        const uint64_t now = fileBytes(*projectDir_ / name);
        if (now > movie->bytes) {
            movie->largestGrowth = std::max(movie->largestGrowth, now - movie->bytes);
            movie->grown = true;
            if (movie == &w.raw) rawGrew = true;
        }
        movie->bytes = now;
    }
    if (rawGrew || (!w.auxOffsetSaved && auxStarted())) saveProjectFilesSoFar();

    // Room for what is still to come: the next fragment of each movie, judged from the take's
    // own rate (the expected one until the movie has written one), then the index and the
    // project files.
    double nextFragments = 0;
    for (const Movie* movie : {&w.raw, &w.aux}) {
        if (!movie->grown) {
            nextFragments += movie->expectedRate * kFragmentSeconds;
            continue;
        }
        const double rate = seconds > 0 ? static_cast<double>(movie->bytes - std::min(movie->bytes, movie->baseBytes)) / seconds : 0;
        nextFragments += std::max(rate * kFragmentSeconds, static_cast<double>(movie->largestGrowth));
    }
    const auto need = static_cast<uint64_t>(nextFragments * kFragmentHeadroom) + kFilesReserveBytes + 2 * w.eventsFileBytes;
    if (const auto free = freeSpace ? freeSpace(*projectDir_) : std::nullopt; free && *free < need) {
        if (!w.lowFree) w.lowFree = *free;
        needStop();
    }

    // A movie that cannot be written ends the take: going on would only seem to record.
    const bool rawFailed = writer_ && writer_->status() == LiveWriterStatus::failed;
    const bool auxFailed = auxWriter_ && auxWriter_->status() == LiveWriterStatus::failed;
    if (rawFailed || auxFailed) needStop();
}

void CaptureEngine::saveProjectFilesSoFar()
{
    Watch& w = watchState_;
    auto events = mouse_->events();
    if (Status s = writeEventsFile(*projectDir_, events); s) {
        w.eventsFileBytes = fileBytes(*projectDir_ / ProjectFile::events);
        w.savedEvents = std::move(events);
    } else {
        std::fprintf(stderr, "zorvella: cannot save events.json yet: %s\n", s.error().description.c_str());
        warnSaveFailed(ProjectFile::events, s.error(),
                       w.savedEvents ? L10nKey::warnSaveFailingKeepsClicks : L10nKey::warnSaveFailingNothingKept);
    }
    if (!meta_) return;
    RecordingMeta meta = *meta_;
    const bool auxKnown = auxStarted();
    if (auxKnown) meta.auxOffset = auxStartSeconds() - startSeconds();
    if (Status s = writeMetaFile(*projectDir_, meta); s) {
        w.savedMeta = meta;
        if (auxKnown) w.auxOffsetSaved = true;
    } else {
        std::fprintf(stderr, "zorvella: cannot save meta.json yet: %s\n", s.error().description.c_str());
        warnSaveFailed(ProjectFile::meta, s.error(),
                       w.savedMeta ? L10nKey::warnSaveFailingKeepsCopy : L10nKey::warnSaveFailingNothingKept);
    }
}

void CaptureEngine::warnSaveFailed(std::string_view fileName, const Error& error, L10nKey kept)
{
    // Once per take: the movies go on, and the next fragments' saves would only say it again.
    // What is kept at the end is told with the take's stop.
    if (std::exchange(watchState_.saveFailureTold, true)) return;
    const L10n& l10n = L10n::shared();
    const std::string text = l10n.format(kept, {std::string(fileName), saveFailureReason(l10n, error)});
    if (onWarning) onWarning(text);
}

void CaptureEngine::handleScreenSample(ScreenSample sample)
{
    if (!sample.valid) return;
    if (!sample.frameStatus || *sample.frameStatus != kFrameStatusComplete) return;
    if (!sample.image) return;
    const double t = sample.presentationSeconds;
    {
        std::lock_guard lock(lock_);
        if (!sessionStarted_) {
            sessionStarted_ = true;
            startSeconds_ = t;
            if (writer_) writer_->startSession(t);
            mouse_->setTimeOrigin(startSeconds_);
        }
    }
    // A full queue holds the grabber back rather than losing the picture: the grabber makes
    // up the ticks it missed meanwhile, and every picture keeps the time it was grabbed.
    if (writer_ && hasVideoInput_ && writer_->waitForVideoRoom(kPictureHoldSeconds)) {
        writer_->appendVideo(std::move(*sample.image), t);  // counted even when refused
        ++frameCount_;
    }
}

void CaptureEngine::handleSystemAudioSample(AudioSample sample)
{
    if (!sample.valid) return;
    {
        std::lock_guard lock(lock_);
        if (!sessionStarted_) return;
    }
    if (!writer_ || !hasAudioInput_ || !writer_->audioReady()) return;
    if (writer_->appendAudio(std::move(sample.interleaved), sample.presentationSeconds)) ++sysAudioSamples_;
}

void CaptureEngine::handleAuxSample(const CaptureOutput* output, AuxSample sample)
{
    const double t = sample.presentationSeconds;
    double auxStart = 0;
    {
        std::lock_guard lock(lock_);
        if (!sessionStarted_) return;  // nothing before the first complete screen picture
        if (!auxStarted_ && auxWriter_ && auxWriter_->status() == LiveWriterStatus::writing) {
            // Whichever device delivers first starts the file.
            auxWriter_->startSession(t);
            auxStartSeconds_ = t;
            auxStarted_ = true;
        }
        if (!auxStarted_) return;
        auxStart = auxStartSeconds_;
    }
    // Older than the file's start, e.g. sound that arrives after a later picture started it.
    if (t < auxStart - 0.0001) return;
    if (!output) return;
    if (output == camOutput_.get()) {
        if (hasAuxVideoInput_ && sample.image && auxWriter_->videoReady())
            auxWriter_->appendVideo(std::move(*sample.image), t);
    } else if (output == micOutput_.get()) {
        if (hasAuxAudioInput_ && !sample.interleaved.empty() && auxWriter_->audioReady() &&
            auxWriter_->appendAudio(std::move(sample.interleaved), t))
            ++micAudioSamples_;
    }
}

CaptureEngine::StopResult CaptureEngine::stop()
{
    if (stopResult_) return *stopResult_;
    const L10n& l10n = L10n::shared();
    // What the watch thread found is final from here on.
    endWatch();
    const Watch& watched = watchState_;

    // 1 to 4. Hot key, pointer, screen stream, camera and microphone. Each stop returns only
    // when its source's threads have delivered their last sample, so the counters and flags
    // read below are final.
    if (hotKey_ && hotKeyInstalled_) hotKey_->uninstall();
    hotKeyInstalled_ = false;
    mouse_->stop();
    if (stream_) stream_->stopCapture();
    if (cameraSession_) cameraSession_->stopRunning();
    const bool sessionStarted = this->sessionStarted();
    const bool auxStarted = this->auxStarted();

    // 5. "raw.mov".
    bool finished = false;
    std::optional<std::string> failureText;
    if (writer_) {
        if (sessionStarted && writer_->status() == LiveWriterStatus::writing) (void)writer_->finish();
        if (writer_->status() == LiveWriterStatus::completed) {
            finished = true;
        } else {
            if (auto error = writer_->error()) failureText = l10n.describe(*error);
            // Unfinished (no picture ever came, or the writer failed): closed and kept as it is.
            writer_->cancel();
        }
    }

    // 6. "aux.mov".
    bool auxWritten = true;
    if (auxWriter_) {
        if (auxStarted && auxWriter_->status() == LiveWriterStatus::writing) {
            (void)auxWriter_->finish();
        } else if (auxWriter_->status() == LiveWriterStatus::writing) {
            // Nothing was ever written to it: abandoned.
            auxWriter_->cancel();
            std::error_code ec;
            if (projectDir_) std::filesystem::remove(*projectDir_ / ProjectFile::aux, ec);
        }
        if (auxStarted && auxWriter_->status() != LiveWriterStatus::completed) {
            if (auto error = auxWriter_->error())
                std::fprintf(stderr, "zorvella: aux.mov did not finish: %s\n", error->description.c_str());
            auxWriter_->cancel();
            setupWarnings_.push_back(l10n.t(L10nKey::warnAuxFinalize));
            auxWritten = false;
        }
    }

    // 7. Size of "raw.mov".
    StopResult result;
    if (projectDir_) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(*projectDir_ / ProjectFile::raw, ec);
        if (!ec) result.sizeMB = static_cast<double>(bytes) / 1048576.0;
    }

    // 8. Offset of "aux.mov" from "raw.mov", as measured (negative when the first camera or
    // microphone sample was older than the first screen picture).
    if (auxStarted && meta_) meta_->auxOffset = auxStartSeconds() - startSeconds();

    // 9. Project files. "meta.json" is written even when "events.json" failed: without it the
    // take cannot be opened at all. A save that fails leaves the copy written with the last
    // fragment on disk (each save replaces the file whole): what the take tells is what that
    // copy holds, and the take is whole only when it holds everything.
    bool filesWhole = true;
    int clicksRead = 0;
    std::vector<std::string> fileWarnings;
    if (projectDir_) {
        const auto events = mouse_->events();
        const bool manual = zoomMode == "manual";
        auto clicksIn = [&](const std::vector<MouseEvent>& list) {
            int clicks = 0;
            for (const auto& e : list)
                if (e.type == MouseEventType::mark || (!manual && e.type == MouseEventType::down)) ++clicks;
            return clicks;
        };
        auto buttonsIn = [](const std::vector<MouseEvent>& list) {
            return std::count_if(list.begin(), list.end(), [](const MouseEvent& e) { return e.type != MouseEventType::move; });
        };
        // Told in the interface language, by the file's name and the system's reason.
        auto reasonOf = [&](std::string_view fileName, const Error& e) {
            std::fprintf(stderr, "zorvella: cannot save %s: %s\n", std::string(fileName).c_str(), e.description.c_str());
            return saveFailureReason(l10n, e);
        };
        clicksRead = clicksIn(events);
        const Status eventsSaved = writeEventsFile(*projectDir_, events);
        if (eventsSaved) {
            result.clicks = clicksRead;
        } else {
            const std::string reason = reasonOf(ProjectFile::events, eventsSaved.error());
            const auto& kept = watched.savedEvents;
            result.clicks = kept ? clicksIn(*kept) : 0;
            if (!kept || *kept != events) {
                filesWhole = false;
                const L10nKey key = !kept                                  ? L10nKey::warnProjectFileNotSaved
                                    : buttonsIn(*kept) == buttonsIn(events) ? L10nKey::warnEventsKeptEveryClick
                                                                            : L10nKey::warnEventsKeptToFragment;
                fileWarnings.push_back(l10n.format(key, {std::string(ProjectFile::events), reason}));
            }
        }
        if (meta_)
            if (Status s = writeMetaFile(*projectDir_, *meta_); !s) {
                const std::string reason = reasonOf(ProjectFile::meta, s.error());
                if (watched.savedMeta != meta_) {
                    filesWhole = false;
                    fileWarnings.push_back(
                        l10n.format(L10nKey::warnProjectFileNotSaved, {std::string(ProjectFile::meta), reason}));
                }
            }
    }

    // 10. Warnings.
    std::vector<std::string> warnings = setupWarnings_;
    if (watched.lowFree) warnings.push_back(l10n.format(L10nKey::warnDiskLow, {diskSizeText(*watched.lowFree)}));
    if (frameCount_ == 0)
        warnings.push_back(l10n.t(L10nKey::warnNoFrames));
    else if (!finished)
        // What "raw.mov" holds now is what was kept: no fragment is promised where none is whole.
        warnings.push_back(l10n.format(projectDir_ && wholeMovieFragments(*projectDir_ / ProjectFile::raw) > 0
                                           ? L10nKey::warnFinalize
                                           : L10nKey::warnFinalizeNothingKept,
                                       {failureText.value_or("?")}));
    else if (clicksRead == 0)
        // Only when none were read: clicks that were read and then not saved are told above.
        warnings.push_back(l10n.t(L10nKey::warnNoClicks));
    warnings.insert(warnings.end(), fileWarnings.begin(), fileWarnings.end());
    if (frameCount_ > 0) {
        if (sysAudioSamples_ == 0) warnings.push_back(l10n.t(L10nKey::warnNoSystemAudio));
        if (micOutput_ && micAudioSamples_ == 0) warnings.push_back(l10n.t(L10nKey::warnNoMicAudio));
    }

    result.frames = frameCount_;
    result.ok = frameCount_ > 0 && finished && filesWhole;
    result.moviesWhole = frameCount_ > 0 && finished && auxWritten;
    result.meta = meta_;
    if (!warnings.empty()) {
        std::string joined;
        for (const auto& w : warnings) joined += (joined.empty() ? "" : "\n") + w;
        result.warning = joined;
    }
    stopResult_ = result;
    return result;
}

void CaptureEngine::recordHotKeyMark(double t, ScreenPoint at)
{
    mouse_->record(MouseEventType::mark, false, t, at);
    if (mouse_->onMark) mouse_->onMark();
}

}  // namespace zv
