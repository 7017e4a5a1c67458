#pragma once
// System sound for a take: a PulseAudio record stream on the monitor of the default sink (what
// the speakers play), 32-bit float, in fragments of about 10 ms.
//
// Time: each block's presentation time is when its first sample was played, from the stream's
// own timing (capture clock minus the stream's latency), not when the block reached us.
//
// Threads: the blocks are delivered on the capture's own thread ("capture.audio"); start and
// stop belong to the owner's thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "platform/capture_stream.h"

namespace zv {

class PulseMonitorCapture {
public:
    // `answerTime`: how long start() waits for the server before it gives up.
    PulseMonitorCapture(int sampleRate, int channels, CaptureStream::AudioOutput output,
                        std::chrono::milliseconds answerTime = std::chrono::seconds(10));
    ~PulseMonitorCapture();
    PulseMonitorCapture(const PulseMonitorCapture&) = delete;
    PulseMonitorCapture& operator=(const PulseMonitorCapture&) = delete;

    // Returns once the stream records, or with the reason it cannot.
    Status start();
    // When it returns no block is being delivered and none will be.
    void stop();
    // The monitor source recorded ("zv.monitor"); empty before start.
    const std::string& sourceName() const { return source_; }

private:
    struct Loop;
    void run(std::shared_ptr<Loop> loop);

    int sampleRate_;
    int channels_;
    std::chrono::milliseconds answerTime_;
    CaptureStream::AudioOutput output_;
    std::string source_;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace zv
