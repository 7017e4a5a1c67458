#pragma once
// Test doubles of the cameras and microphones: a device list, and sources whose answers the
// test sets and whose outputs the test calls on its own thread to deliver pictures and sound.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture_platform.h"
#include "platform/fake_capture_platform.h"

namespace zv {

struct FakeDeviceState {
    std::mutex mutex;
    // The devices present; the first of each list is the default.
    std::vector<CaptureDevice> cameras;
    std::vector<CaptureDevice> microphones;

    // What the sources answer.
    Status cameraOpen;
    Status microphoneOpen;
    bool cameraTakesOutput = true;
    bool microphoneTakesOutput = true;
    int cameraWidth = 640;
    int cameraHeight = 480;
    double cameraFps = 30;

    // What they were given.
    std::string openedCamera;      // location of the camera made last
    std::string openedMicrophone;  // location of the microphone made last
    CameraSource::Output cameraOutput;
    MicrophoneSource::Output microphoneOutput;
    bool cameraRunning = false;
    bool microphoneRunning = false;
};

// Adds the fake devices to `platform`; their calls go to `log` ("camera.open", "mic.start", ...).
void installFakeDevices(CapturePlatform& platform, std::shared_ptr<FakeDeviceState> state,
                        std::shared_ptr<FakeCaptureState> log);

}  // namespace zv
