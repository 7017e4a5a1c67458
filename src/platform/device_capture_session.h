#pragma once
// The camera and the microphone of a take, run together: what the recording writes into its
// second file, and what a live camera preview looks at.
//
// Threads: startRunning and stopRunning belong to the owner's thread; the sources deliver on
// their own threads ("capture.cam", "capture.mic").

#include <memory>

#include "platform/camera_source.h"
#include "platform/microphone_source.h"

namespace zv {

class DeviceCaptureSession {
public:
    DeviceCaptureSession() = default;
    ~DeviceCaptureSession() { stopRunning(); }
    DeviceCaptureSession(const DeviceCaptureSession&) = delete;
    DeviceCaptureSession& operator=(const DeviceCaptureSession&) = delete;

    // Opened sources whose output is set; either may be null.
    std::unique_ptr<CameraSource> camera;
    std::unique_ptr<MicrophoneSource> microphone;

    // Starts what is there. A source that does not start only delivers nothing (said on stderr):
    // the take goes on without it.
    void startRunning();
    // When it returns, no picture or sound is being delivered and none will be.
    void stopRunning();
    bool running() const { return running_; }

private:
    bool running_ = false;
};

}  // namespace zv
