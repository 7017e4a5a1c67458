/*
 * Drives one playback run with two threads started in the constructor. The sound thread opens the
 * output, renders the mix in chunks and writes them; the frame thread runs the video frame loop
 * and hands each composed frame to a FramePresenter timed by the run's clock. Both threads report
 * readiness through frameReady() and soundReady(), and the later report starts either the stream
 * or the steady clock. The sound thread leaves the clock on the steady clock when it finishes; the
 * frame thread then waits in waitForEnd() until the clock reaches the end. stop() signals both
 * threads through one shared stop source and saves the stream's underrun count before releasing
 * it.
 */
#include "media/player/playback_run.h"

#include <algorithm>
#include <condition_variable>
#include <vector>

#include "media/audio_renderer.h"
#include "media/cpu_cores.h"
#include "media/frame_loop.h"

namespace zv {
namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
// About 21 ms per write: small enough that a stop is seen quickly, large enough that the
// renderer's per-call work stays negligible.
constexpr int64_t kChunkFrames = 1024;

// The predicate is always false, so only the timeout or a stop request ends the wait.
void nap(std::stop_token stop, std::chrono::milliseconds length)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, length, [] { return false; });
}

}  // namespace

VideoFrameLoopOptions playbackFrameLoopOptions(const ExportVideoComposition& video, const TimeRange& range)
{
    VideoFrameLoopOptions loop;
    loop.trackIDs = video.trackIDs;
    loop.range = range;
    loop.fps = video.fps;
    // Example: eight usable cores and a thread-safe compositor give four composing threads and
    // eight frames in flight; a compositor that is not thread-safe gets one thread and five in
    // flight.
    loop.composeThreads = video.compositorIsThreadSafe ? std::clamp(usableCpuCount(), 1, 4) : 1;
    loop.maxFramesInFlight = loop.composeThreads + 4;
    loop.decoder.maxThreads = 4;
    return loop;
}

PlaybackRun::PlaybackRun(PlaybackRunSetup setup) : setup_(std::move(setup)), clock_(setup_.start.seconds())
{
    // The jthreads' own stop tokens are ignored: both threads watch the shared stop_ source, so
    // one request in stop() reaches both. setup_ and clock_ are already initialised when the
    // threads start.
    sound_ = std::jthread([this](std::stop_token) { runSound(stop_.get_token()); });
    frames_ = std::jthread([this](std::stop_token) { runFrames(stop_.get_token()); });
}

PlaybackRun::~PlaybackRun()
{
    stop();
}

void PlaybackRun::stop()
{
    stop_.request_stop();
    {
        std::lock_guard lock(streamMutex_);
        if (stream_) stream_->flush();  // silent at once, before the threads have wound down
    }
    if (sound_.joinable()) sound_.join();
    if (frames_.joinable()) frames_.join();
    // Freezing before the stream is released keeps the clock from reading a destroyed stream,
    // while now() still returns where playback stopped.
    clock_.freeze();
    std::lock_guard lock(streamMutex_);
    if (stream_) {
        // Saved so that underruns() still answers after the stream is gone.
        finalUnderruns_ = stream_->underruns();
        stream_.reset();
    }
}

int64_t PlaybackRun::underruns() const
{
    std::lock_guard lock(streamMutex_);
    return stream_ ? stream_->underruns() : finalUnderruns_;
}

void PlaybackRun::started()
{
    // exchange lets only the first caller fire the callback, although both threads and the
    // presenter's show call here.
    if (!startedSent_.exchange(true) && setup_.onStarted) setup_.onStarted();
}

void PlaybackRun::frameReady()
{
    std::lock_guard lock(beginMutex_);
    frameReady_ = true;
    beginLocked();
}

void PlaybackRun::soundReady(AudioStream* stream)
{
    std::lock_guard lock(beginMutex_);
    soundReady_ = true;
    soundToStart_ = stream;
    beginLocked();
}

void PlaybackRun::beginLocked()
{
    // The mutex orders the two threads, so exactly one of them finds both flags set, and begun_
    // keeps the start from running twice.
    if (begun_ || !frameReady_ || !soundReady_) return;
    begun_ = true;
    if (soundToStart_) soundToStart_->start();  // the clock follows it already, standing at the start
    else clock_.followSteadyClock();
}

