// The indicator's windows on a real X server: what the X window tree holds, where clicks go,
// the stop button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "capture/mouse_tracker.h"
#include "capture/indicator_views.h"
#include "capture/recording_indicator.h"
#include "media/live_movie_writer.h"
#include "platform/x11_pointer_monitor.h"
#include "platform/x11_screen_grabber.h"
#include "support/temp_dir.h"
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

// Where the X server shows `window` on the root window; empty while it is not viewable.
QRect rootRect(zv::testing::XTestDriver& driver, const QWidget& window)
{
    xcb_connection_t* c = driver.connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, driver.root(), 0, 0), nullptr);
    QRect rect;
    if (a && g && at && a->map_state == XCB_MAP_STATE_VIEWABLE) rect = QRect(at->dst_x, at->dst_y, g->width, g->height);
    free(a);
    free(g);
    free(at);
    return rect;
}

// A window 60 px below the screen's top: the pill fits above it, a long warning's note does not,
// so the note goes beside the window, clear of the ring, where a grab of the region cannot
// record it.
TEST(IndicatorWindows, ALongWarningIsShownOutsideTheRecordedRegion)
{
    NEED_X();
    const CaptureRect region{200, 60, 600, 400};
    RecordingIndicator indicator;
    indicator.show(region, 720);
    ASSERT_NE(indicator.pillWindow(), nullptr);
    indicator.showWarning(QStringLiteral("events.json could not be saved: No space left on device. The recording goes on; "
                                         "the copy saved with an earlier fragment keeps the clicks up to it, later clicks "
                                         "may be lost."));
    RecNoteView* note = indicator.warningWindow();
    ASSERT_NE(note, nullptr);
    EXPECT_GT(note->height(), 57 - 8) << "taller than the room above the ring";
    QRect shown;
    ASSERT_TRUE(zv::testing::waitUntil([&] { return !(shown = rootRect(driver, *note)).isEmpty(); }));
    const QRect ring(197, 57, 606, 406);
    EXPECT_FALSE(shown.intersects(ring))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    EXPECT_FALSE(shown.intersects(indicator.pillWindow()->frameGeometry()));
    EXPECT_TRUE(QRect(0, 0, 1280, 720).contains(shown));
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

// The take's pointer monitor runs in the process that shows the indicator: it sees the
// presses on the pill and on this process's other windows too, and must leave them out.
TEST(IndicatorWindows, PressesOnOurOwnWindowsAreNoPartOfTheTake)
{
    NEED_X();
    X11PointerMonitor monitor(zv::testing::display->display());
    std::mutex m;
    std::vector<ScreenPoint> downs;
    auto seen = [&] {
        std::lock_guard lock(m);
        return downs;
    };
    PointerMonitor::Handlers handlers;
    handlers.onDown = [&](double, ScreenPoint at) {
        std::lock_guard lock(m);
        downs.push_back(at);
    };
    ASSERT_TRUE(monitor.start(handlers));

    Target own;  // say, the tray menu or the chooser
    own.setGeometry(900, 600, 200, 100);
    own.show();
    driver.paintWindow(50, 600, 200, 100, 0x3060a0);  // another program's window
    RecordingIndicator indicator;
    indicator.show(kRegion, 720);
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        auto s = mappedTopLevels(driver);
        return countOf(s, kRingSize) == 1 && countOf(s, kPillSize) == 1 && countOf(s, Size{200, 100}) == 2;
    }));
    QCoreApplication::processEvents();
    const QRect pill = indicator.pillWindow()->frameGeometry();

    struct Press {
        QPoint at;
        bool kept;
    };
    const Press presses[] = {
        {pill.topLeft() + QPoint(40, 18), false},                // the pill's body
        {QPoint(1000, 650), false},                              // our other window
        {QPoint(static_cast<int>(kRegion.x) - 2, 300), true},    // through the ring onto the desktop
        {QPoint(150, 650), true},                                // another program's window
        {pill.topLeft() + QPoint(200 - 12 - 11, 18), false},     // the stop button
        {QPoint(700, 400), true},                                // the desktop, last
    };
    std::vector<ScreenPoint> expected;
    for (const Press& p : presses) {
        driver.warpTo(p.at.x(), p.at.y());
        driver.click(1);
        if (p.kept) expected.push_back(ScreenPoint{double(p.at.x()), 720.0 - p.at.y()});
    }
    // Presses arrive in order: once the last one is in, every earlier one has been judged.
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        const auto d = seen();
        return !d.empty() && d.back() == expected.back();
    })) << seen().size();
    monitor.stop();
    EXPECT_EQ(seen(), expected);
    EXPECT_TRUE(zv::testing::waitUntil([&] { return own.presses == 1; })) << "the window itself still gets its press";
}

