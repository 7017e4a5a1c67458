/*
 * Collects the raw pointer events of a take under a mutex, stamped with capture-clock times, and
 * converts them when asked. Positions arrive with y upwards and are flipped with the height stored
 * by start, then shifted to the region's top left. events() subtracts the time origin and drops
 * events before it, along with presses the monitor later claims.
 */
#include "capture/mouse_tracker.h"

namespace zv {

MouseTracker::MouseTracker(std::unique_ptr<PointerMonitor> monitor) : monitor_(std::move(monitor)) {}

MouseTracker::~MouseTracker() { stop(); }

void MouseTracker::start(double primaryPointHeight, ScreenPoint originTopLeft)
{
    // Stored even when monitoring is already running, so a repeated start changes the conversion
    // without restarting the monitor.
    primaryPointHeight_ = primaryPointHeight;
    originTopLeft_ = originTopLeft;
    if (!monitor_ || monitoring_) return;
    PointerMonitor::Handlers handlers;
    // The monitor's positions are those of the events themselves: a press read late, after the
    // pointer has moved on, is still recorded where it happened.
    handlers.onDown = [this](double t, ScreenPoint at) {
        append(RawEvent{t, std::string(MouseEventType::down), at.x - originTopLeft_.x,
                        (primaryPointHeight_ - at.y) - originTopLeft_.y, at});
        if (onDown) onDown();
    };
    handlers.onMove = [this](double t, ScreenPoint at) { record(MouseEventType::move, true, t, at); };
    // Monitoring counts as running only when the monitor's start returned a value.
    monitoring_ = monitor_->start(std::move(handlers)).has_value();
}

void MouseTracker::stop()
{
    if (monitor_ && monitoring_) monitor_->stop();
    monitoring_ = false;
}

void MouseTracker::record(std::string_view type, bool throttled, double t, std::optional<ScreenPoint> at)
{
    if (throttled) {
        // Moves at 1.00, 1.02 and 1.04 s: the one at 1.02 is dropped (0.02 < 0.033), and the one
        // at 1.04 is kept.
        if (t - lastMoveT_ < 1.0 / 30.0) return;
        lastMoveT_ = t;
    }
    // With no position given and no monitor, the default ScreenPoint is used.
    const ScreenPoint p = at ? *at : monitor_ ? monitor_->location() : ScreenPoint{};
    append(RawEvent{t, std::string(type), p.x - originTopLeft_.x, (primaryPointHeight_ - p.y) - originTopLeft_.y, {}});
}

void MouseTracker::append(RawEvent event)
{
    std::lock_guard lock(lock_);
    raw_.push_back(std::move(event));
}

void MouseTracker::setTimeOrigin(double seconds)
{
    std::lock_guard lock(lock_);
    timeOrigin_ = seconds;
}

std::optional<double> MouseTracker::timeOrigin() const
{
    std::lock_guard lock(lock_);
    return timeOrigin_;
}

std::vector<MouseEvent> MouseTracker::events() const
{
    std::lock_guard lock(lock_);
    std::vector<MouseEvent> out;
    if (!timeOrigin_) return out;
    for (const RawEvent& e : raw_) {
        const double t = e.t - *timeOrigin_;
        if (t < 0) continue;
        // The press is checked against the monitor with its capture-clock time and unconverted
        // point.
        if (e.press && monitor_ && monitor_->claimedLater(e.t, *e.press)) continue;
        out.push_back(MouseEvent{t, e.type, e.x, e.y});
    }
    return out;
}

}  // namespace zv
