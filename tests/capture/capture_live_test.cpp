// The take against real servers: a private Xvfb and a private PulseAudio daemon per test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

// The XKB header names a field `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include "capture/capture_engine.h"
#include "capture/fake_writer.h"
#include "capture/x_test_driver.h"
#include "media/media_asset.h"
#include "media/video_decoder.h"
#include "platform/capture_clock.h"
#include "platform/pulse_capture_stream.h"
#include "platform/x11_content_source.h"
#include "platform/x11_hot_key.h"
#include "platform/x11_pointer_monitor.h"
#include "platform/x11_screen_grabber.h"
#include "support/child_process.h"
#include "support/movie_boxes.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace zv {

inline void PrintTo(const ScreenPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using namespace std::chrono_literals;

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

#define START_X(server)                                                                   \
    zv::testing::XvfbServer server(320, 240);                                           \
    if (!server.ok()) GTEST_SKIP() << server.problem();

TEST(CaptureLive, ContentIsTheXScreensMonitor)
{
    START_X(x);
    auto content = X11ContentSource(x.display()).shareableContent();
    ASSERT_TRUE(content) << content.error().description;
    ASSERT_GE(content->displays.size(), 1u);
    const CaptureDisplay& d = content->displays[0];
    EXPECT_EQ(d.displayID, displayIDForName(d.name));
    EXPECT_EQ(d.frame, (CaptureRect{0, 0, 320, 240}));
    EXPECT_EQ(d.backingScale, 1.0);
    EXPECT_EQ(content->rootHeight, 240);
    EXPECT_FALSE(X11ContentSource(":9999").shareableContent()) << "an unreadable display fails";
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const std::string saved = session ? session : "";
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    auto underWayland = X11ContentSource(x.display()).shareableContent();
    if (session) setenv("XDG_SESSION_TYPE", saved.c_str(), 1);
    else unsetenv("XDG_SESSION_TYPE");
    ASSERT_FALSE(underWayland);
    EXPECT_EQ(underWayland.error().description, "Recording needs an X11 session; this is a Wayland session");
}

// Grabs one picture of `rect` and returns it.
std::optional<CaptureFrame> grabOnce(const std::string& display, CaptureRect rect, bool cursor)
{
    CaptureStreamConfiguration config;
    config.sourceRect = rect;
    config.width = static_cast<int>(rect.width);
    config.height = static_cast<int>(rect.height);
    config.showsCursor = cursor;
    std::mutex m;
    std::vector<ScreenSample> samples;
    X11ScreenGrabber grabber(display, config, [&](ScreenSample s) {
        std::lock_guard lock(m);
        samples.push_back(std::move(s));
    });
    if (!grabber.start()) return std::nullopt;
    waitFor([&] {
        std::lock_guard lock(m);
        return samples.size() >= 3;
    });
    grabber.stop();
    if (samples.size() < 3) return std::nullopt;
    EXPECT_LT(samples[0].presentationSeconds, samples[2].presentationSeconds);
    EXPECT_NEAR(samples[2].presentationSeconds, captureClockSeconds(), 5.0) << "times on the capture clock";
    return std::move(samples.back().image);
}

// B, G, R as the grabber hands pictures on; the fourth byte is the server's padding.
bool isRed(const uint8_t* bgrx) { return bgrx[0] == 0 && bgrx[1] == 0 && bgrx[2] == 255; }

TEST(CaptureLive, GrabsPaintedPixelsAndThePointerOnlyWhenAsked)
{
    START_X(x);
    zv::testing::XTestDriver driver(x.display());
    ASSERT_TRUE(driver.ok());
    driver.paintWindow(40, 30, 100, 80, 0xff0000);
    driver.warpTo(90, 70);

    auto plain = grabOnce(x.display(), {40, 30, 100, 80}, false);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->pixels.width(), 100);
    EXPECT_EQ(plain->order, PixelOrder::bgra);
    EXPECT_TRUE(isRed(plain->pixels.row(0))) << "the region's first pixel is the window's first";
    EXPECT_TRUE(isRed(plain->pixels.row(79) + 4 * 99));
    int notRed = 0;
    for (int y = 30; y < 60; ++y)
        for (int xx = 40; xx < 70; ++xx) notRed += !isRed(plain->pixels.row(y) + 4 * xx);
    EXPECT_EQ(notRed, 0) << "grabs hold no pointer";

    auto withCursor = grabOnce(x.display(), {40, 30, 100, 80}, true);
    ASSERT_TRUE(withCursor);
    notRed = 0;
    for (int y = 30; y < 60; ++y)
        for (int xx = 40; xx < 70; ++xx) notRed += !isRed(withCursor->pixels.row(y) + 4 * xx);
    EXPECT_GT(notRed, 5) << "the pointer is drawn in at its place";

    // A region reaching past the screen's edge is black there.
    auto edge = grabOnce(x.display(), {300, 0, 40, 10}, false);
    ASSERT_TRUE(edge);
    const uint8_t* outside = edge->pixels.row(5) + 4 * 30;
    EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);
}

