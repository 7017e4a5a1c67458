#pragma once
// Sound output through PulseAudio: each AudioStream is a playback stream on the default
// sink, 32-bit float samples, about a quarter of a second of buffering.
//
// The stream's clock is PulseAudio's own timing of the sample being heard
// (pa_stream_get_time, interpolated between the server's timing updates, sink latency
// taken off), so the picture follows what the listener hears. Underruns are the server's
// underflow reports while the stream plays, before it drains or is flushed.
//
// The connection to the server is made on the first open() and kept; when the server
// goes away, the next open() connects again.
//
// Failures are kPulseDomain errors (1 setup, 2 no server, 4 the stream failed).
//
// Threads: as AudioOutput and AudioStream say; libpulse runs on the connection's own loop thread.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "media/player/audio_output.h"
#include "platform/pulse_connection.h"

namespace zv {

class PulseOutput final : public AudioOutput {
public:
    explicit PulseOutput(std::string clientName = "Zorvella",
                         std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(3000));

    Result<std::unique_ptr<AudioStream>> open(int sampleRate, int channels) override;

private:
    std::string clientName_;
    std::chrono::milliseconds connectTimeout_;
    std::mutex mutex_;
    std::shared_ptr<PulseConnection> connection_;
};

}  // namespace zv
