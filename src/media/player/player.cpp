/*
 * Implements the player on the main thread around a shared Core, which holds the current item, the
 * position, the active PlaybackRun, the paused-frame FrameSeeker and a Ticker for periodic time
 * reports. Playing starts a run from the position. Pausing, or seeking while paused, stops any run
 * and posts a job to the seeker. Each change of position advances the SinkGate's epoch, so frames
 * drawn for an older position or run are discarded before they reach the sink. Callbacks from the
 * run, seeker and ticker threads come back through runOnMain and hold only a weak reference to
 * Core, so they do nothing once the player is gone.
 */
#include "media/player/player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/dispatch.h"
#include "media/media_error.h"
#include "media/player/frame_seeker.h"
#include "media/player/playback_run.h"
#include "media/player/video_slot.h"

namespace zv {
namespace {

// Fine enough for the times callers seek to (1/600, 1/2400 s), frame times and samples.
constexpr int32_t kTimescale = 48000;

// Hands frames to the sink, one at a time, only while their epoch is the current one: a
// frame drawn for a position the player has already left never reaches the view.
class SinkGate {
public:
    void setSink(std::shared_ptr<FrameSink> sink)
    {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }
    // Advancing makes every frame tagged with an older epoch fail the check in show().
    uint64_t advance() { return ++epoch_; }
    uint64_t epoch() const { return epoch_.load(); }
    void show(const PresentedFrame& frame, uint64_t epoch)
    {
        std::lock_guard lock(mutex_);
        // The check and the sink call run under the same mutex as setSink(), so frames arrive one
        // at a time and never reach a sink after it has been swapped out.
        if (epoch != epoch_.load() || !sink_) return;
        sink_->presentFrame(frame);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<FrameSink> sink_;
    std::atomic<uint64_t> epoch_{0};
};

// Calls for periodic time reports from its own thread while the player plays.
class Ticker {
public:
    using Post = std::function<void(Player::ObserverToken)>;
    explicit Ticker(Post post) : post_(std::move(post))
    {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~Ticker()
    {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }

    void add(Player::ObserverToken token, double interval)
    {
        std::lock_guard lock(mutex_);
        // The first due time uses the interval as given; later steps use the interval raised to at
        // least a millisecond.
        entries_.push_back(Entry{token, std::max(interval, 0.001), Clock::now() + toDuration(interval), false});
        wake_.notify_all();
    }
    void remove(Player::ObserverToken token)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
    }
    void setRunning(bool running)
    {
        std::lock_guard lock(mutex_);
        // Playing again puts each due time a full interval from now, so reports do not fire in a
        // burst after a pause.
        if (running && !running_)
            for (Entry& e : entries_) e.due = Clock::now() + toDuration(e.interval);
        running_ = running;
        wake_.notify_all();
    }
    // The report of `token` was delivered: the next one may be posted.
    void delivered(Player::ObserverToken token)
    {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_)
            if (e.token == token) e.pending = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Player::ObserverToken token;
        double interval;
        Clock::time_point due;
        bool pending;  // posted and not yet delivered: a busy main thread gets no backlog
    };
    static Clock::duration toDuration(double seconds)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void run(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (!running_ || entries_.empty()) {
                // Sleeps until reports are running and an observer exists; continue then rechecks
                // the stop request and the state.
                wake_.wait(lock, stop, [&] { return running_ && !entries_.empty(); });
                continue;
            }
            const auto next = std::min_element(entries_.begin(), entries_.end(),
                                               [](const Entry& a, const Entry& b) { return a.due < b.due; });
            const Clock::time_point due = next->due;
            if (Clock::now() < due) {
                // The predicate is always false, so only the due time or a stop request ends this
                // wait.
                wake_.wait_until(lock, stop, due, [] { return false; });
                continue;
            }
            std::vector<Player::ObserverToken> toPost;
            const auto now = Clock::now();
            for (Entry& e : entries_) {
                if (e.due > now) continue;
                e.due += toDuration(e.interval);
                // A due time still in the past after one step, as after a long stall, moves to a
                // full interval from now instead of firing repeatedly to catch up. Example:
                // interval 0.1 s, due 1.0 s, now 1.35 s; 1.1 s is still past, so the next due time
                // is 1.45 s.
                if (e.due <= now) e.due = now + toDuration(e.interval);
                if (!e.pending) {
                    e.pending = true;
                    toPost.push_back(e.token);
                }
            }
            // Posting outside the lock keeps add(), remove() and delivered() on the main thread
            // from waiting while posts are made.
            lock.unlock();
            for (auto token : toPost) post_(token);
            lock.lock();
        }
    }

