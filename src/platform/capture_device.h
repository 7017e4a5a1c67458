#pragma once
// Cameras and microphones of the machine: what a take, the level meter and the voice-sample
// recorder can record from, and how one is opened.
//
// Devices: cameras are V4L2 video-capture nodes, microphones are PulseAudio sources that are
// not the monitor of an output. A device is named by a stable identifier (the camera's
// /dev/v4l/by-id link, the PulseAudio source name) that settings store between runs.

#include <optional>
#include <string>
#include <vector>

namespace zv {

enum class CaptureMediaType { video, audio };

struct CaptureDevice {
    std::string uniqueID;       // stable between runs; what settings store
    std::string localizedName;  // for people: the camera's card name, the source's description
    std::string location;       // how to open it: the V4L2 node ("/dev/video0"), the source name

    bool operator==(const CaptureDevice&) const = default;
};

// Errors of opening a device, in domain kCaptureDeviceDomain.
inline constexpr const char* kCaptureDeviceDomain = "Zorvella.Device";
enum class CaptureDeviceError : int {
    accessDenied = 1,  // the device refuses us (EACCES/EPERM, a PulseAudio access error)
    unusable = 2,      // busy, gone, or no format we can record
};

// The devices present now. Threads: any; each call asks the system afresh.
class CaptureDeviceDirectory {
public:
    virtual ~CaptureDeviceDirectory() = default;
    // In the system's own order; empty when there are none or the system cannot be asked.
    virtual std::vector<CaptureDevice> devices(CaptureMediaType type) = 0;
    // The device used when none is chosen; none when there is no device of that type.
    virtual std::optional<CaptureDevice> defaultDevice(CaptureMediaType type) = 0;
};

}  // namespace zv
