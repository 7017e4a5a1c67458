#include "capture/capture_engine.h"

#include <cstdio>
#include <fstream>

#include "base/dispatch.h"
#include "l10n/l10n.h"
#include "model/project_file_names.h"

namespace zv {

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

void CaptureEngine::setupAux(const std::filesystem::path&)
{
    // The camera and microphone file is set up here once the take records them.
}

void CaptureEngine::tearDown()
{
    if (hotKey_ && hotKeyInstalled_) hotKey_->uninstall();
    hotKeyInstalled_ = false;
    mouse_->stop();
    if (stream_) stream_->stopCapture();
    if (writer_) {
        const auto status = writer_->status();
        if (status == LiveWriterStatus::writing || status == LiveWriterStatus::failed) writer_->cancel();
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
    meta.fps = 60;
    meta.zoomMode = zoomMode;
    meta.cursorHidden = smoothCursor;
    meta_ = meta;

    // 9. The stream.
    CaptureStreamConfiguration config;
    config.sourceRect = plan->region;
    config.width = plan->pixelWidth;
    config.height = plan->pixelHeight;
    config.fps = fps;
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
    settings.fps = 60;
    settings.videoBitRate = 40'000'000;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.audioBitRate = 192'000;
    settings.fragmented = true;
    settings.fragmentSeconds = 5.0;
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
            auto installed = hotKey_->install([this](double t) { recordHotKeyMark(t); });
            hotKeyInstalled_ = installed.has_value();
            if (!installed) std::fprintf(stderr, "zorvella: no marker hot key: %s\n", installed.error().description.c_str());
        }
    }

    // 15. Capture.
    if (Status s = stream_->startCapture(); !s) return failAfterWriter(s.error());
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
    if (writer_ && hasVideoInput_ && writer_->videoReady()) {
        writer_->appendVideo(std::move(*sample.image), t);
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

void CaptureEngine::recordHotKeyMark(double t)
{
    mouse_->record(MouseEventType::mark, false, t);
    if (mouse_->onMark) mouse_->onMark();
}

}  // namespace zv