    Post post_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<Entry> entries_;
    bool running_ = false;
    std::jthread thread_;
};

}  // namespace

struct Player::Core : std::enable_shared_from_this<Player::Core> {
    std::shared_ptr<AudioOutput> output;
    std::shared_ptr<SinkGate> gate = std::make_shared<SinkGate>();

    // Main thread only.
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<VideoSlot> slot;
    double rate = 0;
    MediaTime position = MediaTime::zero();
    std::unique_ptr<PlaybackRun> run;
    uint64_t runId = 0;
    std::vector<SeekCompletion> runSeeks;  // seeks made while playing, done at the run's first frame
    std::map<ObserverToken, TimeObserver> observers;
    ObserverToken nextToken = 1;
    ErrorHandler onError;
    bool soundProblemReported = false;
    PlayerStatistics finished;  // totals of the runs already stopped

    // Made last, destroyed first: their threads call into the members above.
    std::unique_ptr<FrameSeeker> seeker;
    std::unique_ptr<Ticker> ticker;

    std::weak_ptr<Core> weak() { return weak_from_this(); }

    void start()
    {
        auto gateRef = gate;
        // The seeker's callback holds the gate through its own shared_ptr and does not touch Core.
        seeker = std::make_unique<FrameSeeker>(
            [gateRef](const PresentedFrame& frame, uint64_t epoch) { gateRef->show(frame, epoch); });
        ticker = std::make_unique<Ticker>([w = weak()](ObserverToken token) {
            runOnMain([w, token] {
                if (auto core = w.lock()) core->tick(token);
            });
        });
    }

    void shutdown()
    {
        // The ticker goes first so no more reports are posted; the run stops before the seeker
        // goes; clearing the item's callback keeps a later composition change from reaching this
        // Core.
        ticker.reset();
        stopRun();
        seeker.reset();
        if (item) item->videoCompositionChanged_ = nullptr;
    }

    MediaTime duration() const { return item ? item->duration() : MediaTime::zero(); }

    MediaTime clamped(MediaTime t) const
    {
        if (!t.isValid() || t < MediaTime::zero()) return MediaTime::zero();
        return min(t, duration());
    }

    MediaTime now() const
    {
        if (!item) return MediaTime::zero();
        // While a run exists, the time comes from its clock, converted at kTimescale and clamped
        // to the item's duration.
        if (run) return clamped(MediaTime::fromSeconds(run->now(), kTimescale));
        return clamped(position);
    }

    void tick(ObserverToken token)
    {
        if (ticker) ticker->delivered(token);
        // Reports that arrive after a pause are ignored, but delivered() above has already freed
        // the token for its next report.
        if (rate == 0) return;
        if (auto found = observers.find(token); found != observers.end()) {
            TimeObserver callback = found->second;  // the callback may remove itself
            callback(now());
        }
    }

    // One report to every observer, after the current call has returned.
    void reportSoon()
    {
        runOnMain([w = weak()] {
            auto core = w.lock();
            if (!core) return;
            std::vector<ObserverToken> tokens;
            // Tokens are copied first because a callback may add or remove observers during the
            // walk.
            for (const auto& [token, callback] : core->observers) tokens.push_back(token);
            for (ObserverToken token : tokens)
                if (auto found = core->observers.find(token); found != core->observers.end()) {
                    TimeObserver callback = found->second;
                    callback(core->now());
                }
        });
    }

    // Calls `completion` from the event loop, unless the player is gone by then.
    void finishLater(SeekCompletion completion, bool finished)
    {
        if (!completion) return;
        runOnMain([w = weak(), completion = std::move(completion), finished] {
            // The completion is dropped if Core has been destroyed before the event loop reaches
            // it.
            if (w.lock()) completion(finished);
        });
    }

