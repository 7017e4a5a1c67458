#pragma once
// A microphone through PulseAudio: a record stream on one source, stamped like the system sound
// (from the stream's own timing). The stream records from open(); blocks before start() are
// dropped, so open() is where a refusal or a missing source shows.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/microphone_source.h"
#include "platform/pulse_capture_stream.h"

namespace zv {

class PulseMicrophone final : public MicrophoneSource {
public:
    // `threadName` names the thread that delivers the blocks.
    PulseMicrophone(CaptureDevice device, int sampleRate, int channels, std::string threadName = "capture.mic");
    ~PulseMicrophone() override;

    Status open() override;
    bool setOutput(Output output) override;
    Status start() override;
    void stop() override;

private:
    struct Shared {
        std::mutex mutex;
        Output output;
        std::atomic<bool> delivering{false};
    };
    CaptureDevice device_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::unique_ptr<PulseMonitorCapture> capture_;
};

}  // namespace zv
