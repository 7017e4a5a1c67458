/*
 * Answers each query afresh: cameras from V4L2, microphones from the PulseAudio source list, where
 * an unreachable server counts as no microphones.
 */
#include "platform/linux_device_directory.h"

#include "platform/pulse_source_list.h"
#include "platform/v4l2_camera.h"

namespace zv {

std::vector<CaptureDevice> LinuxDeviceDirectory::devices(CaptureMediaType type)
{
    if (type == CaptureMediaType::video) return listV4l2Cameras();
    auto sources = listPulseSources();
    return sources ? microphonesOf(*sources) : std::vector<CaptureDevice>{};
}

std::optional<CaptureDevice> LinuxDeviceDirectory::defaultDevice(CaptureMediaType type)
{
    if (type == CaptureMediaType::video) {
        auto cameras = listV4l2Cameras();
        // The first camera listed is the default; with no cameras there is none.
        if (cameras.empty()) return std::nullopt;
        return cameras.front();
    }
    auto sources = listPulseSources();
    return sources ? defaultMicrophoneOf(*sources) : std::nullopt;
}

}  // namespace zv
