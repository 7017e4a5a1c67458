#pragma once
// A microphone through PulseAudio: a record stream on one source, stamped like the system sound
// (from the stream's own timing). The stream records from open(); sound heard before start() is
// dropped, so open() is where a refusal or a missing source shows. A source may hand its sound
// over late, in large blocks: what such a block holds from before start() is cut off, so the
// first sample delivered is the one heard at start().

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/microphone_source.h"
#include "platform/pulse_capture_stream.h"

namespace zv {

// Cuts off the part of `sample` heard before `start` (capture clock); false when nothing of it
// is left. The first sample kept is the first at or after `start`.
bool trimToStart(AudioSample& sample, double start);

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
        std::atomic<double> startedAt{0};  // capture clock
    };
    CaptureDevice device_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::unique_ptr<PulseMonitorCapture> capture_;
};

}  // namespace zv
