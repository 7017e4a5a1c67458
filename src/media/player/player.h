#pragma once
// The preview player: plays one PlayerItem in real time, its sound through an AudioOutput
// and its frames, drawn by the item's video composition, into a FrameSink.
//
// Rate: 1 while playing; 0 when paused or stopped at the item's end (no other rates).
// The master clock of playback is the sound output's own timing of what is heard. Without
// an output, without a sound server or for an item without audio tracks the steady clock
// drives the frames instead; a missing sound server is reported once (error handler), and
// playback never waits for sound that cannot come.
//
// Frames: while playing, each frame is shown at its time on the master clock; a frame more
// than one frame late is dropped and counted. While paused the player shows the frame at
// the current time, composed from the source pictures decoded for it; a seek with zero
// tolerance shows exactly the frame at the target (the player always seeks exactly, so
// other tolerances give the same frame).
//
// Seek, pause and item changes stop the running pipelines through their stop tokens and
// silence the sound at once.
//
// Threads: every method is called on the main thread (the Qt application's thread), and
// every callback (seek completions, time observers, the error handler) is delivered there,
// later, through its event loop. The frame sink is called on the player's own threads.
// Nothing is delivered after the player is destroyed.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"
#include "base/media_time.h"
#include "media/player/audio_output.h"
#include "media/player/frame_presenter.h"
#include "media/player/player_item.h"

namespace zv {

struct PlayerStatistics {
    int64_t presentedFrames = 0;  // frames shown while playing (seek frames not counted)
    int64_t droppedFrames = 0;    // frames dropped for being late
    int64_t underruns = 0;        // times the sound output ran dry
    bool operator==(const PlayerStatistics&) const = default;
};

class Player {
public:
    using SeekCompletion = std::function<void(bool finished)>;
    using TimeObserver = std::function<void(MediaTime time)>;
    using ObserverToken = uint64_t;
    using ErrorHandler = std::function<void(const Error& error)>;

    // `output`: where sound goes; none plays every item silently on the steady clock.
    explicit Player(std::shared_ptr<AudioOutput> output = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Makes `item` (or none) current, at time 0; keeps the rate (a playing player plays
    // the new item from its start). The time observers stay.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    std::shared_ptr<PlayerItem> currentItem() const;

    void play();
    void pause();
    double rate() const;
    // The time on the current item's timeline, within 0 .. its duration (0 without item).
    MediaTime currentTime() const;

    // Moves to `time` (clamped to the item) and shows its frame. `completion` gets true
    // once the frame is shown (while playing: once playback from there has shown its first
    // frame), false when another seek or item change came first or the frame could not be
    // drawn.
    void seek(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
              SeekCompletion completion = {});

    // Calls `callback` with the current time every `interval` while the rate is not 0, and
    // once after each seek and each change of the rate. Returns the token for removal.
    ObserverToken addPeriodicTimeObserver(const MediaTime& interval, TimeObserver callback);
    void removeTimeObserver(ObserverToken token);

    void setFrameSink(std::shared_ptr<FrameSink> sink);
    void setErrorHandler(ErrorHandler handler);

    // Totals over the player's life.
    PlayerStatistics statistics() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace zv