// The server grabs straight into the memory of the pictures it hands on: one still held must
// never be grabbed into again, also when more are held than the grabber keeps ready.
TEST(CaptureLive, APictureStillHeldIsNeverGrabbedIntoAgain)
{
    START_X(x);
    zv::testing::XTestDriver driver(x.display());
    ASSERT_TRUE(driver.ok());
    driver.paintWindow(0, 0, 320, 240, 0xff0000);
    CaptureStreamConfiguration config;
    config.sourceRect = {0, 0, 320, 240};
    config.width = 320;
    config.height = 240;
    config.fps = 60;
    config.showsCursor = false;
    std::mutex m;
    std::vector<CaptureFrame> held;
    X11ScreenGrabber grabber(x.display(), config, [&](ScreenSample s) {
        std::lock_guard lock(m);
        if (s.image) held.push_back(std::move(*s.image));
    });
    ASSERT_TRUE(grabber.start());
    auto count = [&] {
        std::lock_guard lock(m);
        return held.size();
    };
    ASSERT_TRUE(waitFor([&] { return count() >= 5; }));
    driver.paintWindow(0, 0, 320, 240, 0x0000ff);
    const bool sawBlue = waitFor([&] {
        std::lock_guard lock(m);
        return held.size() >= 30 && held.back().pixels.row(120)[0] == 255;
    });
    grabber.stop();
    ASSERT_TRUE(sawBlue) << "the newest pictures show the blue window";
    std::set<const uint8_t*> memory;
    for (const auto& f : held) memory.insert(f.pixels.data());
    EXPECT_EQ(memory.size(), held.size()) << "no two pictures held at once share their pixels";
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(isRed(held[i].pixels.row(120) + 4 * 160)) << "picture " << i;
}

// Pictures let go of are grabbed into again: a steady take works in a few segments that the
// server fills directly (rows packed as the server writes them: no copy of ours in between).
TEST(CaptureLive, PicturesLetGoAreGrabbedIntoAgainWithoutACopy)
{
    START_X(x);
    CaptureStreamConfiguration config;
    config.sourceRect = {10, 10, 100, 50};  // rows of 400 bytes: a copy of ours would pad them to 448
    config.width = 100;
    config.height = 50;
    config.fps = 60;
    config.showsCursor = false;
    std::mutex m;
    std::set<const uint8_t*> memory;
    std::set<size_t> strides;
    int count = 0;
    X11ScreenGrabber grabber(x.display(), config, [&](ScreenSample s) {
        std::lock_guard lock(m);
        if (!s.image) return;
        memory.insert(s.image->pixels.data());
        strides.insert(s.image->pixels.stride());
        ++count;
    });
    ASSERT_TRUE(grabber.start());
    const bool enough = waitFor([&] {
        std::lock_guard lock(m);
        return count >= 40;
    });
    grabber.stop();
    ASSERT_TRUE(enough);
    EXPECT_LE(memory.size(), 4u) << "pictures are grabbed into again once let go";
    EXPECT_EQ(strides, std::set<size_t>{400});
}

TEST(CaptureLive, SystemSoundComesFromTheDefaultOutputsMonitor)
{
    zv::testing::PulseServer pulse;
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    ASSERT_EQ(pulse.pactl("load-module module-sine sink=zv frequency=440"), 0);
    std::mutex m;
    std::vector<AudioSample> blocks;
    PulseMonitorCapture capture(48000, 2, [&](AudioSample s) {
        std::lock_guard lock(m);
        blocks.push_back(std::move(s));
    });
    ASSERT_TRUE(capture.start());
    EXPECT_EQ(capture.sourceName(), "zv.monitor");
    size_t frames = 0;
    waitFor([&] {
        std::lock_guard lock(m);
        frames = 0;
        for (const auto& b : blocks) frames += b.interleaved.size() / 2;
        return frames >= 48000;
    });
    capture.stop();
    ASSERT_GE(frames, 48000u);
    double energy = 0;
    size_t n = 0;
    for (size_t i = blocks.size() / 2; i < blocks.size(); ++i)
        for (float v : blocks[i].interleaved) {
            energy += static_cast<double>(v) * v;
            ++n;
        }
    EXPECT_GT(std::sqrt(energy / static_cast<double>(n)), 0.01) << "the tone reaches the monitor";
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_GE(blocks[i].presentationSeconds, blocks[i - 1].presentationSeconds - 0.005);
    EXPECT_NEAR(blocks.back().presentationSeconds, captureClockSeconds(), 2.0);
}

