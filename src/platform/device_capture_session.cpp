/*
 * Starts and stops the camera and microphone together; running_ turns repeated calls into no-ops,
 * so the destructor's stop after an explicit one does nothing.
 */
#include "platform/device_capture_session.h"

#include <cstdio>

namespace zv {

void DeviceCaptureSession::startRunning()
{
    if (running_) return;
    // Set even when a source fails to start, so stopRunning still stops both.
    running_ = true;
    if (camera)
        if (Status s = camera->start(); !s)
            std::fprintf(stderr, "zorvella: the camera does not start: %s\n", s.error().description.c_str());
    if (microphone)
        if (Status s = microphone->start(); !s)
            std::fprintf(stderr, "zorvella: the microphone does not start: %s\n", s.error().description.c_str());
}

void DeviceCaptureSession::stopRunning()
{
    if (!running_) return;
    running_ = false;
    if (camera) camera->stop();
    if (microphone) microphone->stop();
}

}  // namespace zv
