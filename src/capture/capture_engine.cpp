#include "capture/capture_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "base/dispatch.h"
#include "capture/device_catalog.h"
#include "l10n/l10n.h"
#include "model/project_file_names.h"

namespace zv {
namespace {

// How long a screen picture may wait for room in the writer's queue before it is given up.
constexpr double kPictureHoldSeconds = 0.5;
// How far the system sound may fall behind the pictures before "raw.mov" takes the stretch as
// silence: with no sound server, or an output that sends nothing, the movie's fragments are then
// still written as they fill. Far beyond the sound server's own delay even on a busy machine.
constexpr double kSystemSoundLateSeconds = 2.0;

}  // namespace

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
    if (std::filesystem::exists(projectDir / ProjectFile::meta, ec) ||
        std::filesystem::exists(projectDir / ProjectFile::events, ec))
        return true;
    std::ifstream in(projectDir / ProjectFile::raw, std::ios::binary);
    if (!in) return false;
    // Walk the top-level boxes: any fragment or media data means pictures or sound were written.
    uint64_t offset = 0;
    for (int boxes = 0; boxes < 100000; ++boxes) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
        uint64_t size = (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) | (uint64_t{head[2]} << 8) | head[3];
        const std::string type(reinterpret_cast<char*>(head + 4), 4);
        uint64_t headerBytes = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) return false;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
            headerBytes = 16;
        }
        if (type == "moof") return true;
        if (type == "mdat") {
            if (size == 0) return in.peek() != std::char_traits<char>::eof();  // to the end of the file
            if (size > headerBytes) return true;
        }
        if (size == 0 || size < headerBytes) return false;
        offset += size;
    }
    return false;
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
    settings.videoBitRate = 10'000'000;
    settings.audio = micOutput_ != nullptr;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.audioBitRate = 160'000;
    settings.fragmented = true;
    settings.fragmentSeconds = 5.0;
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
    cameraSession_->startRunning();
}

void CaptureEngine::tearDown()
{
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

Status CaptureEngine::start(const std::filesystem::path& projectDir)
{
    if (started_) return fail("Zorvella.Capture", 1, "This take has already been started");
    started_ = true;
    // Two takes started within one second get the same folder name: the second must not
    // overwrite the first.
    if (folderHoldsTake(projectDir))
        return fail(kCaptureDomain, static_cast<int>(CaptureErrorCode::folderHoldsTake),
                    "The folder " + projectDir.filename().string() + " already holds a recording");

    // 1. The folder.
    projectDir_ = projectDir;
    std::error_code ec;
    std::filesystem::create_directories(projectDir, ec);
    if (ec) return fail(kIoDomain, ec.value(), "Cannot create " + projectDir.string() + ": " + ec.message());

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
    settings.videoBitRate = 40'000'000;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.audioBitRate = 192'000;
    settings.fragmented = true;
    settings.fragmentSeconds = 5.0;
    settings.silenceAfterSeconds = kSystemSoundLateSeconds;
    auto writer = writerFactory_(rawPath, settings);
    if (!writer) return fail(writer.error());
    if (!(*writer)->startWriting()) {
        auto error = (*writer)->error();
        (*writer)->cancel();
        if (error) return fail(*error);
        return fail(kCaptureDomain, static_cast<int>(CaptureErrorCode::rawWriterNotStarted), "无法开始写入 raw.mov");
    }
    writer_ = std::move(*writer);
    hasVideoInput_ = true;
    hasAudioInput_ = true;

    // 11. Camera and microphone.
    setupAux(projectDir);

    // 12. Stream and its outputs.
    auto failAfterWriter = [&](Error e) -> Status {
        tearDown();
        return fail(std::move(e));
    };
    auto stream = platform_.makeStream ? platform_.makeStream(config)
                                       : Result<std::unique_ptr<CaptureStream>>(fail(kCaptureDomain, 1, "no stream"));
    if (!stream) return failAfterWriter(stream.error());
    stream_ = std::move(*stream);
    if (Status s = stream_->addScreenOutput([this](ScreenSample sample) { handleScreenSample(std::move(sample)); }); !s)
        return failAfterWriter(s.error());
    if (Status s = stream_->addAudioOutput([this](AudioSample sample) { handleSystemAudioSample(std::move(sample)); }); !s)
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
    mouse_->start(primaryPointHeight_, ScreenPoint{regionTL_.x, regionTL_.y});

    // 14. Marker hot key; a failed grab only means no markers.
    if (platform_.makeHotKey) {
        hotKey_ = platform_.makeHotKey();
        if (hotKey_) {
            auto installed = hotKey_->install([this](double t, ScreenPoint at) { recordHotKeyMark(t, at); });
            hotKeyInstalled_ = installed.has_value();
            if (!installed) std::fprintf(stderr, "zorvella: no marker hot key: %s\n", installed.error().description.c_str());
        }
    }

    // 15. Capture.
    if (Status s = stream_->startCapture(); !s) return failAfterWriter(s.error());

    // The facts of the recording are on disk from the start, so that a take cut short by a
    // crash still opens with its real size; stop() writes them again with the final values.
    if (Status s = writeMetaFile(projectDir, *meta_); !s)
        std::fprintf(stderr, "zorvella: cannot write meta.json yet: %s\n", s.error().description.c_str());
    return {};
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
            if (auto error = writer_->error()) failureText = error->description;
            // Unfinished (no picture ever came, or the writer failed): closed and kept as it is.
            writer_->cancel();
        }
    }

    // 6. "aux.mov".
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
    // take cannot be opened at all.
    if (projectDir_) {
        const auto events = mouse_->events();
        bool saved = true;
        auto noteFailure = [&](const Error& e) {
            saved = false;
            failureText = failureText.value_or("") + " 保存事件失败: " + e.description;
        };
        if (Status s = writeEventsFile(*projectDir_, events); !s) noteFailure(s.error());
        if (meta_)
            if (Status s = writeMetaFile(*projectDir_, *meta_); !s) noteFailure(s.error());
        if (saved) {
            const bool manual = zoomMode == "manual";
            for (const auto& e : events)
                if (e.type == MouseEventType::mark || (!manual && e.type == MouseEventType::down)) ++result.clicks;
        }
    }

    // 10. Warnings.
    std::vector<std::string> warnings = setupWarnings_;
    if (frameCount_ == 0)
        warnings.push_back(l10n.t(L10nKey::warnNoFrames));
    else if (!finished)
        warnings.push_back(l10n.format(L10nKey::warnFinalize, {failureText.value_or("?")}));
    else if (result.clicks == 0)
        warnings.push_back(l10n.t(L10nKey::warnNoClicks));
    if (frameCount_ > 0) {
        if (sysAudioSamples_ == 0) warnings.push_back(l10n.t(L10nKey::warnNoSystemAudio));
        if (micOutput_ && micAudioSamples_ == 0) warnings.push_back(l10n.t(L10nKey::warnNoMicAudio));
    }

    result.frames = frameCount_;
    result.ok = frameCount_ > 0 && finished;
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