TEST(CaptureLive, ASoundServerThatNeverAnswersDoesNotHangTheStart)
{
    zv::testing::TempDir dir;
    const auto path = (dir / "native").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);  // connections wait in the backlog, never answered
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string before = saved ? saved : "";
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    PulseMonitorCapture capture(48000, 2, [](AudioSample) {}, 500ms);
    auto started = capture.start();
    if (saved) setenv("PULSE_SERVER", before.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    close(listener);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description, "PulseAudio did not answer");
}

// The events a real pointer and keyboard make, through the whole engine (pictures go to a fake
// writer: this test is about the tracker and the hot key).
TEST(CaptureLive, PointerAndHotKeyEventsInTheRegionsCoordinates)
{
    START_X(x);
    zv::testing::XTestDriver driver(x.display());
    ASSERT_TRUE(driver.ok());
    auto log = std::make_shared<FakeCaptureState>();
    auto writer = std::make_shared<zv::testing::FakeWriterState>();
    CapturePlatform platform = linuxCapturePlatform(x.display());
    auto owned = std::make_unique<CaptureEngine>(platform, zv::testing::fakeWriterFactory(writer, log));
    CaptureEngine& engine = *owned;
    engine.fps = 10;
    engine.customFilter = pickedContent(ContentStyle::window, {40, 30, 200, 150}, 1);
    std::atomic<int> clicks{0};
    engine.onClick = [&] { ++clicks; };
    zv::testing::TempDir dir;
    ASSERT_TRUE(engine.start(dir / "rec"));
    ASSERT_TRUE(waitFor([&] { return engine.sessionStarted(); }));

    std::vector<MouseEvent> expected;
    auto expect = [&](const char* type) {
        const auto [px, py] = driver.pointer();
        expected.push_back(MouseEvent{0, type, static_cast<double>(px - 40), static_cast<double>(py - 30)});
    };
    auto pause = [] { std::this_thread::sleep_for(80ms); };
    auto settle = [&] {
        ASSERT_TRUE(waitFor([&] { return engine.mouse().events().size() >= expected.size(); }))
            << "got " << engine.mouse().events().size() << " of " << expected.size();
    };
    // A pointer warped by a program moves the pointer in the picture too.
    driver.warpTo(100, 80);
    expect("move");
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.click(1);
    expect("down");
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.click(3);
    expect("down");
    driver.click(2);
    for (int wheel = 4; wheel <= 7; ++wheel) driver.click(wheel);
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.moveBy(3, 2);
    expect("move");
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.button(1, true);  // a left drag
    expect("down");
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.moveBy(3, 0);
    expect("move");
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.button(1, false);
    driver.button(3, true);  // a right drag moves nothing
    expect("down");
    ASSERT_NO_FATAL_FAILURE(settle());
    pause();
    driver.moveBy(2, 0);
    pause();
    driver.button(3, false);
    driver.tap(0xff7f);  // Num Lock on: the hot key still answers
    driver.key(0xffe9, true);
    driver.tap(0x007a);
    driver.key(0xffe9, false);
    expect("mark");
    ASSERT_NO_FATAL_FAILURE(settle());
    driver.tap(0x007a);  // Z alone is no marker
    driver.tap(0xff7f);
    pause();

    const auto events = engine.mouse().events();
    ASSERT_EQ(events.size(), expected.size());
    double lastT = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, expected[i].type) << i;
        EXPECT_EQ(events[i].x, expected[i].x) << i;
        EXPECT_EQ(events[i].y, expected[i].y) << i;
        EXPECT_GE(events[i].t, lastT) << i;
        lastT = events[i].t;
    }
    EXPECT_TRUE(waitFor([&] { return clicks.load() == 5; })) << clicks.load();

    // Dropped without a stop: the key is free again for other programs.
    owned.reset();
    xcb_connection_t* c = driver.connection();
    const xcb_keycode_t z = driver.keycode(0x007a);
    ASSERT_NE(z, XCB_NO_SYMBOL);
    XcbReply<xcb_generic_error_t> err(xcb_request_check(
        c, xcb_grab_key_checked(c, 1, driver.root(), XCB_MOD_MASK_1, z, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_FALSE(err) << "Alt+Z is still grabbed";
}

// A loaded machine reads a press late, after the pointer has moved on: the press, and the marker
// key's press, still count where the pointer was. The first press's handler and the marker's
// hold their threads until every press and move has been made, as threads that are not
// scheduled in time would be held.
TEST(CaptureLive, PressesReadLateKeepTheirOwnPositions)
{
    START_X(x);
    zv::testing::XTestDriver driver(x.display());
    ASSERT_TRUE(driver.ok());
    X11PointerMonitor monitor(x.display());
    std::mutex m;
    std::condition_variable released;
    bool moved = false;
    std::vector<ScreenPoint> downs;
    std::vector<ScreenPoint> marks;
    PointerMonitor::Handlers handlers;
    handlers.onDown = [&](double, ScreenPoint at) {
        std::unique_lock lock(m);
        downs.push_back(at);
        released.wait(lock, [&] { return moved; });
    };
    ASSERT_TRUE(monitor.start(handlers));
    X11HotKey hotKey(x.display());
    ASSERT_TRUE(hotKey.install([&](double, ScreenPoint at) {
        std::unique_lock lock(m);
        marks.push_back(at);
        released.wait(lock, [&] { return moved; });
    }));

    const std::pair<int, int> presses[] = {{30, 40}, {200, 100}, {310, 230}};
    for (const auto& [px, py] : presses) {
        driver.warpTo(px, py);
        driver.button(1, true);
        driver.moveBy(7, 5);  // on at once, before the press is read
        driver.button(1, false);
    }
    for (const auto& [px, py] : presses) {
        driver.warpTo(px, py);
        driver.key(0xffe9, true);
        driver.key(0x007a, true);
        driver.moveBy(7, 5);
        driver.key(0x007a, false);
        driver.key(0xffe9, false);
    }
    driver.warpTo(0, 0);
    {
        std::lock_guard lock(m);
        moved = true;
    }
    released.notify_all();
    auto seen = [&] {
        std::lock_guard lock(m);
        return std::pair(downs, marks);
    };
    ASSERT_TRUE(waitFor([&] { return seen().first.size() == 3 && seen().second.size() == 3; }))
        << seen().first.size() << " " << seen().second.size();
    monitor.stop();
    hotKey.uninstall();
    // Bottom-left origin on the 320 x 240 screen.
    const std::vector<ScreenPoint> expected{{30, 200}, {200, 140}, {310, 10}};
    EXPECT_EQ(seen().first, expected);
    EXPECT_EQ(seen().second, expected);
}

// The server's key repeat: its delay, when the keyboard repeats at all.
std::optional<std::chrono::milliseconds> keyRepeatDelay(xcb_connection_t* c)
{
    XcbReply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    if (!use || !use->supported) return std::nullopt;
    XcbReply<xcb_xkb_get_controls_reply_t> controls(
        xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!controls || !(controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS)) return std::nullopt;
    return std::chrono::milliseconds(controls->repeatDelay);
}

TEST(CaptureLive, AHeldHotKeyIsOneMarker)
{
    START_X(x);
    zv::testing::XTestDriver driver(x.display());
    ASSERT_TRUE(driver.ok());
    const auto delay = keyRepeatDelay(driver.connection());
    ASSERT_TRUE(delay) << "the test server does not repeat held keys";
    ASSERT_LT(*delay, 800ms) << "a hold of one second would show no repeat";

    X11HotKey hotKey(x.display());
    std::mutex m;
    std::vector<double> presses;  // capture clock
    auto pressed = [&] {
        std::lock_guard lock(m);
        return presses;
    };
    ASSERT_TRUE(hotKey.install([&](double t, ScreenPoint) {
        std::lock_guard lock(m);
        presses.push_back(t);
    }));

    // Alt+Z held for a second, as a user keeps it down: the server repeats Z meanwhile.
    driver.key(0xffe9, true);
    driver.key(0x007a, true);
    const auto held = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < held) std::this_thread::sleep_for(20ms);
    driver.key(0x007a, false);
    // Z pressed again while Alt is still down: a new press. Events arrive in order, so once
    // this press is in, every repeat of the held key has been seen.
    const double again = captureClockSeconds();
    driver.tap(0x007a);
    driver.key(0xffe9, false);
    ASSERT_TRUE(waitFor([&] {
        const auto p = pressed();
        return !p.empty() && p.back() >= again;
    })) << pressed().size();
    hotKey.uninstall();
    const auto p = pressed();
    ASSERT_EQ(p.size(), 2u) << "one call per press, none for the repeats";
    EXPECT_LT(p[0], again);
}

// The child side of the crash test: records until it is killed.
TEST(CaptureLiveChild, RecordsUntilKilled)
{
    const char* project = std::getenv("ZV_CAPTURE_CHILD");
    if (!project) GTEST_SKIP() << "started by the crash test only";
    CaptureEngine engine(linuxCapturePlatform());
    ASSERT_TRUE(engine.start(project));
    ASSERT_TRUE(waitFor([&] { return engine.sessionStarted(); }, 60s));
    const double seconds = std::atof(std::getenv("ZV_CAPTURE_SECONDS"));
    while (captureClockSeconds() - engine.startSeconds() < seconds) std::this_thread::sleep_for(20ms);
    // Written whole under another name and renamed: the parent kills us once the name exists.
    const std::string status = std::string(project) + ".status";
    std::ofstream(status + ".part") << engine.frameCount() << " " << engine.sysAudioSamples() << "\n";
    std::filesystem::rename(status + ".part", status);
    for (;;) std::this_thread::sleep_for(1s);
}

double probeDuration(const std::filesystem::path& file, const char* stream)
{
    const std::string cmd = std::string("ffprobe -v error -select_streams ") + stream +
                            " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file.string() + "'";
    FILE* f = popen(zv::testing::inCLocale(cmd).c_str(), "r");
    if (!f) return -1;
    double end = -1;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        double pts = 0, duration = 0;
        if (std::sscanf(line, "%lf,%lf", &pts, &duration) >= 1) end = std::max(end, pts + duration);
    }
    pclose(f);
    return end;
}

