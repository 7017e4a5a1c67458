#pragma once
// One stretch of continuous playback, from a start position to the item's end: the sound
// rendered into a fresh output stream and the frames composed and shown on the run's
// master clock (PlaybackClock). A pause, seek or item change ends the run; playing again
// starts a new one.
//
// The clock starts once the first frame is composed and the sound is ready (the stream has
// opened, or is known not to play), so that a slow first frame (decoders opening, a seek
// to a key frame) does not leave the picture behind the sound from the outset.
//
// Threads: made, stopped and destroyed on the player's (main) thread. It runs a sound
// thread and a frame thread (which drives the frame loop's own threads); its callbacks
// come from those threads.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/error.h"
#include "base/media_time.h"
#include "media/audio_mix.h"
#include "media/composition.h"
#include "media/export_session.h"
#include "media/frame_loop.h"
#include "media/player/audio_output.h"
#include "media/player/frame_presenter.h"
#include "media/player/playback_clock.h"
#include "media/player/video_slot.h"

namespace zv {

struct PlaybackRunSetup {
    std::shared_ptr<const Composition> composition;
    std::optional<AudioMix> audioMix;
    std::shared_ptr<VideoSlot> video;
    MediaTime start;
    MediaTime end;
    AudioOutput* output = nullptr;  // none: the steady clock drives the frames
    FramePresenter::Show show;
    // Called once, from a run thread, when the first frame was handed over (or at once
    // when the item draws no picture).
    std::function<void()> onStarted;
    // Called once, from a run thread, when the clock has reached the end.
    std::function<void()> onEnded;
    // The sound could not be played; the steady clock took over.
    std::function<void(const Error&)> onSoundUnavailable;
    // Reading or composing failed; the frames stop (the clock keeps running to the end).
    std::function<void(const Error&)> onFailed;
};

// The frame loop settings playback uses for `video` over `range` (without stop token):
// up to four composing threads when the compositor allows several at once, four frames in
// flight beyond them (slack for a stretch of slow frames on a busy machine), four decoding
// threads per source.
VideoFrameLoopOptions playbackFrameLoopOptions(const ExportVideoComposition& video, const TimeRange& range);

class PlaybackRun {
public:
    explicit PlaybackRun(PlaybackRunSetup setup);
    ~PlaybackRun();
    PlaybackRun(const PlaybackRun&) = delete;
    PlaybackRun& operator=(const PlaybackRun&) = delete;

    // Stops both threads (their stop token), silences the stream and waits for them.
    void stop();

    // Seconds on the item's timeline.
    double now() const { return clock_.now(); }
    int64_t presentedFrames() const { return presented_.load(); }
    int64_t droppedFrames() const { return dropped_.load(); }
    int64_t underruns() const;

private:
    void runSound(std::stop_token stop);
    void runFrames(std::stop_token stop);
    void waitForEnd(std::stop_token stop);
    void started();
    // The two halves of the start: the first frame is there (or none will come); the sound
    // stream is open (or none will play). The second to arrive starts the clock.
    void frameReady();
    void soundReady(AudioStream* stream);
    void beginLocked();

    PlaybackRunSetup setup_;
    PlaybackClock clock_;
    std::stop_source stop_;
    std::atomic<bool> startedSent_{false};
    std::mutex beginMutex_;
    bool frameReady_ = false;
    bool soundReady_ = false;
    bool begun_ = false;
    AudioStream* soundToStart_ = nullptr;
    std::atomic<int64_t> presented_{0};
    std::atomic<int64_t> dropped_{0};
    mutable std::mutex streamMutex_;
    std::unique_ptr<AudioStream> stream_;
    int64_t finalUnderruns_ = 0;
    std::jthread sound_;
    std::jthread frames_;
};

}  // namespace zv
