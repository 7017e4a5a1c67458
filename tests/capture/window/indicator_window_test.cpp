// The indicator's windows on a real X server: what the X window tree holds, where clicks go,
// the stop button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include "capture/recording_indicator.h"
#include "capture/x_test_driver.h"
#include "window_test_support.h"

namespace zv {
namespace {

#define NEED_X()                                                   \
    if (!zv::testing::display) GTEST_SKIP() << "no Xvfb";          \
    zv::testing::XTestDriver driver(zv::testing::display->display()); \
    ASSERT_TRUE(driver.ok())

struct Size {
    int w, h;
    bool operator==(const Size&) const = default;
};

// Sizes of the mapped children of the root window.
std::vector<Size> mappedTopLevels(zv::testing::XTestDriver& driver)
{
    xcb_connection_t* c = driver.connection();
    std::vector<Size> sizes;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, driver.root()), nullptr);
    if (!tree) return sizes;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE) sizes.push_back({g->width, g->height});
        free(a);
        free(g);
    }
    free(tree);
    return sizes;
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int countOf(const std::vector<Size>& sizes, Size s) { return static_cast<int>(std::count(sizes.begin(), sizes.end(), s)); }

const CaptureRect kRegion{200, 150, 600, 400};
const Size kRingSize{606, 406};
const Size kPillSize{200, 36};

TEST(IndicatorWindows, ShowTwiceGivesOneRingAndOnePillAndHideRemovesThem)
{
    NEED_X();
    RecordingIndicator indicator;
    indicator.show(kRegion, 720);
    indicator.setClicks(4);
    indicator.show(kRegion, 720);
    EXPECT_EQ(indicator.clicks(), 0) << "a new show counts afresh";
    EXPECT_TRUE(indicator.timerRunning());
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        auto s = mappedTopLevels(driver);
        return countOf(s, kRingSize) == 1 && countOf(s, kPillSize) == 1;
    }));
    ASSERT_NE(indicator.pillWindow(), nullptr);
    const QRect pill = indicator.pillWindow()->frameGeometry();
    EXPECT_EQ(pill.topLeft(), QPoint(400, 103)) << "centred above the region, outside it";

    indicator.addClick();
    indicator.addClick();
    ASSERT_TRUE(zv::testing::waitUntil([&] { return indicator.elapsed() >= 0.5; }));
    const double elapsed = indicator.elapsed();
    indicator.hide();
    indicator.hide();  // nothing shown: nothing changes
    EXPECT_FALSE(indicator.timerRunning());
    EXPECT_EQ(indicator.clicks(), 2);
    EXPECT_EQ(indicator.elapsed(), elapsed);
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        auto s = mappedTopLevels(driver);
        return countOf(s, kRingSize) == 0 && countOf(s, kPillSize) == 0;
    }));
}

// A window that counts the presses it gets.
class Target final : public QWidget {
public:
    Target() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(IndicatorWindows, ClicksPassThroughTheRingAndTheStopButtonStops)
{
    NEED_X();
    Target below;
    below.setGeometry(100, 50, 900, 600);
    below.show();
    ASSERT_TRUE(zv::testing::waitUntil([&] { return below.isVisible() && countOf(mappedTopLevels(driver), Size{900, 600}) == 1; }));
    RecordingIndicator indicator;
    indicator.show(kRegion, 720);
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        auto s = mappedTopLevels(driver);
        return countOf(s, kRingSize) == 1 && countOf(s, kPillSize) == 1;
    }));
    QCoreApplication::processEvents();

    driver.warpTo(static_cast<int>(kRegion.x) - 2, 300);  // on the ring's band
    driver.click(1);
    ASSERT_TRUE(zv::testing::waitUntil([&] { return below.presses == 1; })) << "the ring takes no click";

    const QPoint stop = indicator.pillWindow()->frameGeometry().topLeft() + QPoint(200 - 12 - 11, 18);
    driver.warpTo(stop.x(), stop.y());
    driver.click(1);  // without onStop: nothing happens
    pump(300);
    int stops = 0;
    indicator.onStop = [&] { ++stops; };
    driver.click(1);
    ASSERT_TRUE(zv::testing::waitUntil([&] { return stops == 1; }));
    EXPECT_EQ(below.presses, 1) << "the pill's press is its own";
    EXPECT_NE(QApplication::activeWindow(), indicator.pillWindow()) << "pressing stop does not activate the pill";
}

}  // namespace
}  // namespace zv
