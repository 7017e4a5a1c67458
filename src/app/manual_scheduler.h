#pragma once
// A scheduler whose clock moves only through advance(): timers fire in the order of their
// due time (equal times in the order they were scheduled), each with the clock set to its
// due time, so a timer scheduled by a firing timer is measured from that moment. For tests
// and tools that must not depend on the wall clock.

#include <map>
#include <utility>

#include "app/scheduler.h"

namespace zv {

class ManualScheduler final : public Scheduler {
public:
    TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool pending(TimerId id) const override;

    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return now_; }
    std::size_t pendingCount() const { return timers_.size(); }

private:
    // Keyed by (due time, id): ids grow, so equal times keep their scheduling order.
    std::map<std::pair<std::chrono::milliseconds, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, std::chrono::milliseconds> dueOf_;
    std::chrono::milliseconds now_{0};
    TimerId next_ = 1;
};

}  // namespace zv
