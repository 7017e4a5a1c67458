#pragma once
// The capture layer's engine as the state's RecordingSession, on the X display and the
// default PulseAudio server.

#include <memory>

#include "app/recording_ports.h"
#include "capture/capture_engine.h"

namespace zv {

class CaptureEngineSession final : public RecordingSession {
public:
    Status checkRoom(const std::filesystem::path& projectDir) override;
    Status start(const std::filesystem::path& projectDir) override;
    CaptureIndicatorStyle indicatorStyle() const override;
    CaptureRect regionTL() const override;
    double primaryPointHeight() const override;
    // Finishes the take's files and project files (blocks; called on a worker).
    CaptureStopResult stop() override;
    bool stopNeeded() const override;
    std::shared_ptr<CameraPreviewFeed> cameraPreview() const override;

private:
    std::unique_ptr<CaptureEngine> configuredEngine() const;

    std::unique_ptr<CaptureEngine> engine_;
    std::shared_ptr<CameraPreviewFeed> preview_ = std::make_shared<CameraPreviewFeed>();
};

}  // namespace zv
