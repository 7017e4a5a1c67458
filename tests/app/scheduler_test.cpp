/*
 * Tests two schedulers: one advanced by hand and one driven by the Qt event loop. For each, it
 * checks the order timers fire in, that cancelling stops a timer, and what pending reports.
 */
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "app/manual_scheduler.h"
#include "app/qt_scheduler.h"
#include "app_state_fixture.h"

namespace zv {
namespace {

TEST(ManualScheduler, FiresInDueOrderAndMeasuresNestedTimersFromTheirStart)
{
    ManualScheduler clock;
    std::vector<std::pair<std::string, long>> fired;
    const auto note = [&](std::string name) { fired.emplace_back(std::move(name), long(clock.now().count())); };
    clock.after(300ms, [&] { note("c"); });
    // This timer is cancelled before the clock moves, so "never" must not appear.
    const TimerId cancelled = clock.after(100ms, [&] { note("never"); });
    // A timer set from inside a callback counts from the moment it was set: b fires at 200, so
    // nested is due at 350, not at 150.
    clock.after(200ms, [&] {
        note("b");
        clock.after(150ms, [&] { note("nested"); });
    });
    // Same due time as b, and it fires after b: equal times run in the order they were set.
    clock.after(200ms, [&] { note("b2"); });
    clock.cancel(cancelled);
    EXPECT_FALSE(clock.pending(cancelled));
    clock.advance(1s);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, long>>{{"b", 200}, {"b2", 200}, {"c", 300}, {"nested", 350}}));
    // advance moves the clock the full 1 s, even past the last timer at 350.
    EXPECT_EQ(clock.now(), 1000ms);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(QtScheduler, RunsOnTheEventLoopUnlessCancelled)
{
    QtScheduler scheduler;
    std::vector<int> fired;
    const TimerId first = scheduler.after(20ms, [&] { fired.push_back(1); });
    const TimerId second = scheduler.after(10ms, [&] { fired.push_back(2); });
    scheduler.after(0ms, [&] { fired.push_back(3); });
    EXPECT_TRUE(fired.empty());  // never inside the call
    scheduler.cancel(first);
    EXPECT_FALSE(scheduler.pending(first));
    EXPECT_TRUE(scheduler.pending(second));
    // A timer due after the cancelled one: once it has run, a cancelled timer that still fired
    // would have run before it.
    bool later = false;
    scheduler.after(40ms, [&] { later = true; });
    QElapsedTimer timer;
    timer.start();
    while (!(fired.size() >= 2 && later) && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(later);
    // The 0 ms timer fires before the 10 ms one, and the cancelled 20 ms timer never adds its
    // entry.
    EXPECT_EQ(fired, (std::vector<int>{3, 2}));
    EXPECT_FALSE(scheduler.pending(second));
}

}  // namespace
}  // namespace zv
