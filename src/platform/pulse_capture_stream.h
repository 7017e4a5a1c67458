#pragma once
// Sound for a take: a PulseAudio record stream, 32-bit float, in fragments of about 10 ms. By
// default on the monitor of the default sink (what the speakers play, the system sound); given a
// source name, on that source (a microphone).
//
// Time: each block's presentation time is when its first sample was played, from the stream's
// own timing (capture clock minus the stream's latency), not when the block reached us.
//
// Threads: the blocks are delivered on the capture's own thread (named `threadName`,
// "capture.audio" by default); start and stop belong to the owner's thread.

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
    // `answerTime`: how long start() waits for the server before it gives up. `source`: the
    // source to record; empty for the monitor of the default output.
    PulseMonitorCapture(int sampleRate, int channels, CaptureStream::AudioOutput output,
                        std::chrono::milliseconds answerTime = std::chrono::seconds(10), std::string source = {},
                        std::string threadName = "capture.audio");
    ~PulseMonitorCapture();
    PulseMonitorCapture(const PulseMonitorCapture&) = delete;
    PulseMonitorCapture& operator=(const PulseMonitorCapture&) = delete;

    // Returns once the stream records, or with the reason it cannot (kPulseDomain; code
    // kPulseAccessDenied when the server or the source refuses us, kPulseNoSource when the
    // named source does not exist).
    Status start();
    // When it returns no block is being delivered and none will be.
    void stop();
    // The source recorded ("zv.monitor"); empty before start.
    const std::string& sourceName() const { return source_; }

private:
    struct Loop;
    void run(std::shared_ptr<Loop> loop);

    int sampleRate_;
    int channels_;
    std::chrono::milliseconds answerTime_;
    CaptureStream::AudioOutput output_;
    std::string requestedSource_;
    std::string threadName_;
    std::string source_;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace zv