    void report(const Error& error)
    {
        if (onError) onError(error);
    }

    void stopRun()
    {
        if (!run) return;
        run->stop();
        // The run's counts are added before it is destroyed, so statistics() stays cumulative
        // across runs.
        finished.presentedFrames += run->presentedFrames();
        finished.droppedFrames += run->droppedFrames();
        finished.underruns += run->underruns();
        run.reset();
        // Seeks still waiting for this run's first frame finish as not done.
        for (auto& completion : runSeeks) finishLater(std::move(completion), false);
        runSeeks.clear();
    }

    void startRun()
    {
        stopRun();
        // The new epoch stops frames from the previous run, or from a pending seeker job, from
        // reaching the sink.
        const uint64_t epoch = gate->advance();
        const uint64_t id = ++runId;
        PlaybackRunSetup setup;
        setup.composition = item->composition();
        setup.audioMix = item->audioMix();
        setup.video = slot;
        setup.start = clamped(position);
        setup.end = duration();
        setup.output = output.get();
        setup.show = [gateRef = gate, epoch](const PresentedFrame& frame) { gateRef->show(frame, epoch); };
        // onMain runs a body on the main thread only while the run with this id is still the
        // current one, so callbacks from a stopped run are ignored.
        auto onMain = [w = weak(), id](auto body) {
            runOnMain([w, id, body = std::move(body)] {
                auto core = w.lock();
                if (core && core->run && core->runId == id) body(*core);
            });
        };
        setup.onStarted = [onMain] {
            onMain([](Core& core) {
                // Moved out first so that a completion which seeks again, and so adds to runSeeks,
                // does not change the list being walked.
                auto seeks = std::move(core.runSeeks);
                core.runSeeks.clear();
                for (auto& completion : seeks)
                    if (completion) completion(true);
            });
        };
        setup.onEnded = [onMain] { onMain([](Core& core) { core.reachedEnd(); }); };
        // Unlike the other callbacks this does not check the run id, and since
        // soundProblemReported is never reset, a sound problem is reported once per player.
        setup.onSoundUnavailable = [w = weak()](const Error& error) {
            runOnMain([w, error] {
                auto core = w.lock();
                if (!core || core->soundProblemReported) return;
                core->soundProblemReported = true;
                core->report(error);
            });
        };
        setup.onFailed = [onMain](const Error& error) { onMain([error](Core& core) { core.report(error); }); };
        run = std::make_unique<PlaybackRun>(std::move(setup));
    }

    // Shows the frame at `position` while paused and keeps its source pictures.
    void holdFrame(SeekCompletion completion = {})
    {
        SeekJob job;
        job.composition = item->composition();
        job.video = slot;
        job.time = clamped(position);
        // The job takes the current epoch, so callers advance the gate first whenever the old
        // picture must stop showing.
        job.epoch = gate->epoch();
        job.done = [w = weak(), completion = std::move(completion)](bool done, std::optional<Error> error) {
            runOnMain([w, completion, done, error] {
                auto core = w.lock();
                if (!core) return;
                // An error goes to the error handler before the completion is called.
                if (error) core->report(*error);
                if (completion) completion(done);
            });
        };
        seeker->post(std::move(job));
    }

    void reachedEnd()
    {
        stopRun();
        // Setting the position to the duration makes both the held frame and now() report the end.
        position = duration();
        rate = 0;
        ticker->setRunning(false);
        gate->advance();
        holdFrame();
        reportSoon();
    }

    void videoCompositionChanged(const PlayerItem* changed)
    {
        if (!item || changed != item.get()) return;
        const auto before = slot->get();
        const auto after = item->videoComposition();
        slot->set(after);
        if (run) {
            // Frames already in the loop were read for the old tracks: a new set of source
            // tracks or a new frame rate needs a new loop, from where playback is.
            const bool sameShape = before && after && before->trackIDs == after->trackIDs && before->fps == after->fps;
            if (!sameShape) {
                position = now();
                startRun();
            }
            return;
        }
        SeekJob job;
        job.composition = item->composition();
        job.video = slot;
        job.time = clamped(position);
        // While paused, only the kept source pictures are composed again; the epoch stays the
        // same, so the redraw replaces the picture already shown.
        job.recompose = true;
        job.epoch = gate->epoch();
        seeker->post(std::move(job));
    }
};

