// Camera format choice, camera listing and microphones, with a private PulseAudio daemon.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <linux/videodev2.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/capture_clock.h"
#include "platform/linux_device_directory.h"
#include "platform/pulse_microphone.h"
#include "platform/pulse_source_list.h"
#include "platform/v4l2_camera.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// The two pixel formats the chooser accepts; NV12 in the cases plays the part of any other format.
constexpr uint32_t YUYV = V4L2_PIX_FMT_YUYV;
constexpr uint32_t MJPG = V4L2_PIX_FMT_MJPEG;

TEST(CameraFormat, LargestSmoothFormatWithinFullHd)
{
    struct Case {
        const char* name;
        std::vector<CameraFormatOption> offered;
        std::optional<CameraFormatOption> expected;
    };
    // As the cases show, only YUYV and MJPEG are kept and sizes above 1920x1080 are dropped. The
    // largest at 25 fps or more wins, a tie in size goes to the faster rate and then to YUYV, and
    // with nothing at 25 the fastest is taken.
    const std::vector<Case> cases = {
        {"nothing offered", {}, std::nullopt},
        {"only other formats", {{V4L2_PIX_FMT_NV12, 1280, 720, 30}}, std::nullopt},
        {"largest at 25 or more",
         {{YUYV, 640, 480, 30}, {YUYV, 1920, 1080, 5}, {MJPG, 1920, 1080, 30}, {MJPG, 1280, 720, 60}},
         CameraFormatOption{MJPG, 1920, 1080, 30}},
        {"nothing above full HD", {{MJPG, 3840, 2160, 30}, {MJPG, 1280, 720, 30}}, CameraFormatOption{MJPG, 1280, 720, 30}},
        {"same size: faster, then YUYV",
         {{MJPG, 1280, 720, 30}, {YUYV, 1280, 720, 30}, {YUYV, 640, 480, 30}},
         CameraFormatOption{YUYV, 1280, 720, 30}},
        {"exactly 25 counts", {{YUYV, 1280, 720, 25}, {YUYV, 640, 480, 30}}, CameraFormatOption{YUYV, 1280, 720, 25}},
        {"nothing smooth: the fastest", {{YUYV, 1280, 720, 10}, {YUYV, 640, 480, 15}},
         CameraFormatOption{YUYV, 640, 480, 15}},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseCameraFormat(c.offered), c.expected) << c.name;
}

TEST(CameraList, OnlyVideoCaptureNodes)
{
    zv::testing::TempDir dev;
    // A plain file named like a device node fails every V4L2 query, so a directory holding only
    // files lists no cameras.
    std::ofstream(dev / "video0") << "not a device";
    std::ofstream(dev / "videodev") << "";
    EXPECT_TRUE(listV4l2Cameras(dev.path()).empty()) << "a node that answers no V4L2 query is left out";
    // This machine has no camera: the real listing runs and finds none.
    for (const auto& camera : listV4l2Cameras()) EXPECT_FALSE(camera.location.empty());

    // A path that does not exist must fail to open with the unusable code in the capture-device
    // domain; a plain file must fail both open and start.
    V4l2Camera missing(CaptureDevice{"gone", "Gone", (dev / "video9").string()});
    auto opened = missing.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().domain, kCaptureDeviceDomain);
    EXPECT_EQ(opened.error().code, static_cast<int>(CaptureDeviceError::unusable));
    V4l2Camera notACamera(CaptureDevice{"file", "File", (dev / "video0").string()});
    EXPECT_FALSE(notACamera.open());
    EXPECT_FALSE(notACamera.start());
}

