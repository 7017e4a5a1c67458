#pragma once
// Test doubles of the capture services, with a shared log of the calls in the order they came,
// so tests can check the order a take is brought up and taken down. Samples and events are
// pushed by the test on its own thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture_platform.h"

namespace zv {

struct FakeCaptureState {
    std::mutex mutex;
    std::vector<std::string> calls;
    void log(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> callLog()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    // What the services answer.
    Result<ShareableContent> content = ShareableContent{};
    Status streamCreation;
    Status addScreenOutput;
    Status prepareCapture;
    Status startCapture;
    Status hotKeyInstall;
    Status pointerStart;
    ScreenPoint pointer;  // bottom-left origin

    // What they were given (the last stream, monitor and hot key made).
    CaptureStreamConfiguration streamConfig;
    CaptureStream::ScreenOutput screenOutput;
    CaptureStream::AudioOutput audioOutput;
    PointerMonitor::Handlers pointerHandlers;
    std::function<void(double, ScreenPoint)> hotKeyHandler;
    bool capturing = false;
    bool monitoring = false;
    bool hotKeyLive = false;
};

// A platform whose services all report to `state`.
CapturePlatform fakeCapturePlatform(std::shared_ptr<FakeCaptureState> state, int ownProcessID = 4242);

}  // namespace zv
