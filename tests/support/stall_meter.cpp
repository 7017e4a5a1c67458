/*
 * Probes the event loop with queued calls and records how late they run. A jthread posts a
 * timestamped call to receiver_ every 2 ms; receiver_ belongs to the constructing thread, so
 * handled() runs there and turns late delays into spans.
 */
#include "support/stall_meter.h"

#include <algorithm>

#include <QMetaObject>

namespace zv::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto probeInterval = std::chrono::milliseconds(2);
// Delays up to this are the loop's own latency, not a busy span.
constexpr double quietMs = 2.0;

}  // namespace

StallMeter::StallMeter() : receiver_(std::make_unique<QObject>())
{
    QObject* receiver = receiver_.get();
    prober_ = std::jthread([this, receiver](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const Clock::time_point posted = Clock::now();
            lastPosted_.store(posted);
            QMetaObject::invokeMethod(receiver, [this, posted] { handled(posted); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(probeInterval);
        }
    });
}

StallMeter::~StallMeter()
{
    // The prober stops and joins before receiver_ goes, so nothing is posted to a deleted
    // receiver.
    prober_.request_stop();
    prober_.join();
    receiver_.reset();  // drops the calls still queued
}

void StallMeter::handled(Clock::time_point posted)
{
    const Clock::time_point now = Clock::now();
    const double delayMs = std::chrono::duration<double, std::milli>(now - posted).count();
    // Late probes queued behind one busy stretch run back to back: after 20 ms of work, probes
    // posted at 0, 2, … 18 ms run together with delays 20, 18, … and make one span of 20.
    const bool sameStretch = !spans_.empty() && now - lastHandled_ < std::chrono::milliseconds(1);
    if (delayMs > quietMs) {
        if (sameStretch)
            spans_.back() = std::max(spans_.back(), delayMs);
        else
            spans_.push_back(delayMs);
        lastHandled_ = now;
    }
}

void StallMeter::reset() { spans_.clear(); }

double StallMeter::longestMs() const
{
    return spans_.empty() ? 0 : *std::max_element(spans_.begin(), spans_.end());
}

int StallMeter::countOver(double ms) const
{
    return static_cast<int>(std::count_if(spans_.begin(), spans_.end(), [ms](double s) { return s > ms; }));
}

}  // namespace zv::testing
