#pragma once
// A microphone through PulseAudio: which source is one, and a record stream on a named source,
// 32-bit float in fragments of about 10 ms.
//
// Microphones are the server's sources that are not the monitor of an output.
//
// Time: each block's presentation time is when its first sample was heard (capture clock minus
// the stream's latency).
//
// Threads: the lookup runs on any thread; the blocks are delivered on the stream's own thread
// (named `threadName`); start and stop belong to the owner's thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/error.h"
#include "platform/capture_stream.h"

namespace zv {

// The source `name` when it is a microphone present now; else the server's default source
// when it is a microphone; else the first microphone. None without a server (or one that does
// not answer within `answerTime`) or without a microphone.
std::optional<std::string> findPulseMicrophone(const std::optional<std::string>& name,
                                               std::chrono::milliseconds answerTime = std::chrono::seconds(5));

class PulseSourceCapture {
public:
    using Output = std::function<void(AudioSample)>;

    PulseSourceCapture(std::string source, int sampleRate, int channels, std::string threadName,
                       std::chrono::milliseconds answerTime = std::chrono::seconds(5));
    ~PulseSourceCapture();
    PulseSourceCapture(const PulseSourceCapture&) = delete;
    PulseSourceCapture& operator=(const PulseSourceCapture&) = delete;

    // Returns once the stream records, or with the reason it cannot (kPulseDomain).
    Status start(Output output);
    // When it returns no block is being delivered and none will be.
    void stop();

private:
    struct Loop;
    void run(std::shared_ptr<Loop> loop);

    std::string source_;
    int sampleRate_;
    int channels_;
    std::string threadName_;
    std::chrono::milliseconds answerTime_;
    Output output_;
    std::shared_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace zv
