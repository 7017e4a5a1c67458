/*
 * Paces composed frames against an external clock. It naps until the clock reaches a frame's time,
 * then shows the frame, or drops it when it is empty or more than one frame late. isLate applies
 * the same lateness test.
 */
#include "media/player/frame_presenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace zv {

FramePresenter::FramePresenter(std::function<double()> clock, int fps, Show show)
    : clock_(std::move(clock)), frameSeconds_(1.0 / std::max(1, fps)), show_(std::move(show))
{
}

bool FramePresenter::isLate(const MediaTime& time) const
{
    return clock_() - time.seconds() > frameSeconds_;
}

void FramePresenter::present(ComposedVideoFrame&& frame, std::stop_token stop)
{
    const double due = frame.time.seconds();
    std::mutex mutex;
    std::condition_variable_any wake;
    for (;;) {
        const double now = clock_();
        if (now >= due) break;
        // Short naps: the clock may be a sound stream's, which can stall or run a little
        // off the steady clock.
        const auto nap = std::chrono::duration<double>(std::min(due - now, 0.010));
        std::unique_lock lock(mutex);
        // The predicate never holds, so each nap ends only on timeout or a stop request.
        wake.wait_for(lock, stop, nap, [] { return false; });
        if (stop.stop_requested()) return;
    }
    const double shownAt = clock_();
    // For example, at 25 fps a frame due at 2.00 s and reached at 2.05 s is dropped.
    if (frame.image.empty() || shownAt - due > frameSeconds_) {
        ++dropped_;
        return;
    }
    ++presented_;
    if (show_) show_(PresentedFrame{frame.time, std::move(frame.image), shownAt});
}

}  // namespace zv
