#pragma once
// Scheduler of the running program: one single-shot QTimer per pending call.

#include <map>
#include <memory>

#include <QObject>

#include "app/scheduler.h"

class QTimer;

namespace zv {

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool pending(TimerId id) const override;

private:
    // Parent of the timers, so that they die with the scheduler.
    std::unique_ptr<QObject> owner_;
    std::map<TimerId, QTimer*> timers_;
    TimerId next_ = 1;
};

}  // namespace zv
