#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "capture/mouse_tracker.h"

namespace zv {
namespace {

// A pointer that stays where the test puts it.
class StillPointer final : public PointerMonitor {
public:
    explicit StillPointer(ScreenPoint* at) : at_(at) {}
    Status start(Handlers h) override
    {
        handlers = std::move(h);
        return {};
    }
    void stop() override {}
    ScreenPoint location() override { return *at_; }
    Handlers handlers;

private:
    ScreenPoint* at_;
};

TEST(MouseTracker, MovesAreThinnedToOnePer30thOfASecond)
{
    ScreenPoint at{0, 0};
    MouseTracker tracker(std::make_unique<StillPointer>(&at));
    tracker.start(900, {0, 0});
    tracker.setTimeOrigin(0);
    tracker.record("move", true, 1.0);
    tracker.record("move", true, 1.02);   // dropped
    tracker.record("down", false, 1.03);  // never thinned, never moves the limit
    tracker.record("move", true, 1.0 + 1.0 / 30.0 + 1e-9);
    tracker.record("move", true, 1.06);   // dropped: less than 1/30 s after the kept one
    tracker.record("mark", false, 1.091);
    std::vector<std::string> types;
    std::vector<double> times;
    for (const auto& e : tracker.events()) {
        types.push_back(e.type);
        times.push_back(e.t);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"move", "down", "move", "mark"}));
    EXPECT_DOUBLE_EQ(times[0], 1.0);
}

TEST(MouseTracker, PositionsFromTheRegionsTopLeft)
{
    struct Case {
        ScreenPoint pointer;  // bottom-left origin
        double x;
        double y;
    };
    // Region origin (100, 50), flip height 900.
    const Case cases[] = {{{100, 850}, 0, 0}, {{420, 610}, 320, 240}, {{50, 880}, -50, -30}, {{5000, -10}, 4900, 860}};
    for (const Case& c : cases) {
        ScreenPoint at = c.pointer;
        MouseTracker tracker(std::make_unique<StillPointer>(&at));
        tracker.start(900, {100, 50});
        tracker.setTimeOrigin(0);
        tracker.record("down", false, 1);
        const auto events = tracker.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_DOUBLE_EQ(events[0].x, c.x);
        EXPECT_DOUBLE_EQ(events[0].y, c.y);
    }
}

TEST(MouseTracker, EventsCountFromTheTimeOrigin)
{
    ScreenPoint at{0, 0};
    MouseTracker tracker(std::make_unique<StillPointer>(&at));
    tracker.start(100, {0, 0});
    tracker.record("down", false, 4.0);
    EXPECT_TRUE(tracker.events().empty()) << "no origin yet";
    tracker.setTimeOrigin(5.0);
    tracker.record("down", false, 5.0);
    tracker.record("down", false, 6.25);
    const auto events = tracker.events();
    ASSERT_EQ(events.size(), 2u) << "the event before the origin is left out";
    EXPECT_EQ(events[0].t, 0.0);
    EXPECT_EQ(events[1].t, 1.25);
}

// The monitor hands over where each event happened; the pointer may be elsewhere by the time
// the event is handled.
TEST(MouseTracker, MonitorEventsAreRecordedWhereTheyHappenedAndCallOnDownAfterRecording)
{
    ScreenPoint now{60, 20};
    auto monitor = std::make_unique<StillPointer>(&now);
    StillPointer* raw = monitor.get();
    MouseTracker tracker(std::move(monitor));
    size_t seenAtCallback = 0;
    tracker.onDown = [&] { seenAtCallback = tracker.events().size(); };
    tracker.start(100, {0, 0});
    tracker.setTimeOrigin(0);
    raw->handlers.onDown(1.0, ScreenPoint{3, 97});
    raw->handlers.onMove(2.0, ScreenPoint{8, 90});
    tracker.record("mark", false, 3.0);  // a marker has no position of its own: the pointer's now
    EXPECT_EQ(seenAtCallback, 1u);
    EXPECT_EQ(tracker.events(), (std::vector<MouseEvent>{{1.0, "down", 3, 3}, {2.0, "move", 8, 10}, {3.0, "mark", 60, 80}}));
}

// A monitor that learns later which of the presses it handed over were on the program's own
// windows, as the program reads them after the monitor judged them.
class LateClaims final : public PointerMonitor {
public:
    Status start(Handlers h) override
    {
        handlers = std::move(h);
        return {};
    }
    void stop() override {}
    ScreenPoint location() override { return {0, 0}; }
    bool claimedLater(double t, ScreenPoint at) override
    {
        std::lock_guard lock(mutex);
        return std::find(claimed.begin(), claimed.end(), std::pair{t, at}) != claimed.end();
    }
    Handlers handlers;
    std::mutex mutex;
    std::vector<std::pair<double, ScreenPoint>> claimed;
};

// Every list taken, at a fragment or at the end, leaves out what is known to be ours by then;
// other presses, and marks and moves at the same time and place, stay.
TEST(MouseTracker, PressesClaimedLaterAreLeftOutOfEveryListTakenAfterwards)
{
    auto monitor = std::make_unique<LateClaims>();
    LateClaims* raw = monitor.get();
    MouseTracker tracker(std::move(monitor));
    tracker.start(100, {0, 0});
    tracker.setTimeOrigin(0);
    raw->handlers.onDown(1.0, ScreenPoint{10, 90});  // another program's window
    raw->handlers.onDown(2.0, ScreenPoint{50, 50});  // the pill's stop button, read late
    raw->handlers.onMove(2.0, ScreenPoint{50, 50});
    tracker.record("mark", false, 2.0, ScreenPoint{50, 50});
    const std::vector<MouseEvent> before{{1.0, "down", 10, 10}, {2.0, "down", 50, 50}, {2.0, "move", 50, 50}, {2.0, "mark", 50, 50}};
    EXPECT_EQ(tracker.events(), before) << "nothing known yet";
    {
        std::lock_guard lock(raw->mutex);
        raw->claimed.push_back({2.0, ScreenPoint{50, 50}});
    }
    tracker.stop();
    const std::vector<MouseEvent> after{{1.0, "down", 10, 10}, {2.0, "move", 50, 50}, {2.0, "mark", 50, 50}};
    EXPECT_EQ(tracker.events(), after);
}

}  // namespace
}  // namespace zv
