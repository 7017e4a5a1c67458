// The stall meter sees the main thread's busy spans between waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "support/stall_meter.h"

namespace zv::testing {
namespace {

TEST(StallMeter, MeasuresABusySpanBetweenWaits)
{
    StallMeter meter;
    // Busy until 40 ms have passed since a probe posted inside the span: on a loaded machine
    // the prober may post late, and the meter can only see the span from that probe on.
    QTimer::singleShot(0, [&meter] {
        const auto start = std::chrono::steady_clock::now();
        auto firstInside = start;
        while (firstInside == start) {
            if (const auto posted = meter.lastProbePosted(); posted > start) firstInside = posted;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_until(firstInside + std::chrono::milliseconds(40));
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_GE(meter.longestMs(), 35);
    EXPECT_GE(meter.countOver(35), 1);
    meter.reset();
    EXPECT_TRUE(meter.spans().empty());
}

}  // namespace
}  // namespace zv::testing
