#pragma once
// Measures how long the main thread is busy between waits: the spans from the event
// dispatcher's `awake` to its next `aboutToBlock`. A span over a frame's time (16 ms) is a
// stall the user sees as a stuck window.
//
// Thread: created, read and destroyed on the thread whose event loop it watches.

#include <chrono>
#include <vector>

#include <QElapsedTimer>
#include <QMetaObject>

namespace zv::testing {

class StallMeter {
public:
    // Watches the current thread's event dispatcher (a QCoreApplication must exist).
    StallMeter();
    ~StallMeter();
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    // Forgets what was measured so far.
    void reset();
    // Every busy span seen since the last reset, in milliseconds, in order.
    const std::vector<double>& spans() const { return spans_; }
    double longestMs() const;
    int countOver(double ms) const;

private:
    QMetaObject::Connection awake_;
    QMetaObject::Connection block_;
    QElapsedTimer clock_;
    bool busy_ = false;
    std::vector<double> spans_;
};

}  // namespace zv::testing
