#pragma once
// The pointer events of one take: left and right presses ("down"), movement and left drags
// ("move", at most one per 1/30 s) and marker presses ("mark"), each with its time from the
// take's first complete picture and its position in points from the recorded region's top left.
//
// Threads: `record` and the callbacks run on the pointer monitor's thread (and the hot key's
// thread for marks, which never touch the move limit). `lock_` guards the raw list and the time
// origin; the tracker never takes the engine's lock, and calls its callbacks with no lock held.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/recording_files.h"
#include "platform/pointer_monitor.h"

namespace zv {

class MouseTracker {
public:
    struct RawEvent {
        double t;  // capture clock
        std::string type;
        double x;
        double y;
        // A press the monitor handed over: where it had it, for asking whether it turned out
        // to be one on this program's own windows.
        std::optional<ScreenPoint> press;
    };

    // `monitor` may be null (no pointer events, marks only).
    explicit MouseTracker(std::unique_ptr<PointerMonitor> monitor);
    ~MouseTracker();
    MouseTracker(const MouseTracker&) = delete;
    MouseTracker& operator=(const MouseTracker&) = delete;

    // Called after each recorded "down" / "mark", on the recording thread, no lock held.
    std::function<void()> onDown;
    std::function<void()> onMark;

    // Stores the flip height and the region's origin, then starts the pointer monitor. A monitor
    // that cannot start leaves the take without pointer events, silently.
    void start(double primaryPointHeight, ScreenPoint originTopLeft);
    // Stops the monitor; when it returns no handler runs. The events stay.
    void stop();
    bool monitoring() const { return monitoring_; }

    // Records one event at `t` (capture clock); a throttled event closer than 1/30 s to the last
    // kept one is dropped. The position is `at`, where the event happened; without it, the
    // pointer's position now.
    void record(std::string_view type, bool throttled, double t, std::optional<ScreenPoint> at = std::nullopt);

    // Set once, at the take's first complete picture.
    void setTimeOrigin(double seconds);
    std::optional<double> timeOrigin() const;

    // The events from the time origin on, in arrival order; empty before the origin is set.
    // Presses that the monitor has since found to be on this program's own windows are left
    // out (a press the program read only after the monitor handed it over; the stop button's
    // is read before the take stops).
    std::vector<MouseEvent> events() const;

private:
    void append(RawEvent event);

    std::unique_ptr<PointerMonitor> monitor_;
    bool monitoring_ = false;
    std::vector<RawEvent> raw_;
    std::optional<double> timeOrigin_;
    double primaryPointHeight_ = 0;
    ScreenPoint originTopLeft_;
    double lastMoveT_ = 0;  // only the recording thread
    mutable std::mutex lock_;
};

}  // namespace zv
