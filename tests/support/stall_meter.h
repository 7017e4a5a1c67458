#pragma once
// Measures how long the main thread stays busy without returning to its event loop; a busy
// span over a frame's time (16 ms) is a stall the user sees as a stuck window.
//
// Qt's event dispatchers (glib and the plain Unix one alike) emit `aboutToBlock` before they
// wait and `awake` only after the events that ended the wait have been dispatched, so the
// span from `awake` to `aboutToBlock` holds the loop's bookkeeping, not the work. The meter
// therefore probes the loop: a helper thread posts a timestamped call to the main thread every
// 2 ms, and a call that runs late shows the main thread was busy that long. Late calls handled
// together (queued behind the same busy stretch) count as one span, of their largest delay.
//
// Thread: created, read and destroyed on the thread whose event loop it watches.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QObject>

namespace zv::testing {

class StallMeter {
public:
    // Watches the current thread's event loop (a QCoreApplication must exist).
    StallMeter();
    ~StallMeter();
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    // Forgets what was measured so far.
    void reset();
    // The busy spans seen since the last reset that lasted over 2 ms, in milliseconds, in order.
    const std::vector<double>& spans() const { return spans_; }
    double longestMs() const;
    int countOver(double ms) const;
    // When the prober last posted a probe. A busy span is seen from the first probe posted
    // inside it, so a prober the system schedules late sees less of the span than there was.
    std::chrono::steady_clock::time_point lastProbePosted() const { return lastPosted_.load(); }

private:
    void handled(std::chrono::steady_clock::time_point posted);

    std::unique_ptr<QObject> receiver_;
    std::vector<double> spans_;
    std::chrono::steady_clock::time_point lastHandled_;
    std::atomic<std::chrono::steady_clock::time_point> lastPosted_{};
    std::jthread prober_;
};

}  // namespace zv::testing
