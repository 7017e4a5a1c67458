/*
 * Fake device list, camera and microphone that read their answers from one FakeDeviceState and
 * write back what they were given, each access under its mutex. installFakeDevices puts them into
 * a CapturePlatform: each factory records the location of the device it made and returns a source
 * sharing the state and the call log. open and start log every call; stop logs only when the
 * source was running, so a destructor after an explicit stop adds nothing.
 */
#include "platform/fake_capture_devices.h"

namespace zv {

namespace {

class FakeDirectory final : public CaptureDeviceDirectory {
public:
    explicit FakeDirectory(std::shared_ptr<FakeDeviceState> s) : s_(std::move(s)) {}
    std::vector<CaptureDevice> devices(CaptureMediaType type) override
    {
        std::lock_guard lock(s_->mutex);
        // Returns a copy of the list, so the test may change the lists while a caller holds the
        // result.
        return type == CaptureMediaType::video ? s_->cameras : s_->microphones;
    }
    std::optional<CaptureDevice> defaultDevice(CaptureMediaType type) override
    {
        // Goes through devices(), which takes the lock itself; taking it here too would deadlock
        // the non-recursive mutex. The default is the list's first entry: with microphones {A, B}
        // it is A.
        auto list = devices(type);
        if (list.empty()) return std::nullopt;
        return list.front();
    }

private:
    std::shared_ptr<FakeDeviceState> s_;
};

class FakeCamera final : public CameraSource {
public:
    FakeCamera(std::shared_ptr<FakeDeviceState> s, std::shared_ptr<FakeCaptureState> log) : s_(std::move(s)), log_(std::move(log)) {}
    ~FakeCamera() override { stop(); }
    Status open() override
    {
        // Logged before the answer is read, so a failing open still appears in the call log.
        log_->log("camera.open");
        std::lock_guard lock(s_->mutex);
        return s_->cameraOpen;
    }
    int width() const override { return s_->cameraWidth; }
    int height() const override { return s_->cameraHeight; }
    double framesPerSecond() const override { return s_->cameraFps; }
    bool setOutput(Output output) override
    {
        std::lock_guard lock(s_->mutex);
        // A refusal leaves any output stored earlier in place.
        if (!s_->cameraTakesOutput) return false;
        s_->cameraOutput = std::move(output);
        return true;
    }
    Status start() override
    {
        log_->log("camera.start");
        std::lock_guard lock(s_->mutex);
        s_->cameraRunning = true;
        return {};
    }
    void stop() override
    {
        std::lock_guard lock(s_->mutex);
        // Only a running camera logs camera.stop, so the destructor's call after stop() leaves the
        // log as it was.
        if (!s_->cameraRunning) return;
        s_->cameraRunning = false;
        log_->log("camera.stop");
    }

private:
    std::shared_ptr<FakeDeviceState> s_;
    std::shared_ptr<FakeCaptureState> log_;
};

class FakeMicrophone final : public MicrophoneSource {
public:
    FakeMicrophone(std::shared_ptr<FakeDeviceState> s, std::shared_ptr<FakeCaptureState> log) : s_(std::move(s)), log_(std::move(log)) {}
    ~FakeMicrophone() override { stop(); }
    Status open() override
    {
        log_->log("mic.open");
        std::lock_guard lock(s_->mutex);
        return s_->microphoneOpen;
    }
    bool setOutput(Output output) override
    {
        std::lock_guard lock(s_->mutex);
        if (!s_->microphoneTakesOutput) return false;
        s_->microphoneOutput = std::move(output);
        return true;
    }
    Status start() override
    {
        log_->log("mic.start");
        std::lock_guard lock(s_->mutex);
        s_->microphoneRunning = true;
        return {};
    }
    void stop() override
    {
        std::lock_guard lock(s_->mutex);
        if (!s_->microphoneRunning) return;
        s_->microphoneRunning = false;
        log_->log("mic.stop");
    }

private:
    std::shared_ptr<FakeDeviceState> s_;
    std::shared_ptr<FakeCaptureState> log_;
};

}  // namespace

void installFakeDevices(CapturePlatform& platform, std::shared_ptr<FakeDeviceState> state,
                        std::shared_ptr<FakeCaptureState> log)
{
    platform.devices = std::make_shared<FakeDirectory>(state);
    platform.makeCamera = [state, log](const CaptureDevice& device) -> std::unique_ptr<CameraSource> {
        {
            std::lock_guard lock(state->mutex);
            // Recorded before the source is made; each later make overwrites it, so only the last
            // device shows.
            state->openedCamera = device.location;
        }
        return std::make_unique<FakeCamera>(state, log);
    };
    // The sample rate and channel count are ignored; the test delivers sound itself through
    // microphoneOutput.
    platform.makeMicrophone = [state, log](const CaptureDevice& device, int, int) -> std::unique_ptr<MicrophoneSource> {
        {
            std::lock_guard lock(state->mutex);
            state->openedMicrophone = device.location;
        }
        return std::make_unique<FakeMicrophone>(state, log);
    };
}

}  // namespace zv
