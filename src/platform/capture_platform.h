#pragma once
// The platform services a take uses, as one bundle so that tests swap in fakes.

#include <functional>
#include <memory>

#include "platform/camera_source.h"
#include "platform/capture_content.h"
#include "platform/capture_device.h"
#include "platform/capture_stream.h"
#include "platform/marker_hot_key.h"
#include "platform/microphone_source.h"
#include "platform/pointer_monitor.h"

namespace zv {

struct CapturePlatform {
    std::shared_ptr<ShareableContentSource> content;
    CaptureStreamFactory makeStream;
    std::function<std::unique_ptr<PointerMonitor>()> makePointerMonitor;
    std::function<std::unique_ptr<MarkerHotKey>()> makeHotKey;
    // Cameras and microphones.
    std::shared_ptr<CaptureDeviceDirectory> devices;
    CameraSourceFactory makeCamera;
    MicrophoneSourceFactory makeMicrophone;
    int ownProcessID = 0;
};

// X11 (DISPLAY, or `display` when not empty), the default PulseAudio server and V4L2.
CapturePlatform linuxCapturePlatform(const std::string& display = {});

}  // namespace zv