TEST(CaptureLive, AKilledTakePlaysToItsLastFragment)
{
    START_X(x);
    zv::testing::PulseServer pulse;
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    ASSERT_EQ(pulse.pactl("load-module module-sine sink=zv frequency=440"), 0);
    zv::testing::TempDir dir;
    const auto project = dir / "rec_20260101_120000";
    const pid_t child = zv::testing::spawnChild(
        {"/proc/self/exe", "--gtest_filter=CaptureLiveChild.*"}, {},
        {"ZV_CAPTURE_CHILD=" + project.string(), "ZV_CAPTURE_SECONDS=12", "DISPLAY=" + x.display(),
         "PULSE_SERVER=" + pulse.serverString()});
    ASSERT_GT(child, 0);
    const auto status = project.string() + ".status";
    const auto raw = project / "raw.mov";
    // Killed once the picture and the sound both pass 9 s in whole fragments (two of 5 s). On a
    // busy machine the writer's threads, or the sound server's blocks, may still be seconds
    // behind the 12 s the child recorded: what its file holds is read, not assumed.
    const auto wholeCopy = dir / "whole.mov";
    const auto beganAt = std::chrono::steady_clock::now();
    const bool recorded = waitFor(
        [&] {
            if (zv::testing::childEnded(child)) return true;
            if (!std::filesystem::exists(status)) return false;
            const auto boxes = zv::testing::readMovieBoxes(raw);
            if (boxes.wholeFragments() < 2) return false;
            std::ifstream in(raw, std::ios::binary);
            std::string bytes(boxes.wholeBytes, '\0');
            if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
            std::ofstream(wholeCopy, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return probeDuration(wholeCopy, "v:0") >= 9.0 && probeDuration(wholeCopy, "a:0") >= 9.0;
        },
        180s);
    const double killedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - beganAt).count();
    const bool stillRecording = !zv::testing::childEnded(child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(recorded && stillRecording && std::filesystem::exists(status)) << "the child did not record 12 s";
    std::ifstream in(status);
    int frames = 0, sounds = 0;
    in >> frames >> sounds;
    EXPECT_GT(frames, 0);
    EXPECT_GT(sounds, 0);

    // What was whole at the kill is still there; the fragment being made died with the process,
    // and nothing is later than the kill (the take's time starts after the child did).
    const double video = probeDuration(raw, "v:0");
    const double audio = probeDuration(raw, "a:0");
    EXPECT_GE(video, 9.0);
    EXPECT_LT(video, killedAfter + 0.5);
    EXPECT_GE(audio, 9.0);
    EXPECT_LT(audio, killedAfter + 0.5);

    auto decoder = VideoDecoder::open(raw);
    ASSERT_TRUE(decoder) << decoder.error().description;
    EXPECT_EQ((*decoder)->sourceWidth(), 320);
    double last = -1;
    for (int k = 0; k < 13 * 10; ++k) {
        auto frame = (*decoder)->frameAt(MediaTime{k, 10});
        ASSERT_TRUE(frame) << frame.error().description;
        last = frame->time.seconds();
    }
    EXPECT_GE(last, 9.0);
}

}  // namespace
}  // namespace zv
