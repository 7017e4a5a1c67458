#pragma once
// A microphone as a take records it: blocks of interleaved 32-bit float sound, each stamped
// with when its first sample was heard.
//
// Time: presentation times are seconds on the capture clock (CLOCK_MONOTONIC, capture_clock.h).
//
// Threads: open, start and stop belong to the owner's thread; blocks are delivered on the
// source's own thread ("capture.mic"), one at a time, in order.

#include <functional>
#include <memory>

#include "base/error.h"
#include "platform/capture_device.h"
#include "platform/capture_stream.h"

namespace zv {

class MicrophoneSource {
public:
    using Output = std::function<void(AudioSample)>;

    virtual ~MicrophoneSource() = default;
    // Opens the device. Fails with CaptureDeviceError::accessDenied when it refuses us,
    // CaptureDeviceError::unusable when it is gone or cannot record.
    virtual Status open() = 0;
    // Where the sound goes once started. False when the source cannot deliver sound to us.
    virtual bool setOutput(Output output) = 0;
    virtual Status start() = 0;
    // When it returns no block is being delivered and none will be.
    virtual void stop() = 0;
};

// `sampleRate` and `channels` of the blocks to deliver.
using MicrophoneSourceFactory =
    std::function<std::unique_ptr<MicrophoneSource>(const CaptureDevice&, int sampleRate, int channels)>;

}  // namespace zv
