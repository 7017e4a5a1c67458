/*
 * Builds the real platform: every X11 service is given the same display name, captured by value in
 * its factory, while the device list, cameras and microphones need none.
 */
#include <unistd.h>

#include "platform/capture_platform.h"
#include "platform/linux_capture_stream.h"
#include "platform/linux_device_directory.h"
#include "platform/pulse_microphone.h"
#include "platform/v4l2_camera.h"
#include "platform/x11_content_source.h"
#include "platform/x11_hot_key.h"
#include "platform/x11_pointer_monitor.h"

namespace zv {

CapturePlatform linuxCapturePlatform(const std::string& display)
{
    CapturePlatform p;
    p.content = std::make_shared<X11ContentSource>(display);
    // This factory never returns an error; a display that cannot be used surfaces later, from
    // prepareCapture or startCapture.
    p.makeStream = [display](const CaptureStreamConfiguration& config) -> Result<std::unique_ptr<CaptureStream>> {
        return std::make_unique<LinuxCaptureStream>(display, config);
    };
    p.makePointerMonitor = [display]() -> std::unique_ptr<PointerMonitor> {
        return std::make_unique<X11PointerMonitor>(display);
    };
    p.makeHotKey = [display]() -> std::unique_ptr<MarkerHotKey> { return std::make_unique<X11HotKey>(display); };
    p.devices = std::make_shared<LinuxDeviceDirectory>();
    p.makeCamera = [](const CaptureDevice& device) -> std::unique_ptr<CameraSource> {
        return std::make_unique<V4l2Camera>(device);
    };
    p.makeMicrophone = [](const CaptureDevice& device, int sampleRate, int channels) -> std::unique_ptr<MicrophoneSource> {
        return std::make_unique<PulseMicrophone>(device, sampleRate, channels);
    };
    // Converts pid_t to the int the bundle stores.
    p.ownProcessID = static_cast<int>(getpid());
    return p;
}

}  // namespace zv
