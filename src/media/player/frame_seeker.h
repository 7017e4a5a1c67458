#pragma once
// Draws the single frame a paused player shows: the frame at a seek target, and the same
// frame again when the video composition is replaced.
//
// It keeps the source pictures of the last frame it drew, so a re-composition costs one
// compositor call and no decoding. Its frame source (and so its decoders) lives as long as
// the item: a seek near the last one decodes forward from where it is instead of starting
// over.
//
// One job waits at most: a new seek replaces a waiting one (which finishes as not done);
// a re-composition waiting behind a seek is dropped, since the seek draws with the newest
// video composition anyway.
//
// Threads: jobs are posted from the player's thread; they run on the seeker's own thread,
// which also calls `show` and the job's `done`.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.h"
#include "base/media_time.h"
#include "media/composition.h"
#include "media/frame_loop.h"
#include "media/frame_source.h"
#include "media/player/frame_presenter.h"
#include "media/player/video_slot.h"

namespace zv {

struct SeekJob {
    std::shared_ptr<const Composition> composition;  // the item's; a new one drops the kept pictures
    std::shared_ptr<VideoSlot> video;
    MediaTime time;              // on the item's timeline
    bool recompose = false;      // draw the kept pictures again instead of seeking
    uint64_t epoch = 0;          // handed to `show`, which decides whether the frame is still wanted
    // Called on the seeker's thread: true when the frame was drawn (or there was nothing to
    // draw), false when the job was replaced or failed (with the error then).
    std::function<void(bool done, std::optional<Error> error)> done;
};

class FrameSeeker {
public:
    using Show = std::function<void(const PresentedFrame&, uint64_t epoch)>;
    explicit FrameSeeker(Show show);
    ~FrameSeeker();
    FrameSeeker(const FrameSeeker&) = delete;
    FrameSeeker& operator=(const FrameSeeker&) = delete;

    void post(SeekJob job);

private:
    void run(std::stop_token stop);
    void execute(SeekJob& job);

    Show show_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<SeekJob> waiting_;

    // Only the seeker's thread touches these.
    std::shared_ptr<const Composition> composition_;
    std::vector<int32_t> trackIDs_;
    std::unique_ptr<CompositionFrameSource> source_;
    std::optional<VideoFrameRequest> kept_;

    std::jthread thread_;
};

}  // namespace zv
