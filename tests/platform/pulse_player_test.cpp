// The player with the PulseAudio output, under a private sound server whose null sink
// "zv" is recorded through its monitor while the player plays.
#include <QCoreApplication>
#include <cmath>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

#include "media/player/player.h"
#include "platform/pulse_output.h"
#include "support/child_process.h"
#include "support/player_fixtures.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::PlainCompositor;
using testing::RecordingSink;
using testing::pumpFor;
using testing::pumpUntil;
using testing::seconds;

// Each test plays a cut composition through the player with a PulseAudio output, on a fresh
// private server exported through PULSE_SERVER and unset afterwards. A parec child records the
// null sink's monitor into a raw file, and listen() turns that recording into one verdict per 10
// ms: silence, the 440 Hz tone, the 880 Hz tone or other. The suite creates one QCoreApplication
// and one TempDir, which hold the media and the recordings for every test. The tests then compare
// what was heard, or the frames the sink saw, with the player's own clock.
constexpr int kRate = 48000;
constexpr int kWindow = kRate / 100;  // 10 ms

// Records "zv.monitor" as mono float samples into a file while it lives.
class MonitorRecorder {
public:
    MonitorRecorder(const testing::PulseServer& server, std::filesystem::path file) : file_(std::move(file))
    {
        // Mono float32le at kRate makes the file exactly the sample format that stop() and
        // listen() read back.
        pid_ = testing::spawnChild({"parec", "--device=zv.monitor", "--format=float32le", "--rate=48000",
                                    "--channels=1", "--raw", "--latency-msec=20", file_.string()},
                                   {}, {"PULSE_SERVER=" + server.serverString()});
        pumpFor(300);  // the recording stream is up
    }
    ~MonitorRecorder() { stop(); }
    // Can be called more than once: after the first call pid_ is -1, so later calls, the
    // destructor's included, only reread the file. Trailing bytes short of a whole float are
    // dropped; for example, 4003 bytes give 1000 samples.
    std::vector<float> stop()
    {
        if (pid_ > 0) {
            pumpFor(200);  // the last samples reach the file
            testing::endChild(pid_);
            pid_ = -1;
        }
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        // Copying the bytes into a float vector avoids reading the char buffer as floats in place.
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

enum class Heard { silence, low, high, other };

// Goertzel's recurrence keeps the last two states s1 and s2 over the window. The returned
// expression is the squared magnitude at hz, so results for different frequencies compare as
// powers.
double goertzel(const float* x, int n, double hz)
{
    const double w = 2 * M_PI * hz / kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// One verdict per 10 ms of the recording.
std::vector<Heard> listen(const std::vector<float>& samples)
{
    std::vector<Heard> heard;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        const float* x = samples.data() + at;
        double energy = 0;
        for (int i = 0; i < kWindow; ++i) energy += x[i] * x[i];
        // RMS below 0.01 counts as silence: over 480 samples, that is a sum of squares under
        // 0.048.
        if (std::sqrt(energy / kWindow) < 0.01) {
            heard.push_back(Heard::silence);
            continue;
        }
        const double low = goertzel(x, kWindow, 440);
        const double high = goertzel(x, kWindow, 880);
        // One tone must carry over four times the other's power. A window holding both tones, or
        // neither, is other.
        heard.push_back(low > 4 * high ? Heard::low : high > 4 * low ? Heard::high : Heard::other);
    }
    return heard;
}

double secondsOf(const std::vector<Heard>& heard, Heard what)
{
    // Each verdict stands for 10 ms, so 80 low windows give 0.8 s.
    return std::count(heard.begin(), heard.end(), what) * 0.01;
}

class PulsePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "platform_tests";
            static char* argv[] = {name, nullptr};
            // argc and argv are static because QCoreApplication needs them to stay valid for its
            // whole life.
            new QCoreApplication(argc, argv);  // lives as long as the test program
        }
        // Shared by every test in the suite, so the media are made in one place and each recording
        // gets its own file there.
        dir_ = new testing::TempDir;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        server_ = std::make_unique<testing::PulseServer>();
        ASSERT_TRUE(server_->ok()) << server_->problem();
        server_->exportServer();
    }
    void TearDown() override
    {
        // The server goes before the variable that points to it is cleared.
        server_.reset();
        unsetenv("PULSE_SERVER");
    }

    // With a volume given, an audio mix applies it from time zero. Without one, the item has no
    // mix at all.
    std::shared_ptr<PlayerItem> makeItem(std::optional<float> volume = std::nullopt)
    {
        auto item = std::make_shared<PlayerItem>(testing::makeCutComposition(testing::playerMedia(dir_->path()), true));
        item->setVideoComposition(compositor_.describe());
        if (volume) {
            AudioMixInputParameters input(2);
            input.setVolume(*volume, MediaTime::zero());
            item->setAudioMix(AudioMix{{input}});
        }
        return item;
    }

    void playUntil(Player& player, double t)
    {
        player.play();
        // Also stops waiting when the rate falls to 0 at the item's end, so a target past the end
        // cannot keep the loop waiting.
        ASSERT_TRUE(pumpUntil([&] { return player.currentTime().seconds() >= t || player.rate() == 0; }));
    }

    static testing::TempDir* dir_;
    std::unique_ptr<testing::PulseServer> server_;
    PlainCompositor compositor_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

