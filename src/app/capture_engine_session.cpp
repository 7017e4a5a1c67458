#include "app/capture_engine_session.h"

namespace zv {

Status CaptureEngineSession::start(const std::filesystem::path& projectDir)
{
    engine_ = std::make_unique<CaptureEngine>(linuxCapturePlatform());
    engine_->recordCamera = recordCamera;
    engine_->recordMic = recordMic;
    engine_->preferredCameraID = preferredCameraID;
    engine_->preferredMicID = preferredMicID;
    engine_->preferredDisplayID = preferredDisplayID;
    engine_->zoomMode = zoomMode;
    engine_->smoothCursor = smoothCursor;
    engine_->customFilter = customFilter;
    engine_->onClick = onClick;
    engine_->onStopNeeded = onStopNeeded;
    engine_->onCameraPicture = [feed = preview_](const CaptureFrame& picture) { feed->offer(picture); };
    return engine_->start(projectDir);
}

CaptureIndicatorStyle CaptureEngineSession::indicatorStyle() const
{
    return engine_ ? engine_->indicatorStyle() : CaptureIndicatorStyle::none;
}

CaptureRect CaptureEngineSession::regionTL() const
{
    return engine_ ? engine_->regionTL() : CaptureRect{};
}

double CaptureEngineSession::primaryPointHeight() const
{
    return engine_ ? engine_->primaryPointHeight() : 0;
}

bool CaptureEngineSession::stopNeeded() const
{
    return engine_ && engine_->stopNeeded();
}

std::shared_ptr<CameraPreviewFeed> CaptureEngineSession::cameraPreview() const
{
    return engine_ && engine_->cameraSession() ? preview_ : nullptr;
}

CaptureStopResult CaptureEngineSession::stop()
{
    CaptureStopResult result;
    if (!engine_) return result;
    const CaptureEngine::StopResult stopped = engine_->stop();
    engine_.reset();
    result.frames = stopped.frames;
    result.clicks = stopped.clicks;
    result.sizeMB = stopped.sizeMB;
    result.ok = stopped.ok;
    result.warning = stopped.warning;
    return result;
}

}  // namespace zv
