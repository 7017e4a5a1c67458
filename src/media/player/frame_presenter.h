#pragma once
// Shows composed frames at their time on a master clock.
//
// A frame waits until the clock reaches its time and then goes to the sink. A frame that
// is more than one frame duration late by then (or that came without a picture because
// it was already late when it was due to be composed) is dropped and counted instead.
//
// Threads: present() runs on the presenting thread; the counters may be read from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "base/media_time.h"
#include "base/rgba_buffer.h"
#include "media/frame_loop.h"

namespace zv {

struct PresentedFrame {
    MediaTime time;       // on the item's timeline: the time the picture was composed for
    RgbaBuffer image;     // the video composition's picture
    double clock = 0;     // the master clock's reading when the frame was handed over
};

// Receives every frame shown (a later player view paints the newest one). Called on the
// player's presenting or seeking thread, one frame at a time, never concurrently.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void presentFrame(const PresentedFrame& frame) = 0;
};

class FramePresenter {
public:
    using Show = std::function<void(const PresentedFrame&)>;
    FramePresenter(std::function<double()> clock, int fps, Show show);

    // True when a frame for `time` would be dropped at this instant.
    bool isLate(const MediaTime& time) const;
    // Waits for the frame's time, then shows or drops it. Returns at once when `stop` is requested.
    void present(ComposedVideoFrame&& frame, std::stop_token stop);

    int64_t presented() const { return presented_.load(); }
    int64_t dropped() const { return dropped_.load(); }

private:
    std::function<double()> clock_;
    double frameSeconds_;
    Show show_;
    std::atomic<int64_t> presented_{0};
    std::atomic<int64_t> dropped_{0};
};

}  // namespace zv
