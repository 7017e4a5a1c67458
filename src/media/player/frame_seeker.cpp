/*
 * Runs seek and re-composition jobs one at a time on a thread of its own, which waits on a slot
 * that holds at most one job. post() fills the slot under the mutex and finishes any job it
 * displaces as not done once the lock is released. run() takes the job from the slot and calls
 * execute(); when a stop is requested, it finishes any job still waiting as not done. execute()
 * rebuilds the frame source when the composition or track set changes, fetches and keeps the
 * source pictures for a seek, then composes them and shows the result with the job's epoch.
 */
#include "media/player/frame_seeker.h"

#include <algorithm>
#include <cmath>

namespace zv {

FrameSeeker::FrameSeeker(Show show) : show_(std::move(show))
{
    // Started after show_ is set, and thread_ is declared last, so run() sees every other member
    // already constructed.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

FrameSeeker::~FrameSeeker()
{
    thread_.request_stop();
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FrameSeeker::post(SeekJob job)
{
    std::optional<SeekJob> replaced;
    {
        std::lock_guard lock(mutex_);
        if (job.recompose && waiting_ && !waiting_->recompose && waiting_->composition == job.composition) {
            replaced = std::move(job);  // the waiting seek draws with the newest composition
        } else {
            if (waiting_) replaced = std::move(waiting_);
            waiting_ = std::move(job);
        }
    }
    wake_.notify_all();
    // The displaced job's done is called outside the lock, so a callback that posts again does not
    // wait on the mutex it would need.
    if (replaced && replaced->done) replaced->done(false, std::nullopt);
}

void FrameSeeker::run(std::stop_token stop)
{
    for (;;) {
        SeekJob job;
        {
            std::unique_lock lock(mutex_);
            // When a stop is requested the loop ends even if a job is waiting; that job is
            // finished as not done after the loop.
            wake_.wait(lock, stop, [&] { return waiting_.has_value(); });
            if (stop.stop_requested()) break;
            job = std::move(*waiting_);
            waiting_.reset();
        }
        execute(job);
    }
    std::optional<SeekJob> left;
    {
        std::lock_guard lock(mutex_);
        left = std::move(waiting_);
    }
    if (left && left->done) left->done(false, std::nullopt);
}

void FrameSeeker::execute(SeekJob& job)
{
    auto finish = [&](bool done, std::optional<Error> error = std::nullopt) {
        if (job.done) job.done(done, std::move(error));
    };
    const auto video = job.video ? job.video->get() : nullptr;
    // No composition, an empty slot, no compositor or a non-positive frame rate leaves nothing to
    // draw, and that counts as done.
    if (!job.composition || !video || !video->compositor || video->fps <= 0) {
        finish(true);
        return;
    }
    if (job.composition != composition_ || video->trackIDs != trackIDs_) {
        composition_ = job.composition;
        trackIDs_ = video->trackIDs;
        VideoDecoderOptions decoder;
        decoder.maxThreads = 4;
        source_ = std::make_unique<CompositionFrameSource>(*composition_, trackIDs_, decoder);
        kept_.reset();
    }

    if (!job.recompose || !kept_) {
        // The picture shown at a time at or past the end is the last frame's.
        const MediaTime duration = composition_->duration();
        const int64_t frames = videoFrameCount(duration, video->fps);
        MediaTime at = job.time.isValid() ? max(job.time, MediaTime::zero()) : MediaTime::zero();
        // Example: at 30 fps with a 2 s composition counted as 60 frames, a seek to 2 s or later
        // draws frame 59 at 59/30 s.
        if (frames > 0 && at >= duration) at = MediaTime{frames - 1, video->fps, true};
        auto sources = source_->framesAt(at);
        // A failed read also discards the kept pictures, so a later re-composition seeks afresh
        // instead of redrawing stale ones.
        if (!sources) {
            kept_.reset();
            finish(false, sources.error());
            return;
        }
        // The epsilon keeps a time that falls exactly on a frame boundary, such as 1/30 s at 30
        // fps, from flooring to the previous index through rounding error.
        const auto index = static_cast<int64_t>(std::floor(at.seconds() * video->fps + 1e-9));
        kept_ = VideoFrameRequest{index, at, std::move(*sources)};
    }
    auto image = video->compositor(*kept_);
    if (!image) {
        finish(false, image.error());
        return;
    }
    // The picture's own time: the last frame's for a seek at or past the end.
    if (show_) show_(PresentedFrame{kept_->time, std::move(*image), kept_->time.seconds()}, job.epoch);
    finish(true);
}

}  // namespace zv
