/*
 * Derives the clock reading from its mode under one mutex: the start position while waiting, start
 * plus the stream's played seconds, a base plus elapsed steady time, or the frozen base. Each
 * switch stores the reading it leaves as the new base, so the reading continues without a jump.
 */
#include "media/player/playback_clock.h"

namespace zv {

PlaybackClock::PlaybackClock(double startSeconds) : start_(startSeconds), base_(startSeconds) {}

double PlaybackClock::readLocked() const
{
    switch (mode_) {
    case Mode::waiting: return start_;
    case Mode::audio: return start_ + stream_->playedSeconds();
    case Mode::steady: return base_ + std::chrono::duration<double>(std::chrono::steady_clock::now() - anchor_).count();
    case Mode::frozen: break;
    }
    return base_;
}

void PlaybackClock::followAudio(const AudioStream* stream)
{
    std::lock_guard lock(mutex_);
    // Only a clock that is still waiting can attach to a stream; a null stream leaves it waiting.
    if (mode_ != Mode::waiting || !stream) return;
    stream_ = stream;
    mode_ = Mode::audio;
}

void PlaybackClock::followSteadyClock()
{
    std::lock_guard lock(mutex_);
    if (mode_ == Mode::steady || mode_ == Mode::frozen) return;
    base_ = readLocked();
    anchor_ = std::chrono::steady_clock::now();
    mode_ = Mode::steady;
    stream_ = nullptr;
}

void PlaybackClock::freeze()
{
    std::lock_guard lock(mutex_);
    base_ = readLocked();
    mode_ = Mode::frozen;
    stream_ = nullptr;
}

double PlaybackClock::now() const
{
    std::lock_guard lock(mutex_);
    return readLocked();
}

}  // namespace zv
