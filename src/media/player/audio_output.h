#pragma once
// Where the player's sound goes, and the clock it is heard by.
//
// An AudioOutput opens one AudioStream for each stretch of continuous playback (a play,
// a play after a seek); a stream is never reused across a seek or a pause, so its clock
// starts at 0 with its first sample. A stream opens paused: what is written waits until
// start(), so that sound and picture can begin together. Samples are interleaved 32-bit
// float at the stream's rate and channel count.
//
// The stream's clock is the output's own timing of the sample being heard now, in seconds
// of the stream's samples: it stands still before playback starts, while the output runs
// dry and after the last sample; it is not the count of samples written, which runs ahead
// by the output's buffering.
//
// Threads: open() may be called from any thread. One thread writes a stream (write,
// drain); start(), playedSeconds(), underruns() and flush() may be called from any thread at
// any time; the stream is destroyed after its writer has finished.

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

#include "base/error.h"

namespace zv {

class AudioStream {
public:
    virtual ~AudioStream() = default;  // drops whatever is still unplayed

    // Queues every sample, blocking while the output's buffer is full; returns early,
    // without error, once `stop` is requested. Fails when the stream broke.
    virtual Status write(std::span<const float> samples, std::stop_token stop) = 0;
    // Lets the queued samples play (once; later calls do nothing).
    virtual void start() = 0;
    // Blocks until everything queued has been heard, or `stop` is requested.
    virtual Status drain(std::stop_token stop) = 0;
    // Drops everything queued and not yet heard; the sound stops at once.
    virtual void flush() = 0;

    // Seconds of this stream's audio heard so far (see above). Never decreases.
    virtual double playedSeconds() const = 0;
    // Times the output ran dry while playing (before the last sample was queued).
    virtual int64_t underruns() const = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A new playback stream; fails with a readable description when no sound can be
    // played (no sound server, no device).
    virtual Result<std::unique_ptr<AudioStream>> open(int sampleRate, int channels) = 0;
};

}  // namespace zv
