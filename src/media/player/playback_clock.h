#pragma once
// The master clock of one playback run, in seconds of the item's timeline.
//
// It starts at the run's start position and stands there until the run knows how its
// sound plays: then it follows the sound stream's own clock (start + seconds heard), or,
// without sound, the steady clock. A run whose sound fails switches to the steady clock
// from the reading it had, so the picture never jumps or stalls.
//
// Threads: any thread may read it and switch it; the stream it follows must outlive the
// following (switch to freeze() before the stream goes).

#include <chrono>
#include <mutex>

#include "media/player/audio_output.h"

namespace zv {

class PlaybackClock {
public:
    explicit PlaybackClock(double startSeconds);

    void followAudio(const AudioStream* stream);
    void followSteadyClock();
    // Holds the current reading from now on.
    void freeze();

    double now() const;
    double startSeconds() const { return start_; }

private:
    enum class Mode { waiting, audio, steady, frozen };
    double readLocked() const;

    const double start_;
    mutable std::mutex mutex_;
    Mode mode_ = Mode::waiting;
    const AudioStream* stream_ = nullptr;
    double base_ = 0;  // reading when the steady clock took over, or the frozen reading
    std::chrono::steady_clock::time_point anchor_;
};

}  // namespace zv