testing::TempDir* PulsePlayerTest::dir_ = nullptr;

TEST_F(PulsePlayerTest, PlaysTheToneThenTheLaterToneAfterASeekAndPauseStopsIt)
{
    Player player(std::make_shared<PulseOutput>());
    int errors = 0;
    player.setErrorHandler([&](const Error&) { ++errors; });
    player.replaceCurrentItem(makeItem());
    MonitorRecorder recorder(*server_, dir_->path() / "tones.raw");

    playUntil(player, 0.8);
    player.pause();
    // Where playback was paused; this bounds how much of the low tone may be heard.
    const double firstStretch = player.currentTime().seconds();
    pumpFor(400);
    std::optional<bool> sought;
    player.seek(seconds(2.0), MediaTime::zero(), MediaTime::zero(), [&](bool done) { sought = done; });
    ASSERT_TRUE(pumpUntil([&] { return sought.has_value(); }));
    playUntil(player, 2.6);
    player.pause();
    pumpFor(500);

    const auto heard = listen(recorder.stop());
    EXPECT_EQ(errors, 0);
    const double low = secondsOf(heard, Heard::low);
    const double high = secondsOf(heard, Heard::high);
    // Paused at 0.82 s, the low tone must total between 0.57 and 0.94 s.
    EXPECT_GT(low, firstStretch - 0.25);
    // The pause silences at once: nothing of the quarter second still buffered is heard.
    EXPECT_LT(low, firstStretch + 0.12);
    EXPECT_GT(high, 0.35);
    const auto lastLow = std::find(heard.rbegin(), heard.rend(), Heard::low);
    const auto firstHigh = std::find(heard.begin(), heard.end(), Heard::high);
    ASSERT_NE(firstHigh, heard.end());
    // The left side is the last low window's index plus one; the right side is the first high
    // window's index plus one. A last low at 90 (91) and a first high at 120 (121) pass. If there
    // is no low window the left side is 0, so the check passes.
    EXPECT_LT(heard.rend() - lastLow, firstHigh - heard.begin() + 1);  // every low window before every high one
    // Paused at the end: the last quarter second of the recording is silent (or missing).
    const size_t tail = std::min<size_t>(heard.size(), 25);
    // 25 windows are 0.25 s; a shorter recording checks all of its windows.
    EXPECT_TRUE(std::all_of(heard.end() - static_cast<std::ptrdiff_t>(tail), heard.end(),
                            [](Heard h) { return h == Heard::silence; }));
}

TEST_F(PulsePlayerTest, MixVolumeZeroIsSilent)
{
    Player player(std::make_shared<PulseOutput>());
    player.replaceCurrentItem(makeItem(0.0f));
    MonitorRecorder recorder(*server_, dir_->path() / "silent.raw");
    playUntil(player, 0.8);
    player.pause();
    const auto samples = recorder.stop();
    // kRate/4 samples are 0.25 s of mono recording.
    EXPECT_GT(samples.size(), static_cast<size_t>(kRate / 4));  // the stream played, silently
    const auto heard = listen(samples);
    // True only when every window is silence.
    EXPECT_EQ(secondsOf(heard, Heard::silence), heard.size() * 0.01);
}