void PlaybackRun::runSound(std::stop_token stop)
{
    const Composition& composition = *setup_.composition;
    // With no audio tracks or no output, the sound counts as ready without a stream, so the steady
    // clock will drive the frames.
    if (composition.tracksWithMediaType(MediaType::audio).empty() || !setup_.output) {
        soundReady(nullptr);
        return;
    }
    auto opened = setup_.output->open(kSampleRate, kChannels);
    if (!opened) {
        soundReady(nullptr);
        if (setup_.onSoundUnavailable) setup_.onSoundUnavailable(opened.error());
        return;
    }
    AudioStream* stream = opened->get();
    {
        std::lock_guard lock(streamMutex_);
        stream_ = std::move(*opened);
        // A stop that arrived before the stream was stored missed the flush in stop(), so the
        // flush is done here.
        if (stop.stop_requested()) stream_->flush();
    }
    // The clock follows the stream before the stream is started, so it stands at the start until
    // beginLocked() starts the stream.
    clock_.followAudio(stream);
    soundReady(stream);

    AudioRenderer renderer(composition, setup_.audioMix ? &*setup_.audioMix : nullptr,
                           TimeRange::fromStartEnd(setup_.start, setup_.end), kSampleRate, kChannels);
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * kChannels);
    bool complete = false;
    while (!stop.stop_requested()) {
        auto got = renderer.read(chunk);
        if (!got) {
            clock_.followSteadyClock();
            if (setup_.onFailed) setup_.onFailed(got.error());
            break;
        }
        // A read of zero frames means the renderer has reached the end of the range.
        if (*got == 0) {
            complete = true;
            break;
        }
        if (Status s = stream->write(std::span<const float>(chunk.data(), static_cast<size_t>(*got) * kChannels), stop);
            !s) {
            clock_.followSteadyClock();
            if (setup_.onSoundUnavailable) setup_.onSoundUnavailable(s.error());
            break;
        }
    }
    // Draining lets the last written samples play out before the clock leaves the stream.
    if (complete && !stop.stop_requested()) (void)stream->drain(stop);
    // Nothing more will be heard: the clock runs on by itself to the end (it is there
    // already after a drained stream, give or take a sample).
    clock_.followSteadyClock();
}

void PlaybackRun::runFrames(std::stop_token stop)
{
    const std::shared_ptr<const ExportVideoComposition> video = setup_.video ? setup_.video->get() : nullptr;
    if (!video || !video->compositor || video->fps <= 0) {
        frameReady();
        started();
        waitForEnd(stop);
        return;
    }
    FramePresenter presenter([this] { return clock_.now(); }, video->fps, [this](const PresentedFrame& frame) {
        if (setup_.show) setup_.show(frame);
        started();
    });

    VideoFrameLoopOptions loop = playbackFrameLoopOptions(*video, TimeRange::fromStartEnd(setup_.start, setup_.end));
    loop.stop = stop;

    // A frame already late when its turn to be composed comes is skipped, so that a slow
    // stretch catches up instead of falling further behind. The video composition is read
    // per frame: a replacement while playing shows from the next frame on.
    const VideoFrameCompositor compose = [&](const VideoFrameRequest& request) -> Result<RgbaBuffer> {
        // An empty buffer marks the frame as having no picture, and the presenter drops it.
        if (presenter.isLate(request.time)) return RgbaBuffer();
        const auto current = setup_.video->get();
        if (!current || !current->compositor) return RgbaBuffer();
        return current->compositor(request);
    };
    const VideoFrameConsumer consume = [&](ComposedVideoFrame&& frame) -> Status {
        frameReady();
        presenter.present(std::move(frame), stop);
        // Copied into the run's atomics so the main thread can read the counts without touching
        // the presenter, which lives on this thread's stack.
        presented_ = presenter.presented();
        dropped_ = presenter.dropped();
        // If every frame so far was dropped, started() still fires, so onStarted is not held back
        // by a run whose first frames all came late.
        if (presenter.dropped() > 0 && presenter.presented() == 0) started();
        return {};
    };
    const Status result = runVideoFrameLoop(*setup_.composition, loop, compose, {}, consume);
    // Called again after the loop in case no frame was ever consumed, so the clock still starts
    // and onStarted still fires.
    frameReady();
    started();
    // A failure that comes from stopping is not reported.
    if (!result && !stop.stop_requested()) {
        if (setup_.onFailed) setup_.onFailed(result.error());
    }
    waitForEnd(stop);
}

void PlaybackRun::waitForEnd(std::stop_token stop)
{
    const double end = setup_.end.seconds();
    while (!stop.stop_requested()) {
        if (clock_.now() >= end) break;
        nap(stop, std::chrono::milliseconds(5));
    }
    if (!stop.stop_requested() && setup_.onEnded) setup_.onEnded();
}

}  // namespace zv