TEST(Microphones, MonitorsLeftOutAndTheDefault)
{
    // The true flag marks a monitor source, which is never offered as a microphone.
    const PulseSourceInfo monitor{"zv.monitor", "Monitor of zv", true};
    const PulseSourceInfo usb{"alsa_input.usb", "USB Mic", false};
    const PulseSourceInfo bare{"sine", "", false};
    struct Case {
        PulseSources sources;
        std::vector<std::string> ids;
        std::optional<std::string> defaultID;
    };
    // The default follows the server's default source unless that source is a monitor or is
    // unknown; then the first listed microphone is used, and with no microphone there is no
    // default.
    const std::vector<Case> cases = {
        {{{}, ""}, {}, std::nullopt},
        {{{monitor}, "zv.monitor"}, {}, std::nullopt},
        {{{monitor, usb, bare}, "sine"}, {"alsa_input.usb", "sine"}, "sine"},
        {{{monitor, usb, bare}, "zv.monitor"}, {"alsa_input.usb", "sine"}, "alsa_input.usb"},
        {{{usb, bare}, "unknown"}, {"alsa_input.usb", "sine"}, "alsa_input.usb"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        for (const auto& m : microphonesOf(c.sources)) ids.push_back(m.uniqueID);
        EXPECT_EQ(ids, c.ids);
        const auto def = defaultMicrophoneOf(c.sources);
        EXPECT_EQ(def ? std::optional(def->uniqueID) : std::nullopt, c.defaultID);
    }
    // Only the names are checked here, so the empty default does not matter.
    const auto named = microphonesOf({{usb, bare}, ""});
    EXPECT_EQ(named[0].localizedName, "USB Mic");
    EXPECT_EQ(named[1].localizedName, "sine") << "a source without a description goes by its name";
}

TEST(Microphones, FromARealServer)
{
    // Runs against a private PulseAudio daemon with a sine source; if the daemon cannot start, the
    // test is skipped, not failed.
    zv::testing::PulseServer pulse({.sineSource = true});
    if (!pulse.ok()) GTEST_SKIP() << pulse.problem();
    pulse.exportServer();
    auto sources = listPulseSources();
    ASSERT_TRUE(sources) << sources.error().description;
    EXPECT_EQ(sources->defaultSource, "sine");
    LinuxDeviceDirectory directory;
    const auto microphones = directory.devices(CaptureMediaType::audio);
    ASSERT_EQ(microphones.size(), 1u) << "zv.monitor is not a microphone";
    EXPECT_EQ(microphones[0].uniqueID, "sine");
    EXPECT_EQ(directory.defaultDevice(CaptureMediaType::audio), microphones[0]);

    // Sound flows only once started, stamped on the capture clock.
    std::mutex m;
    std::vector<AudioSample> blocks;
    // 48 kHz stereo, so each frame is two interleaved samples and 48 000 frames make one second of
    // sound.
    PulseMicrophone mic(microphones[0], 48000, 2);
    ASSERT_TRUE(mic.open());
    ASSERT_TRUE(mic.setOutput([&](AudioSample s) {
        std::lock_guard lock(m);
        blocks.push_back(std::move(s));
    }));
    // Waiting 300 ms after open, with an output already set, shows that no block arrives before
    // start.
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(blocks.empty());
    }
    // The clock is read before start, so every block's stamp must be at or after this value.
    const double started = captureClockSeconds();
    ASSERT_TRUE(mic.start());
    const auto until = std::chrono::steady_clock::now() + 20s;
    size_t frames = 0;
    // Polls every 50 ms, for up to 20 s, until a full second of frames has arrived.
    while (std::chrono::steady_clock::now() < until && frames < 48000) {
        std::this_thread::sleep_for(50ms);
        std::lock_guard lock(m);
        frames = 0;
        for (const auto& b : blocks) frames += b.interleaved.size() / 2;
    }
    mic.stop();
    ASSERT_GE(frames, 48000u);
    std::lock_guard lock(m);
    // Nothing heard before the start, however late the source handed its sound over.
    EXPECT_GE(blocks.front().presentationSeconds, started);
    // Being within 5 s of the start shows the stamps are on the same clock as captureClockSeconds.
    EXPECT_NEAR(blocks.front().presentationSeconds, started, 5.0);
    float peak = 0;
    for (const auto& b : blocks)
        for (float v : b.interleaved) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f) << "the sine is heard";

    // A source name the server does not know fails at open with the unusable code.
    PulseMicrophone unknown(CaptureDevice{"nope", "Nope", "nope"}, 48000, 2);
    auto opened = unknown.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, static_cast<int>(CaptureDeviceError::unusable));

    // Once the daemon stops, listing fails, and the directory reports no microphones and no
    // default.
    pulse.stop();
    EXPECT_FALSE(listPulseSources()) << "no server: no list";
    EXPECT_TRUE(directory.devices(CaptureMediaType::audio).empty());
    EXPECT_FALSE(directory.defaultDevice(CaptureMediaType::audio));
}

TEST(Microphones, SoundHeardBeforeTheStartIsCutOff)
{
    // Blocks of 480 frames (10 ms) at 48 kHz, stereo; the start at 100 s.
    struct Case {
        double presentation;
        bool kept;
        size_t frames;         // left
        double firstSample;    // its time
    };
    // A 10 ms block at 99.995 runs to 100.005. Its first 5 ms, 240 frames, fall before the start
    // and are cut. That leaves 240 frames stamped 100.0, whose first sample has the value 240.
    const Case cases[] = {
        {99.98, false, 0, 0},          // wholly before
        {99.99, false, 0, 0},          // ends at the start
        {99.995, true, 240, 100.0},    // straddles: the half before is cut
        {100.0, true, 480, 100.0},     // at the start
        {100.5, true, 480, 100.5},     // after
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presentation);
        AudioSample s;
        s.presentationSeconds = c.presentation;
        s.interleaved.resize(960);
        // Both samples of each frame hold the frame's index, so the first value left shows how
        // many frames were cut.
        for (size_t i = 0; i < s.interleaved.size(); ++i) s.interleaved[i] = static_cast<float>(i / 2);
        ASSERT_EQ(trimToStart(s, 100.0), c.kept);
        if (!c.kept) continue;
        ASSERT_EQ(s.interleaved.size(), c.frames * 2);
        EXPECT_NEAR(s.presentationSeconds, c.firstSample, 1e-9);
        EXPECT_EQ(s.interleaved.front(), static_cast<float>(480 - c.frames)) << "the later samples are the ones kept";
    }
}

TEST(Microphones, AServerThatNeverAnswersIsGivenUpOn)
{
    zv::testing::TempDir dir;
    const auto path = (dir / "native").string();
    // A Unix socket that is bound and listening but never read leaves the client's connection
    // hanging; listing must give up within its 300 ms limit and report failure.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);  // connections wait in the backlog, never answered
    // PULSE_SERVER is saved and then restored, or unset if it was absent, so later tests in the
    // process see it as before.
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string before = saved ? saved : "";
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    auto sources = listPulseSources(300ms);
    if (saved) setenv("PULSE_SERVER", before.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    close(listener);
    EXPECT_FALSE(sources);
}

}  // namespace
}  // namespace zv
