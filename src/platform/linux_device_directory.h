#pragma once
// The machine's cameras (V4L2) and microphones (the default PulseAudio server's sources).

#include "platform/capture_device.h"

namespace zv {

class LinuxDeviceDirectory final : public CaptureDeviceDirectory {
public:
    // Cameras: the video-capture nodes, the first one the default. Microphones: the sources
    // that are not monitors, the server's default source the default (unless it is a monitor,
    // then the first microphone). No server: no microphones.
    std::vector<CaptureDevice> devices(CaptureMediaType type) override;
    std::optional<CaptureDevice> defaultDevice(CaptureMediaType type) override;
};

}  // namespace zv