Player::Player(std::shared_ptr<AudioOutput> output) : core_(std::make_shared<Core>())
{
    core_->output = std::move(output);
    core_->start();
}

Player::~Player()
{
    core_->shutdown();
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    Core& c = *core_;
    c.stopRun();
    // Clearing the old item's callback stops a later change in it from reaching this player.
    if (c.item) c.item->videoCompositionChanged_ = nullptr;
    c.item = std::move(item);
    c.position = MediaTime::zero();
    c.gate->advance();
    if (!c.item) {
        c.slot.reset();
        c.reportSoon();
        return;
    }
    c.slot = std::make_shared<VideoSlot>();
    c.slot->set(c.item->videoComposition());
    // The raw pointer lets videoCompositionChanged() ignore a call from an item that is no longer
    // current.
    c.item->videoCompositionChanged_ = [w = c.weak(), raw = c.item.get()] {
        if (auto core = w.lock()) core->videoCompositionChanged(raw);
    };
    if (c.rate != 0) c.startRun();
    else c.holdFrame();
    c.reportSoon();
}

std::shared_ptr<PlayerItem> Player::currentItem() const
{
    return core_->item;
}

void Player::play()
{
    Core& c = *core_;
    // When already playing, nothing starts again and nothing is reported.
    if (c.rate != 0) return;
    c.rate = 1;
    c.ticker->setRunning(true);
    if (c.item) c.startRun();
    c.reportSoon();
}

void Player::pause()
{
    Core& c = *core_;
    if (c.rate == 0) return;
    // The clock must be read before stopRun() destroys the run; after that, now() returns the
    // stored position.
    if (c.run) c.position = c.now();
    c.stopRun();
    c.rate = 0;
    c.ticker->setRunning(false);
    c.gate->advance();
    if (c.item) c.holdFrame();
    c.reportSoon();
}

double Player::rate() const
{
    return core_->rate;
}

MediaTime Player::currentTime() const
{
    return core_->now();
}

void Player::seek(const MediaTime& time, const MediaTime&, const MediaTime&, SeekCompletion completion)
{
    Core& c = *core_;
    if (!c.item) {
        c.finishLater(std::move(completion), false);
        return;
    }
    c.position = c.clamped(time);
    if (c.rate != 0) {
        c.startRun();  // ends the previous run, whose waiting seeks finish as not done
        // Pushed after startRun(), so the stopRun() inside it does not finish this completion; it
        // completes at the new run's first frame.
        c.runSeeks.push_back(std::move(completion));
    } else {
        // Advancing before holding stops frames that earlier seeks are still drawing from reaching
        // the sink.
        c.gate->advance();
        c.holdFrame(std::move(completion));
    }
    c.reportSoon();
}

Player::ObserverToken Player::addPeriodicTimeObserver(const MediaTime& interval, TimeObserver callback)
{
    Core& c = *core_;
    const ObserverToken token = c.nextToken++;
    c.observers.emplace(token, std::move(callback));
    // An invalid or non-positive interval falls back to 1/30 s.
    const double seconds = interval.isValid() && interval.value > 0 ? interval.seconds() : 1.0 / 30;
    c.ticker->add(token, seconds);
    return token;
}

void Player::removeTimeObserver(ObserverToken token)
{
    core_->observers.erase(token);
    // Erasing the observer first means a report already queued finds no callback, so tick() does
    // nothing for it.
    core_->ticker->remove(token);
}

void Player::setFrameSink(std::shared_ptr<FrameSink> sink)
{
    core_->gate->setSink(std::move(sink));
}

void Player::setErrorHandler(ErrorHandler handler)
{
    core_->onError = std::move(handler);
}

PlayerStatistics Player::statistics() const
{
    const Core& c = *core_;
    // The totals of finished runs plus the live run's counts so far.
    PlayerStatistics total = c.finished;
    if (c.run) {
        total.presentedFrames += c.run->presentedFrames();
        total.droppedFrames += c.run->droppedFrames();
        total.underruns += c.run->underruns();
    }
    return total;
}

}  // namespace zv