// A press on one of our windows that the monitor reads only after the window has gone, as the
// pill goes on its stop button's click: still ours. The handler of the press before it holds
// the monitor's thread until the window is gone, as a thread not scheduled in time would.
TEST(IndicatorWindows, APressOnOurWindowReadAfterTheWindowWentIsStillOurs)
{
    NEED_X();
    X11PointerMonitor monitor(zv::testing::display->display());
    std::mutex m;
    std::condition_variable released;
    bool gone = false;
    std::vector<ScreenPoint> downs;
    auto seen = [&] {
        std::lock_guard lock(m);
        return downs;
    };
    PointerMonitor::Handlers handlers;
    handlers.onDown = [&](double, ScreenPoint at) {
        std::unique_lock lock(m);
        downs.push_back(at);
        released.wait(lock, [&] { return gone; });
    };
    ASSERT_TRUE(monitor.start(handlers));

    Target own;
    own.setGeometry(900, 600, 200, 100);
    own.show();
    ASSERT_TRUE(zv::testing::waitUntil([&] { return countOf(mappedTopLevels(driver), Size{200, 100}) == 1; }));
    driver.warpTo(300, 300);  // the desktop: its handler holds the monitor
    driver.click(1);
    ASSERT_TRUE(zv::testing::waitUntil([&] { return seen().size() == 1; }));
    driver.warpTo(1000, 650);  // our window, which takes the press and goes
    driver.click(1);
    ASSERT_TRUE(zv::testing::waitUntil([&] { return own.presses == 1; }));
    own.hide();
    ASSERT_TRUE(zv::testing::waitUntil([&] { return countOf(mappedTopLevels(driver), Size{200, 100}) == 0; }));
    {
        std::lock_guard lock(m);
        gone = true;
    }
    released.notify_all();
    driver.warpTo(700, 400);  // the desktop, last
    driver.click(1);
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        const auto d = seen();
        return !d.empty() && d.back() == ScreenPoint{700, 320};
    })) << seen().size();
    monitor.stop();
    EXPECT_EQ(seen(), (std::vector<ScreenPoint>{{300, 420}, {700, 320}}));
}