// Every frame shown while playing is within 40 ms of the sound clock at that instant, also
// after a seek while playing and after a pause. The clock is sampled on the main thread by
// the time observer, independently of the presenter's own reading.
TEST_F(PulsePlayerTest, FramesStayWithTheSoundClock)
{
    Player player(std::make_shared<PulseOutput>());
    player.setFrameSink(sink_);
    player.replaceCurrentItem(makeItem());
    struct Sample {
        std::chrono::steady_clock::time_point at;
        double time;
    };
    std::vector<Sample> clock;
    // At each tick, roughly every 1/60 s, the observer stores the wall time and the media time it
    // reports.
    player.addPeriodicTimeObserver(MediaTime{1, 60}, [&](MediaTime t) {
        clock.push_back(Sample{std::chrono::steady_clock::now(), t.seconds()});
    });

    playUntil(player, 1.2);
    player.seek(seconds(0.4), MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(pumpUntil([&] { return player.currentTime().seconds() >= 1.4; }));
    player.pause();
    pumpFor(300);
    playUntil(player, 3.0);
    ASSERT_TRUE(pumpUntil([&] { return player.rate() == 0; }));

    const auto frames = sink_->frames();
    int compared = 0;
    for (const auto& frame : frames) {
        // The two clock samples around the frame, from one stretch of steady playback.
        const auto after = std::find_if(clock.begin(), clock.end(), [&](const Sample& s) { return s.at >= frame.at; });
        if (after == clock.begin() || after == clock.end()) continue;
        const Sample& a = *(after - 1);
        const Sample& b = *after;
        const double span = std::chrono::duration<double>(b.at - a.at).count();
        // Keeps only pairs at most 0.2 s apart whose media time advanced as much as wall time,
        // within 10 ms. A seek or pause between the two samples therefore drops the frame.
        if (span <= 0 || span > 0.2 || std::abs((b.time - a.time) - span) > 0.01) continue;
        const double fraction = std::chrono::duration<double>(frame.at - a.at).count() / span;
        // Linear interpolation: with a at 1.000 s, b at 1.0167 s and the frame halfway between
        // them in wall time, the sound clock is 1.0083 s.
        const double soundClock = a.time + fraction * (b.time - a.time);
        EXPECT_NEAR(frame.time, soundClock, 0.040) << "frame at " << frame.time;
        EXPECT_EQ(frame.number, testing::expectedFrameNumber(frame.time));
        ++compared;
    }
    // Most frames fall between two samples of steady playback (about 90 played in all).
    EXPECT_GT(compared, 40);
    EXPECT_GT(player.statistics().presentedFrames, 45);
}

TEST_F(PulsePlayerTest, WithoutServerThePlayerRunsOnTheSteadyClockAndSaysSoOnce)
{
    // A socket path that does not exist makes open() fail, as the next line checks.
    setenv("PULSE_SERVER", ("unix:" + (dir_->path() / "no-such-socket").string()).c_str(), 1);
    auto output = std::make_shared<PulseOutput>();
    ASSERT_FALSE(output->open(48000, 2).has_value());

    Player player(output);
    std::vector<Error> errors;
    player.setErrorHandler([&](const Error& e) { errors.push_back(e); });
    player.replaceCurrentItem(makeItem());
    player.seek(seconds(2.2), MediaTime::zero(), MediaTime::zero());
    player.play();
    ASSERT_TRUE(pumpUntil([&] { return player.rate() == 0; }));
    unsetenv("PULSE_SERVER");
    EXPECT_EQ(errors.size(), 1u);
    // After the seek to 2.2 s, playback runs to the item's end at 3.0 s on the steady clock, and
    // only one error is reported.
    EXPECT_NEAR(player.currentTime().seconds(), 3.0, 1e-6);
}

}  // namespace
}  // namespace zv
