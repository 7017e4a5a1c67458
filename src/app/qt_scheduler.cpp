/*
 * Runs each scheduled call once after its delay, on a single-shot precise QTimer parented to a
 * private QObject. Timers are kept in a map under increasing ids. `cancel` stops and removes a
 * timer, and `pending` reports whether its id is still in the map.
 */
#include "app/qt_scheduler.h"

#include <QTimer>

namespace zv {

QtScheduler::QtScheduler() : owner_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

TimerId QtScheduler::after(std::chrono::milliseconds delay, std::function<void()> fn)
{
    const TimerId id = next_++;
    auto* timer = new QTimer(owner_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, owner_.get(), [this, id, timer, fn = std::move(fn)] {
        // The entry goes first: `fn` may schedule or cancel timers of its own.
        timers_.erase(id);
        // Uses `deleteLater` rather than `delete` because the timer is still emitting its own
        // timeout here.
        timer->deleteLater();
        fn();
    });
    timers_[id] = timer;
    timer->start(delay);
    return id;
}

void QtScheduler::cancel(TimerId id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // Stopping first keeps the timeout from firing before the deferred deletion happens.
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

bool QtScheduler::pending(TimerId id) const
{
    return timers_.contains(id);
}

}  // namespace zv