// The press on the pill's stop button, read by the take's pointer monitor before the program
// reads it and after: in neither order is it a click of the take, while the clicks on another
// program's window around it are. The monitor is held in the handler of the click before, as a
// thread not scheduled in time would be. Read first by the monitor, the press finds the pill
// already gone from the server (as a window taken down on another account would be) and is
// handed over; the program reads it afterwards and stops the take.
TEST(IndicatorWindows, TheStopPressIsNoClickOfTheTakeWhicheverReadsItFirst)
{
    NEED_X();
    for (const bool programFirst : {true, false}) {
        SCOPED_TRACE(programFirst ? "the program reads the press first" : "the monitor reads the press first");
        const xcb_window_t other = driver.paintWindow(50, 500, 300, 150, 0x3060a0);  // another program's
        MouseTracker tracker(std::make_unique<X11PointerMonitor>(zv::testing::display->display()));
        std::mutex m;
        std::condition_variable changed;
        bool held = true;
        int downs = 0;
        tracker.onDown = [&] {
            std::unique_lock lock(m);
            ++downs;
            changed.notify_all();
            changed.wait(lock, [&] { return !held; });
        };
        // Waits on the monitor's thread alone: the program's events stay unread meanwhile.
        auto waitForDowns = [&](int n) {
            std::unique_lock lock(m);
            return changed.wait_for(lock, std::chrono::minutes(1), [&] { return downs >= n; });
        };
        auto release = [&] {
            std::lock_guard lock(m);
            held = false;
            changed.notify_all();
        };
        tracker.start(720, {0, 0});
        ASSERT_TRUE(tracker.monitoring());
        tracker.setTimeOrigin(0);

        RecordingIndicator indicator;
        bool stopped = false;
        indicator.onStop = [&] { stopped = true; };
        indicator.show(kRegion, 720);
        ASSERT_TRUE(zv::testing::waitUntil([&] { return countOf(mappedTopLevels(driver), kPillSize) == 1; }));
        QCoreApplication::processEvents();
        const QPoint stop = indicator.pillWindow()->frameGeometry().topLeft() + QPoint(200 - 12 - 11, 18);

        driver.warpTo(100, 550);  // the other program's window: its handler holds the monitor
        driver.click(1);
        ASSERT_TRUE(waitForDowns(1));
        driver.warpTo(stop.x(), stop.y());
        driver.click(1);
        if (programFirst) {
            ASSERT_TRUE(zv::testing::waitUntil([&] { return stopped; }));
            release();
        } else {
            xcb_unmap_window(driver.connection(), static_cast<xcb_window_t>(indicator.pillWindow()->winId()));
            driver.sync();
            release();
        }
        driver.warpTo(300, 600);  // the other program's window again, last
        driver.click(1);
        ASSERT_TRUE(waitForDowns(programFirst ? 2 : 3)) << "presses are judged in order";
        ASSERT_TRUE(zv::testing::waitUntil([&] { return stopped; })) << "the program got the stop press";
        // The take stops on the press: the list is taken right after, as the recording's end does.
        tracker.stop();
        std::vector<QPoint> clicks;
        for (const MouseEvent& e : tracker.events())
            if (e.type == MouseEventType::down) clicks.emplace_back(int(e.x), int(e.y));
        EXPECT_EQ(clicks, (std::vector<QPoint>{{100, 550}, {300, 600}}));
        indicator.hide();
        xcb_destroy_window(driver.connection(), other);
        driver.sync();
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Root pixel at (x, y) as R, G, B.
std::array<int, 3> rootPixel(zv::testing::XTestDriver& driver, int x, int y)
{
    xcb_connection_t* c = driver.connection();
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, driver.root(), static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr);
    std::array<int, 3> rgb{-1, -1, -1};
    if (r && xcb_get_image_data_length(r) >= 4) {
        const uint8_t* p = xcb_get_image_data(r);
        rgb = {p[2], p[1], p[0]};
    }
    free(r);
    return rgb;
}

// An area take while the indicator is shown: the ring is on the screen, just outside the
// region, and no frame of the movie holds any of it or of the pill.
TEST(IndicatorWindows, AnAreaTakeRecordsNeitherRingNorPill)
{
    NEED_X();
    Target backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(white);
    backdrop.setGeometry(0, 0, 1280, 720);
    backdrop.show();
    RecordingIndicator indicator;
    indicator.show(kRegion, 720);
    ASSERT_TRUE(zv::testing::waitUntil([&] {
        auto s = mappedTopLevels(driver);
        return countOf(s, kRingSize) == 1 && countOf(s, kPillSize) == 1 && countOf(s, Size{1280, 720}) == 1;
    }));
    pump(300);
    const auto ring = rootPixel(driver, static_cast<int>(kRegion.x) - 2, 300);
    EXPECT_GT(ring[2], 150) << "the ring is drawn on the screen";
    EXPECT_LT(ring[1], 130);

    zv::testing::TempDir dir;
    const auto movie = dir / "raw.mov";
    LiveMovieSettings settings;
    settings.audio = false;
    settings.width = static_cast<int>(kRegion.width);
    settings.height = static_cast<int>(kRegion.height);
    settings.fps = 30;
    auto writer = LiveMovieWriter::create(movie, settings);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->startWriting());
    CaptureStreamConfiguration config;
    config.sourceRect = kRegion;
    config.width = settings.width;
    config.height = settings.height;
    config.fps = 30;
    config.showsCursor = false;
    std::atomic<int> frames{0};
    X11ScreenGrabber grabber(zv::testing::display->display(), config, [&](ScreenSample s) {
        if (!s.image) return;
        (*writer)->startSession(s.presentationSeconds);
        if ((*writer)->videoReady() && (*writer)->appendVideo(std::move(*s.image), s.presentationSeconds)) ++frames;
    });
    ASSERT_TRUE(grabber.start());
    ASSERT_TRUE(zv::testing::waitUntil([&] { return frames.load() >= 30; }));  // the dot blinks meanwhile
    grabber.stop();
    ASSERT_TRUE((*writer)->finish());

    const std::string command = "ffmpeg -v error -i '" + movie.string() + "' -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const size_t frameBytes = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height) * 3;
    std::vector<uint8_t> frame(frameBytes);
    int decoded = 0;
    int foreign = 0;
    while (std::fread(frame.data(), 1, frameBytes, pipe) == frameBytes) {
        ++decoded;
        for (size_t i = 0; i < frameBytes; i += 3)
            if (frame[i] < 200 || frame[i + 1] < 200 || frame[i + 2] < 200) ++foreign;  // not the white backdrop
    }
    pclose(pipe);
    EXPECT_GE(decoded, 20);
    EXPECT_EQ(foreign, 0) << "pixels of the ring or the pill in the movie";
}

}  // namespace
}  // namespace zv
