#pragma once
// The one way the application state waits: every delay (debounced refreshes, the hint's 4 s,
// the layout save's 500 ms) is a timer of a Scheduler. The program uses QtScheduler (QTimer on
// the main thread); tests use ManualScheduler, a clock that only moves when the test says so.
//
// Thread: main thread only, for scheduling, cancelling and running.

#include <chrono>
#include <cstdint>
#include <functional>

namespace zv {

using TimerId = std::uint64_t;

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs `fn` once on the main thread `delay` after now, unless cancelled first.
    // Never runs `fn` inside this call. Ids are never 0 and never reused.
    virtual TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // Forgets a pending timer; an id that already ran, was cancelled or is 0 is ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool pending(TimerId id) const = 0;
};

// A slot that holds at most one pending timer: starting a new one cancels the old one.
class TimerSlot {
public:
    bool pending(const Scheduler& scheduler) const { return id_ != 0 && scheduler.pending(id_); }
    void cancel(Scheduler& scheduler)
    {
        scheduler.cancel(id_);
        id_ = 0;
    }
    void start(Scheduler& scheduler, std::chrono::milliseconds delay, std::function<void()> fn)
    {
        cancel(scheduler);
        id_ = scheduler.after(delay, std::move(fn));
    }

private:
    TimerId id_ = 0;
};

}  // namespace zv
