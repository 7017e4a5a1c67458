#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "media/live_movie_writer.h"
#include "media/media_asset.h"
#include "media/video_decoder.h"
#include "support/child_process.h"
#include "support/media_fixtures.h"
#include "support/movie_boxes.h"
#include "support/packet_probe.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

// A frame whose pixels are (b, g, r) in B, G, R, A order, with some noise so the encoder has work.
CaptureFrame solidFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r, unsigned noiseSeed = 0)
{
    CaptureFrame f{RgbaBuffer(w, h)};
    unsigned state = noiseSeed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = f.pixels.row(y);
        for (int x = 0; x < w; ++x, p += 4) {
            int n = 0;
            if (noiseSeed) {
                state = state * 1103515245u + 12345u;
                n = static_cast<int>((state >> 16) & 63) - 32;
            }
            p[0] = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
            p[3] = 255;
        }
    }
    return f;
}

std::vector<float> tone(int frames, int channels, double hz, int64_t startFrame, int rate = 48000)
{
    std::vector<float> v(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i * channels + c)] =
                0.25f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(startFrame + i) / rate));
    return v;
}

int ffprobeFrames(const std::filesystem::path& p);

// Appends, waiting while the writer's queue is full (tests run faster than real time).
void pushVideo(LiveMovieWriter& w, CaptureFrame f, double t)
{
    while (!w.videoReady() && w.status() == LiveWriterStatus::writing) std::this_thread::sleep_for(1ms);
    w.appendVideo(std::move(f), t);
}
void pushAudio(LiveMovieWriter& w, std::vector<float> s, double t)
{
    while (!w.audioReady() && w.status() == LiveWriterStatus::writing) std::this_thread::sleep_for(1ms);
    w.appendAudio(std::move(s), t);
}

// Writes `seconds` of 30 fps frames and, with `sound`, 10 ms sound blocks with an origin at 100 s.
void writeTake(LiveMovieWriter& w, double seconds, int width, int height, bool noise, bool sound = true)
{
    const double origin = 100.0;
    w.startSession(origin);
    int64_t audioFrame = 0;
    for (int k = 0; k < static_cast<int>(seconds * 30); ++k) {
        const double t = origin + k / 30.0;
        pushVideo(w, solidFrame(width, height, 200, 40, 10, noise ? static_cast<unsigned>(k + 1) : 0), t);
        while (sound && static_cast<double>(audioFrame) / 48000.0 < (k + 1) / 30.0) {
            pushAudio(w, tone(480, 2, 440, audioFrame), origin + static_cast<double>(audioFrame) / 48000.0);
            audioFrame += 480;
        }
        if (w.status() != LiveWriterStatus::writing) return;
    }
}

TEST(LiveMovieWriter, WritesCaptureFramesOddSizeCroppedAndSoundGapsFilled)
{
    testing::TempDir dir;
    LiveMovieSettings s;
    s.width = 65;
    s.height = 49;
    s.fps = 30;
    auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
    ASSERT_TRUE(writer);
    LiveMovieWriter& w = **writer;
    EXPECT_FALSE(w.videoReady()) << "not ready before writing starts";
    ASSERT_TRUE(w.startWriting());
    EXPECT_TRUE(std::filesystem::exists(dir / "raw.mov")) << "written at its target from the start";
    EXPECT_FALSE(w.videoReady()) << "not ready before the session's origin";
    w.startSession(10.0);
    // Sound before the origin is cut; then a 0.5 s hole in the sound's timestamps.
    EXPECT_TRUE(w.appendAudio(tone(4800, 2, 440, 0), 9.95));
    for (int k = 0; k < 60; ++k) {
        pushVideo(w, solidFrame(65, 49, 255, 0, 0), 10.0 + k / 30.0);
        if (k < 15 || k >= 30) pushAudio(w, tone(1600, 2, 440, k * 1600), 10.0 + k / 30.0);
    }
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.status(), LiveWriterStatus::completed);
    EXPECT_NEAR(static_cast<double>(w.silenceFramesInserted()), 24000, 100);
    EXPECT_FALSE(w.appendVideo(solidFrame(65, 49, 0, 0, 0), 12.0)) << "nothing after finish";

    auto decoder = VideoDecoder::open(dir / "raw.mov");
    ASSERT_TRUE(decoder) << decoder.error().description;
    EXPECT_EQ((*decoder)->sourceWidth(), 64);
    EXPECT_EQ((*decoder)->sourceHeight(), 48);
    auto frame = (*decoder)->frameAt(MediaTime{1, 1});
    ASSERT_TRUE(frame);
    const uint8_t* px = frame->image.row(24) + 4 * 32;
    EXPECT_LT(px[0], 40) << "red";
    EXPECT_GT(px[2], 215) << "blue: B,G,R,A bytes were read in that order";

    auto asset = MediaAsset::open(dir / "raw.mov");
    ASSERT_TRUE(asset);
    ASSERT_EQ((*asset)->tracks().size(), 2u);
    for (const auto& t : (*asset)->tracks()) {
        const double end = t.timeRange.end().seconds();
        EXPECT_NEAR(end, 2.0, 0.1) << "both tracks span the take (sound gap filled)";
    }
}

// (time, key frame) of every video packet.
std::vector<std::pair<double, bool>> videoPackets(const std::filesystem::path& p)
{
    const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 '" +
                            p.string() + "'";
    std::vector<std::pair<double, bool>> packets;
    FILE* f = popen(testing::inCLocale(cmd).c_str(), "r");
    if (!f) return packets;
    char line[128];
    while (fgets(line, sizeof line, f)) {
        double t = 0;
        char flags[16] = {};
        if (std::sscanf(line, "%lf,%15s", &t, flags) == 2) packets.emplace_back(t, flags[0] == 'K');
    }
    pclose(f);
    return packets;
}

TEST(LiveMovieWriter, KeyFramesAtMostTwoSecondsApartAlsoAcrossSkippedTicks)
{
    testing::TempDir dir;
    LiveMovieSettings s;
    s.width = 64;
    s.height = 48;
    s.fps = 30;
    s.audio = false;
    auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->startWriting());
    (*writer)->startSession(0);
    // 30 fps, but nothing between 1 s and 3.9 s (a stalled grabber): frame counting alone would
    // leave more than 2 s between key frames.
    for (int k = 0; k < 30 * 7; ++k) {
        const double t = k / 30.0;
        if (t > 1.0 && t < 3.9) continue;
        pushVideo(**writer, solidFrame(64, 48, static_cast<uint8_t>(k), 0, 0, static_cast<unsigned>(k + 1)), t);
    }
    ASSERT_TRUE((*writer)->finish());
    const auto packets = videoPackets(dir / "raw.mov");
    ASSERT_GT(packets.size(), 100u);
    ASSERT_TRUE(packets.front().second);
    // Every picture lies within 2 s of the key frame it is decoded from.
    double lastKey = 0;
    int keys = 0;
    for (const auto& [t, key] : packets) {
        if (key) {
            lastKey = t;
            ++keys;
        }
        EXPECT_LE(t - lastKey, 2.0 + 1e-3) << t;
    }
    EXPECT_GE(keys, 3) << "the first picture after the stall is a key frame";
}

TEST(LiveMovieWriter, ATakeWithoutSoundStillFinishesAndPlaysFragmentedOrNot)
{
    for (bool fragmented : {true, false}) {
        testing::TempDir dir;
        LiveMovieSettings s;
        s.width = 64;
        s.height = 48;
        s.fps = 30;
        s.fragmented = fragmented;
        auto writer = LiveMovieWriter::create(dir / "aux.mov", s);
        ASSERT_TRUE(writer);
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(3.0);
        for (int k = 0; k < 30; ++k) pushVideo(**writer, solidFrame(64, 48, 0, 255, 0), 3.0 + k / 30.0);
        ASSERT_TRUE((*writer)->finish()) << (*writer)->error()->description;
        auto decoder = VideoDecoder::open(dir / "aux.mov");
        ASSERT_TRUE(decoder) << decoder.error().description;
        auto frame = (*decoder)->frameAt(MediaTime{29, 30});
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->time.seconds(), 29 / 30.0, 1e-3) << fragmented;
        EXPECT_GT(ffprobeFrames(dir / "aux.mov"), 29) << fragmented;
    }
}

// Pictures come unevenly (a long wait, then a few quick ones) and the sound runs a little ahead,
// so the sound decides where most fragments end: every picture keeps its own time across the
// cuts, and both tracks are in order with a time on every packet.
TEST(LiveMovieWriter, UnevenPicturesKeepTheirTimesAcrossFragmentCuts)
{
    testing::TempDir dir;
    LiveMovieSettings s;
    s.width = 64;
    s.height = 48;
    s.fps = 60;
    s.fragmentSeconds = 0.5;  // many cuts: where each falls depends on how the threads ran
    auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
    ASSERT_TRUE(writer);
    LiveMovieWriter& w = **writer;
    ASSERT_TRUE(w.startWriting());
    w.startSession(50.0);
    const double steps[] = {0.050, 0.008, 0.008, 0.011};
    std::vector<double> times;
    int64_t audioFrame = 0;
    for (double t = 0; t < 10.0; t += steps[times.size() % 4]) {
        while (static_cast<double>(audioFrame) / 48000.0 < t + 0.3) {
            pushAudio(w, tone(480, 2, 440, audioFrame), 50.0 + static_cast<double>(audioFrame) / 48000.0);
            audioFrame += 480;
        }
        pushVideo(w, solidFrame(64, 48, 10, 20, static_cast<uint8_t>(times.size()), static_cast<unsigned>(times.size() + 1)),
                  50.0 + t);
        times.push_back(t);
    }
    ASSERT_TRUE(w.finish());

    const auto streams = testing::probePackets(dir / "raw.mov");
    ASSERT_EQ(streams.size(), 2u);
    for (const auto& stream : streams) EXPECT_EQ(testing::timestampFault(stream), "") << stream.type;
    ASSERT_EQ(streams[0].type, "video");
    ASSERT_EQ(streams[0].packets.size(), times.size());
    int moved = 0;
    for (size_t i = 0; i < times.size(); ++i)
        if (std::abs(streams[0].packets[i].ptsSeconds - times[i]) > 2e-5 && moved++ < 5)
            ADD_FAILURE() << "picture " << i << " at " << streams[0].packets[i].ptsSeconds << ", given " << times[i];
    EXPECT_EQ(moved, 0) << "pictures moved from their own times";
    EXPECT_GT(streams[1].packets.size(), 400u) << "10 s of sound";
}

// A writer told to lay silence for sound that does not come: pictures alone still fill the
// fragments' sound track to the last picture; sound that is late by less than the allowance is
// kept whole.
TEST(LiveMovieWriter, SoundThatDoesNotComeIsLaidAsSilenceToTheLastPicture)
{
    for (const bool soundLate : {false, true}) {
        testing::TempDir dir;
        LiveMovieSettings s;
        s.width = 64;
        s.height = 48;
        s.fps = 30;
        s.fragmentSeconds = 1.0;
        s.silenceAfterSeconds = 2.0;
        auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
        ASSERT_TRUE(writer);
        LiveMovieWriter& w = **writer;
        ASSERT_TRUE(w.startWriting());
        w.startSession(0);
        int64_t audioFrame = 0;
        auto soundUpTo = [&](double t) {
            for (; static_cast<double>(audioFrame) / 48000.0 < t - 1e-9; audioFrame += 480)
                pushAudio(w, tone(480, 2, 440, audioFrame), static_cast<double>(audioFrame) / 48000.0);
        };
        for (int k = 0; k <= 150; ++k) {
            pushVideo(w, solidFrame(64, 48, 0, 0, 200, static_cast<unsigned>(k + 1)), k / 30.0);
            if (soundLate) soundUpTo(k / 30.0 - 1.0);  // a second behind the pictures
        }
        if (soundLate) soundUpTo(5.0);
        ASSERT_TRUE(w.finish());
        if (soundLate)
            EXPECT_LT(w.silenceFramesInserted(), 480) << "sound a second late is all there";
        else
            EXPECT_NEAR(static_cast<double>(w.silenceFramesInserted()), 5.0 * 48000, 480);
        auto asset = MediaAsset::open(dir / "raw.mov");
        ASSERT_TRUE(asset);
        ASSERT_EQ((*asset)->tracks().size(), 2u);
        for (const auto& t : (*asset)->tracks())
            EXPECT_NEAR(t.timeRange.end().seconds(), 5.0, 0.1) << soundLate;
        for (const auto& stream : testing::probePackets(dir / "raw.mov"))
            EXPECT_EQ(testing::timestampFault(stream), "") << stream.type;
    }
}

TEST(LiveMovieWriter, RefusesFramesWhenItsQueueIsFullAndCancelKeepsTheFile)
{
    testing::TempDir dir;
    LiveMovieSettings s;
    s.width = 640;
    s.height = 360;
    s.audio = false;
    s.videoQueueFrames = 2;
    auto writer = LiveMovieWriter::create(dir / "aux.mov", s);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->startWriting());
    (*writer)->startSession(0);
    // Offered far faster than they can be encoded (the pictures are made beforehand and only
    // handed over), frames soon meet the full queue, however the threads are scheduled.
    std::vector<CaptureFrame> pictures;
    for (unsigned k = 0; k < 4; ++k) pictures.push_back(solidFrame(640, 360, 1, 2, 3, k + 1));
    bool refused = false;
    for (int k = 0; k < 100000 && !refused; ++k)
        refused = !(*writer)->appendVideo(pictures[static_cast<size_t>(k) % pictures.size()], k / 60.0);
    EXPECT_TRUE(refused) << "a bounded queue says no instead of holding every frame";
    EXPECT_EQ((*writer)->status(), LiveWriterStatus::writing) << "a refused frame is no failure";
    (*writer)->cancel();
    EXPECT_EQ((*writer)->status(), LiveWriterStatus::cancelled);
    EXPECT_TRUE(std::filesystem::exists(dir / "aux.mov"));
}

// A source that can hold its pictures back (the screen grabber) waits for room instead of
// losing them to the full queue: every frame offered that way is in the movie. A writer that
// takes no more frames ends the wait at once.
TEST(LiveMovieWriter, WaitingForRoomLosesNoFrameAndEndsOnceTheWriterIsDone)
{
    testing::TempDir dir;
    LiveMovieSettings s;
    s.width = 640;
    s.height = 360;
    s.audio = false;
    s.videoQueueFrames = 2;
    auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
    ASSERT_TRUE(writer);
    LiveMovieWriter& w = **writer;
    ASSERT_TRUE(w.startWriting());
    w.startSession(0);
    for (int k = 0; k < 40; ++k) {
        ASSERT_TRUE(w.waitForVideoRoom(60.0)) << "frame " << k;
        ASSERT_TRUE(w.appendVideo(solidFrame(640, 360, 1, 2, 3, static_cast<unsigned>(k + 1)), k / 30.0)) << "frame " << k;
    }
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(ffprobeFrames(dir / "raw.mov"), 40);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(w.waitForVideoRoom(60.0)) << "a finished writer takes nothing";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "and says so without waiting";
}

TEST(LiveMovieWriter, RefusesToWriteThroughALink)
{
    testing::TempDir dir;
    dir.write("elsewhere", "keep");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "raw.mov");
    LiveMovieSettings s;
    s.width = 32;
    s.height = 32;
    auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
    ASSERT_TRUE(writer);
    EXPECT_FALSE((*writer)->startWriting());
    EXPECT_EQ((*writer)->status(), LiveWriterStatus::failed);
    EXPECT_TRUE((*writer)->error().has_value());
    EXPECT_EQ(dir.read("elsewhere"), "keep");
}

void writeStatusFile(LiveMovieWriter& w, const std::string& target)
{
    auto err = w.error();
    std::ofstream(target + ".status") << static_cast<int>(w.status()) << "\n"
                                      << (err ? err->description : std::string("none")) << "\n";
}

// A take shorter than one fragment, finished on a disk that takes nothing more once the take's
// fragment is in the file and synced (the file may grow no further: its index does not fit).
void writeShortTakeWhoseIndexDoesNotFit(const std::filesystem::path& target)
{
    signal(SIGXFSZ, SIG_IGN);
    const auto finisher = std::this_thread::get_id();
    LiveMovieFileOps ops;
    ops.dataSync = [target, finisher](int fd) {
        if (std::this_thread::get_id() == finisher && testing::readMovieBoxes(target).wholeFragments() >= 1) {
            struct stat st{};
            ::fstat(fd, &st);
            const rlimit full{static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
            ::setrlimit(RLIMIT_FSIZE, &full);
        }
        return ::fdatasync(fd);
    };
    LiveMovieSettings s;
    s.width = 160;
    s.height = 90;
    s.fps = 30;
    s.videoBitRate = 1'000'000;
    auto writer = LiveMovieWriter::create(target, s, ops);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->startWriting());
    writeTake(**writer, 3.0, 160, 90, true);
    (void)(*writer)->finish();  // told through the status file
    writeStatusFile(**writer, target.string());
}

// The child side of the crash and disk-limit tests below: runs only when started by them.
TEST(LiveMovieWriterChild, WritesUntilStopped)
{
    const char* target = std::getenv("ZV_LIVE_WRITER_CHILD");
    if (!target) GTEST_SKIP() << "started by the crash and disk-limit tests only";
    if (std::getenv("ZV_LIVE_WRITER_SHORT")) {
        writeShortTakeWhoseIndexDoesNotFit(target);
        return;
    }
    const char* limit = std::getenv("ZV_LIVE_WRITER_FSIZE");
    if (limit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{static_cast<rlim_t>(std::atoll(limit)), static_cast<rlim_t>(std::atoll(limit))};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    LiveMovieSettings s;
    s.width = 160;
    s.height = 90;
    s.fps = 30;
    s.videoBitRate = 1'000'000;  // about 0.75 MB per 5 s fragment with the sound
    // A source of sound that never delivers: the writer lays silence two seconds behind.
    const bool silent = std::getenv("ZV_LIVE_WRITER_SILENT") != nullptr;
    if (silent) s.silenceAfterSeconds = 2.0;
    auto writer = LiveMovieWriter::create(target, s);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->startWriting());
    // Without a disk limit the take runs well past the second fragment's end: the writer's queues
    // hold about 2 s of sound, so once the take is written the first two fragments have reached
    // the file whatever the machine's load.
    writeTake(**writer, limit ? 12.0 : 18.0, 160, 90, true, !silent);
    if (limit) {
        // A full disk: the writer reports the failure; the process lives on.
        writeStatusFile(**writer, target);
        (*writer)->cancel();
        return;
    }
    std::ofstream(std::string(target) + ".status") << "written\n";
    for (;;) std::this_thread::sleep_for(1s);  // killed here, mid-fragment
}

pid_t startChild(const std::filesystem::path& target, const std::vector<std::string>& env)
{
    std::vector<std::string> extra = {"ZV_LIVE_WRITER_CHILD=" + target.string()};
    extra.insert(extra.end(), env.begin(), env.end());
    return zv::testing::spawnChild({"/proc/self/exe", "--gtest_filter=LiveMovieWriterChild.*"}, {}, extra);
}

bool waitForFile(const std::filesystem::path& p, pid_t child, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (std::filesystem::exists(p)) return true;
        if (testing::childEnded(child)) return std::filesystem::exists(p);
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Decodes every frame from the start; returns the time of the last one.
double lastDecodedFrame(const std::filesystem::path& p)
{
    auto decoder = VideoDecoder::open(p);
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error().description);
    if (!decoder) return -1;
    double last = -1;
    for (int k = 0; k < 30 * 20; ++k) {
        auto frame = (*decoder)->frameAt(MediaTime{k, 30});
        EXPECT_TRUE(frame) << frame.error().description;
        if (!frame) return last;
        if (frame->time.seconds() <= last) break;
        last = frame->time.seconds();
    }
    return last;
}

int ffprobeFrames(const std::filesystem::path& p)
{
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
                            "-of csv=p=0 '" + p.string() + "'";
    FILE* f = popen(testing::inCLocale(cmd).c_str(), "r");
    if (!f) return -1;
    char buf[64] = {};
    const bool got = fgets(buf, sizeof buf, f) != nullptr;
    const int rc = pclose(f);
    return got && rc == 0 ? std::atoi(buf) : -1;
}

// Where the picture and the sound end within the whole fragments of a movie (seconds; -1 for a
// track with no sample in them).
struct WholeFragmentEnds {
    double picture = -1;
    double sound = -1;
};

// Checks what is promised of a movie whose writing stopped early (a full disk, a failed sync, a
// kill) in its whole fragments: `atLeast` of them or more, samples of each of its tracks, and in
// each fragment the longer track spanning the fragment's length. A fragment is cut once any one
// of its tracks spans `fragmentSeconds`: an encoder that lags on a busy machine leaves the other
// track shorter in it, so how far each track reaches is not promised. The spans are the ones the
// fragments store: a fragment's last picture lasts until the next one, which a busy machine may
// have made long after it, and a reader of packets gives that picture no length. What follows
// the last whole fragment (one cut short) is left out.
WholeFragmentEnds expectWholeFragments(const std::filesystem::path& movie, double fragmentSeconds, int atLeast)
{
    WholeFragmentEnds out;
    const std::vector<uint64_t> ends = testing::readMovieBoxes(movie).fragmentEnds();
    EXPECT_GE(static_cast<int>(ends.size()), atLeast) << "whole fragments";
    if (ends.empty()) return out;
    // Only the whole fragments are probed: a reader given the rest stops, in time order, at the
    // fragment cut short, before it has read all of the whole fragments' later track.
    const testing::TempDir scratch;  // the movie's own disk may be full
    const auto whole = scratch / "whole.mov";
    {
        std::ifstream in(movie, std::ios::binary);
        std::string bytes(ends.back(), '\0');
        EXPECT_TRUE(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
        std::ofstream(whole, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto streams = testing::probePackets(whole);
    EXPECT_FALSE(streams.empty()) << "ffprobe cannot read the whole fragments of " << movie;
    for (const auto& stream : streams) {
        std::vector<double> spanEnds(ends.size(), -INFINITY);
        size_t kept = 0;
        for (const auto& packet : stream.packets) {
            const auto f = static_cast<size_t>(
                std::upper_bound(ends.begin(), ends.end(), static_cast<uint64_t>(packet.pos)) - ends.begin());
            if (packet.pos < 0 || f == ends.size()) continue;
            ++kept;
            spanEnds[f] = std::max(spanEnds[f], packet.ptsSeconds + packet.durationSeconds);
            double& end = stream.type == "video" ? out.picture : out.sound;
            end = std::max(end, spanEnds[f]);
        }
        EXPECT_GT(kept, 0u) << "the whole fragments hold no " << stream.type;
    }
    const auto fragments = testing::fragmentTrackSeconds(whole);
    EXPECT_EQ(fragments.size(), ends.size()) << "fragments read back";
    for (size_t f = 0; f < fragments.size(); ++f) {
        double longest = 0;
        for (const auto& [track, seconds] : fragments[f]) longest = std::max(longest, seconds);
        EXPECT_GE(longest, fragmentSeconds - 1e-3) << "whole fragment " << f << " is spanned by its longer track";
    }
    return out;
}

// With sound, and with a sound source that never delivers (laid as silence).
TEST(LiveMovieWriter, AKilledWriterLeavesAMoviePlayableToItsLastFragment)
{
    testing::TempDir dir;
    const auto target = dir / "raw.mov";
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "no sound comes" : "with sound");
        std::filesystem::remove(target.string() + ".status");
        const pid_t child = startChild(target, silent ? std::vector<std::string>{"ZV_LIVE_WRITER_SILENT=1"}
                                                      : std::vector<std::string>{});
        ASSERT_GT(child, 0);
        ASSERT_TRUE(waitForFile(target.string() + ".status", child, 120)) << "the child did not write its take";
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        // 18 s written, fragments of 5 s or more: the first two are whole, the rest died with the process.
        const WholeFragmentEnds whole = expectWholeFragments(target, 5.0, 2);
        const int frames = ffprobeFrames(target);
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 18 * 30);
        // Reading goes on to the last whole fragment's last picture (or further, into the one cut short).
        const double last = lastDecodedFrame(target);
        EXPECT_GE(last, whole.picture - 0.1);
        EXPECT_LT(last, 18.0);
        const auto streams = testing::probePackets(target);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_GT(streams[1].packets.size(), 0u) << "the sound track holds sound or silence";
        for (const auto& stream : streams) EXPECT_EQ(testing::timestampFault(stream), "") << stream.type;
    }

    // A fragment cut anywhere (a write that died half-way) ends the movie; reading stops there.
    for (double fraction : {0.55, 0.8, 0.97}) {
        SCOPED_TRACE(fraction);
        const auto cut = zv::testing::truncatedCopy(target, dir / "cut.mov", fraction);
        ASSERT_FALSE(cut.empty());
        const WholeFragmentEnds whole = expectWholeFragments(cut, 5.0, 1);
        EXPECT_GE(lastDecodedFrame(cut), whole.picture - 0.1);
    }
}

// The writer's status and error description as a child wrote them.
std::pair<int, std::string> readStatusFile(const std::filesystem::path& target)
{
    std::ifstream in(target.string() + ".status");
    int writerStatus = -1;
    std::string line, description;
    in >> writerStatus;
    std::getline(in, line);
    std::getline(in, description);
    return {writerStatus, description};
}

TEST(LiveMovieWriter, AFullDiskLeavesTheWriterFailedWithItsErrorAndTheFilePlayable)
{
    testing::TempDir dir;
    const auto target = dir / "raw.mov";
    const pid_t child = startChild(target, {"ZV_LIVE_WRITER_FSIZE=1200000"});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(waitForFile(target.string() + ".status", child, 120));
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "no crash";
    const auto [writerStatus, description] = readStatusFile(target);
    EXPECT_EQ(writerStatus, static_cast<int>(LiveWriterStatus::failed));
    EXPECT_NE(description, "none");
    EXPECT_FALSE(description.empty());
    EXPECT_LE(std::filesystem::file_size(target), 1200000u);
    // Cut back to its last whole fragment: nothing of the fragment that did not fit is left.
    const auto boxes = testing::readMovieBoxes(target);
    EXPECT_TRUE(boxes.endsOnABox()) << boxes.wholeBytes << " of " << boxes.fileBytes << " bytes in whole boxes";
    EXPECT_EQ(testing::decodeErrors(target), "") << "every sample kept decodes";
    const WholeFragmentEnds whole = expectWholeFragments(target, 5.0, 1);
    EXPECT_GE(lastDecodedFrame(target), whole.picture - 0.1) << "plays to its last picture";
    EXPECT_GT(ffprobeFrames(target), 0);
}

// Where the picture and the sound of `p` end (seconds), as our own reader finds them; -1 for a
// missing track or an unreadable file.
std::pair<double, double> trackEnds(const std::filesystem::path& p)
{
    auto asset = MediaAsset::open(p);
    if (!asset) return {-1, -1};
    auto end = [&](MediaType type) {
        const auto track = (*asset)->firstTrack(type);
        return track ? track->timeRange().end().seconds() : -1.0;
    };
    return {end(MediaType::video), end(MediaType::audio)};
}

// A take fed faster than real time, picture (30 fps, 160×90) and sound (10-ms blocks) in step,
// that can be paused and resumed.
class FedTake {
public:
    FedTake(LiveMovieWriter& writer, bool video) : w_(writer), video_(video) { w_.startSession(kOrigin); }
    // Feeds up to `seconds` of the take, or until the writer stops taking samples.
    void to(double seconds)
    {
        for (; k_ < static_cast<int>(seconds * 30) && w_.status() == LiveWriterStatus::writing; ++k_) {
            if (video_) pushVideo(w_, solidFrame(160, 90, 200, 40, 10, static_cast<unsigned>(k_ + 1)), kOrigin + k_ / 30.0);
            while (static_cast<double>(audioFrame_) / 48000.0 < (k_ + 1) / 30.0) {
                pushAudio(w_, tone(480, 2, 440, audioFrame_), kOrigin + static_cast<double>(audioFrame_) / 48000.0);
                audioFrame_ += 480;
            }
        }
    }

private:
    static constexpr double kOrigin = 100.0;
    LiveMovieWriter& w_;
    bool video_;
    int k_ = 0;
    int64_t audioFrame_ = 0;
};

// The disk fills once the movie holds `wholeBefore` whole 5-s fragments, leaving room for
// `roomInFragments` of the first fragment's size (0: only what the file's last page still
// holds, so the next fragment is cut in its "moof"; a little: cut in its "mdat"; more than
// one: the next fragment fits and a later one is cut), or the take is finished at once (its
// last fragment, written by the finish, is cut). Whatever the moment, the movie ends at its
// last whole fragment, holds every fragment that was whole when the disk filled (and at most
// `moreAtMost` more: those the room left took), and reads to its end; space that comes back
// later changes nothing. Where the file system refuses the cut (`cutRefused`, an errno), the
// error says so, and the movie still plays to its last whole fragment.
struct FullDiskCase {
    const char* name;
    bool video;
    int wholeBefore;
    double roomInFragments;
    bool finishAtOnce = false;
    int moreAtMost = 0;
    int cutRefused = 0;
};

LiveMovieSettings smallTakeSettings(bool video = true)
{
    LiveMovieSettings s;
    s.video = video;
    s.width = 160;
    s.height = 90;
    s.fps = 30;
    s.videoBitRate = 1'000'000;  // about 0.6 MB per 5-s fragment with the sound
    return s;
}

// Every byte of `file`.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits (a minute at most) until `done` holds; tells whether it did.
bool waitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void checkFullDiskCase(const FullDiskCase& c, const std::filesystem::path& copies)
{
    testing::SmallDisk disk(24);
    ASSERT_TRUE(disk.ok()) << disk.problem();
    const auto target = disk / "raw.mov";
    LiveMovieFileOps ops;
    if (c.cutRefused) {
        ops.truncate = [&c](int, off_t) {
            errno = c.cutRefused;
            return -1;
        };
    }
    auto writer = LiveMovieWriter::create(target, smallTakeSettings(c.video), ops);
    ASSERT_TRUE(writer);
    LiveMovieWriter& w = **writer;
    ASSERT_TRUE(w.startWriting());
    FedTake take(w, c.video);

    // Fed on past the cut until the fragments are in the file (the encoders hold a few
    // samples back).
    take.to(c.wholeBefore * 5.0 + 1.5);
    ASSERT_TRUE(waitUntil([&] { return testing::readMovieBoxes(target).wholeFragments() >= c.wholeBefore; }));
    const auto atFill = testing::readMovieBoxes(target);
    ASSERT_EQ(atFill.wholeFragments(), c.wholeBefore);
    ASSERT_TRUE(atFill.endsOnABox());
    std::pair<double, double> atFillEnds{-1, -1};
    if (c.wholeBefore > 0) {
        std::filesystem::copy_file(target, copies / "at-fill.mov", std::filesystem::copy_options::overwrite_existing);
        atFillEnds = trackEnds(copies / "at-fill.mov");
    }
    const auto [pictureAtFill, soundAtFill] = atFillEnds;
    const double fragmentBytes = static_cast<double>(atFill.fileBytes) / std::max(1, c.wholeBefore);
    ASSERT_TRUE(disk.fill(static_cast<int64_t>(c.roomInFragments * fragmentBytes)));

    if (c.finishAtOnce) {
        EXPECT_FALSE(w.finish());
    } else {
        take.to(40.0);
        // The writer's own threads meet the full disk as they write the fragment that does not
        // fit, which may be after the feeding ends.
        ASSERT_TRUE(waitUntil([&] { return w.status() == LiveWriterStatus::failed; })) << "the disk filled";
        // The file is cut back before the writer says it failed: from then on nothing reaches it.
        const auto atFailure = fileBytes(target);
        disk.unfill();
        // The take goes on once the space is back, then finishes, which would write whatever the
        // writer still held: the file keeps the very bytes it had when the writer failed.
        w.appendAudio(tone(480, 2, 440, 40 * 48000), 140.0);
        if (c.video) w.appendVideo(solidFrame(160, 90, 1, 2, 3), 140.0);
        EXPECT_FALSE(w.finish());
        EXPECT_TRUE(fileBytes(target) == atFailure)
            << "written once the space is back: " << std::filesystem::file_size(target) << " bytes, "
            << atFailure.size() << " at the failure";
    }
    EXPECT_EQ(w.status(), LiveWriterStatus::failed);
    ASSERT_TRUE(w.error());
    EXPECT_NE(w.error()->description.find("No space left on device"), std::string::npos) << w.error()->description;
    const bool cutTold = w.error()->description.find("; the file could not be cut back to its last whole fragment: "
                                                     "Input/output error") != std::string::npos;
    EXPECT_EQ(cutTold, c.cutRefused != 0) << w.error()->description;
    if (c.cutRefused) {
        const WholeFragmentEnds whole = expectWholeFragments(target, 5.0, c.wholeBefore);
        EXPECT_GE(trackEnds(target).first, whole.picture - 0.1) << "plays to its last whole fragment all the same";
        return;
    }

    const auto after = testing::readMovieBoxes(target);
    EXPECT_TRUE(after.endsOnABox()) << after.wholeBytes << " of " << after.fileBytes << " bytes in whole boxes";
    EXPECT_GE(after.wholeFragments(), c.wholeBefore);
    EXPECT_LE(after.wholeFragments(), c.wholeBefore + c.moreAtMost);
    if (c.wholeBefore == 0) return;
    EXPECT_EQ(testing::decodeErrors(target), "") << "every sample decodes";
    expectWholeFragments(target, 5.0, c.wholeBefore);
    const auto [picture, sound] = trackEnds(target);
    if (c.video) {
        EXPECT_GE(picture, pictureAtFill);
    }
    EXPECT_GE(sound, soundAtFill);
}

TEST(LiveMovieWriter, AFullDiskAtAnyMomentLeavesTheMovieEndingAtItsLastWholeFragment)
{
    const FullDiskCase cases[] = {
        {"no room after the first fragment", true, 1, 0.0},
        {"room for the start of the next fragment's media", true, 1, 0.02},
        {"room for half a fragment", true, 1, 0.5},
        {"room for one more fragment", true, 1, 1.5, false, 1},
        {"no room after the second fragment", true, 2, 0.0},
        {"no room for the first fragment", true, 0, 0.0},
        {"no room for the last fragment, written by the finish", true, 1, 0.0, true},
        {"sound only, no room after the first fragment", false, 1, 0.0},
        {"sound only, room for half a fragment", false, 1, 0.5},
        {"no room after the first fragment, and the cut is refused", true, 1, 0.02, false, 0, EIO},
    };
    {
        testing::SmallDisk probe(1);
        if (!probe.ok()) GTEST_SKIP() << "every case needs a disk that can be filled: " << probe.problem();
    }
    testing::TempDir copies;
    // Each case reports on its own: one that fails does not hide the ones after it.
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkFullDiskCase(c, copies.path());
    }
}

// Watches the writer's syncs of its file: the file's size as each began and the thread that ran
// it. The first sync can be held until released, as a slow disk would hold it.
class SyncWatch {
public:
    struct Sync {
        uint64_t bytes;
        std::thread::id thread;
    };
    explicit SyncWatch(bool holdFirst) : holdFirst_(holdFirst) {}
    ~SyncWatch() { release(); }

    LiveMovieFileOps ops()
    {
        LiveMovieFileOps ops;
        ops.dataSync = [this](int fd) {
            struct stat st{};
            ::fstat(fd, &st);
            std::unique_lock lock(mutex_);
            syncs_.push_back({static_cast<uint64_t>(st.st_size), std::this_thread::get_id()});
            if (holdFirst_ && syncs_.size() == 1) released_.wait(lock, [&] { return isReleased_; });
            return ::fdatasync(fd);
        };
        return ops;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            isReleased_ = true;
        }
        released_.notify_all();
    }
    std::vector<Sync> syncs() const
    {
        std::lock_guard lock(mutex_);
        return syncs_;
    }
    uint64_t mostSynced() const
    {
        uint64_t most = 0;
        for (const Sync& s : syncs()) most = std::max(most, s.bytes);
        return most;
    }

private:
    const bool holdFirst_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    std::vector<Sync> syncs_;
};

// Each fragment is made durable as soon as it is whole, not only at the finish, and by a thread
// of the writer's own: while the disk holds a sync, the take goes on and fragments keep coming.
// The finish syncs the take's last fragment before it writes the index, and the index after it.
TEST(LiveMovieWriter, EachWholeFragmentIsSyncedOffTheCaptureThreadsAsTheTakeGoesOn)
{
    testing::TempDir dir;
    const auto target = dir / "raw.mov";
    SyncWatch watch(true);
    LiveMovieSettings s = smallTakeSettings();
    s.fragmentSeconds = 1.0;
    auto writer = LiveMovieWriter::create(target, s, watch.ops());
    ASSERT_TRUE(writer);
    LiveMovieWriter& w = **writer;
    // Let go before the writer ends (it waits for its syncing thread), whatever fails below.
    struct Release {
        SyncWatch& watch;
        ~Release() { watch.release(); }
    } release{watch};
    ASSERT_TRUE(w.startWriting());
    FedTake take(w, true);

    take.to(2.5);
    ASSERT_TRUE(waitUntil([&] { return !watch.syncs().empty(); })) << "the first whole fragment is synced during the take";
    take.to(6.5);
    ASSERT_TRUE(waitUntil([&] { return testing::readMovieBoxes(target).wholeFragments() >= 4; }))
        << "fragments are written while the disk holds a sync";
    EXPECT_EQ(watch.syncs().size(), 1u) << "the first sync is still held";
    watch.release();
    ASSERT_TRUE(waitUntil([&] {
        const auto boxes = testing::readMovieBoxes(target);
        return boxes.wholeFragments() >= 4 && watch.mostSynced() >= boxes.wholeBytes;
    })) << "every whole fragment is synced before the finish";
    for (const auto& sync : watch.syncs()) EXPECT_NE(sync.thread, std::this_thread::get_id());

    ASSERT_TRUE(w.finish()) << (w.error() ? w.error()->description : "");
    const auto boxes = testing::readMovieBoxes(target);
    ASSERT_TRUE(boxes.endsOnABox());
    ASSERT_FALSE(boxes.types.empty());
    EXPECT_EQ(boxes.types.back(), "mfra") << "the index ends the movie";
    const auto fragmentEnds = boxes.fragmentEnds();
    ASSERT_FALSE(fragmentEnds.empty());
    const auto syncs = watch.syncs();
    auto synced = [&](uint64_t bytes) {
        return std::ranges::any_of(syncs, [&](const SyncWatch::Sync& sync) { return sync.bytes == bytes; });
    };
    EXPECT_TRUE(synced(fragmentEnds.back())) << "the last fragment is synced before the index is written";
    EXPECT_TRUE(synced(boxes.fileBytes)) << "the index is synced";
}

// Whether a thread named `name` runs in this process.
bool threadRunning(const std::string& name)
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

// The whole fragments that wait for the syncing thread when the writing ends (a write failed,
// or the take is finished or cancelled) are synced before finish() or cancel() returns, by the
// writer's own thread; after a sync that failed, none is tried again. The disk holds the first
// sync until the writer has been told to end, so that fragments are still waiting then.
TEST(LiveMovieWriter, WhatWaitsForItsSyncIsSyncedWhenTheWritingEndsUnlessASyncFailed)
{
    enum class End { finish, cancel };
    const struct {
        const char* name;
        bool writeFails;  // the disk refuses the writes once three fragments are whole
        bool syncFails;   // the first sync fails (the disk would take the ones after it)
        End end;
    } cases[] = {
        {"a write fails, then the take is finished", true, false, End::finish},
        {"a write fails, then the take is cancelled", true, false, End::cancel},
        {"the take is cancelled", false, false, End::cancel},
        {"a sync fails, then the take is finished", false, true, End::finish},
        {"a sync fails, then the take is cancelled", false, true, End::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const auto target = dir / "raw.mov";
        SyncWatch watch(!c.syncFails);
        std::atomic<bool> writesRefused{false};
        LiveMovieFileOps ops = watch.ops();
        ops.write = [&](int fd, const void* data, size_t bytes) -> ssize_t {
            if (writesRefused) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, bytes);
        };
        if (c.syncFails) {
            ops.dataSync = [&watch, watched = ops.dataSync](int fd) {
                const int synced = watched(fd);
                if (watch.syncs().size() > 1) return synced;
                errno = EIO;
                return -1;
            };
        }
        LiveMovieSettings s = smallTakeSettings();
        s.fragmentSeconds = 1.0;
        auto writer = LiveMovieWriter::create(target, s, ops);
        ASSERT_TRUE(writer);
        LiveMovieWriter& w = **writer;
        struct Release {
            SyncWatch& watch;
            ~Release() { watch.release(); }
        } release{watch};
        ASSERT_TRUE(w.startWriting());
        FedTake take(w, true);

        if (c.syncFails) {
            take.to(30.0);
            ASSERT_TRUE(waitUntil([&] { return w.status() == LiveWriterStatus::failed; })) << "the first sync failed";
        } else {
            take.to(2.5);
            ASSERT_TRUE(waitUntil([&] { return !watch.syncs().empty(); })) << "the first whole fragment is being synced";
            take.to(4.5);
            ASSERT_TRUE(waitUntil([&] { return testing::readMovieBoxes(target).wholeFragments() >= 3; }));
            ASSERT_EQ(watch.syncs().size(), 1u) << "the first sync is held";
        }
        if (c.writeFails) {
            writesRefused = true;
            take.to(30.0);
            ASSERT_TRUE(waitUntil([&] { return w.status() == LiveWriterStatus::failed; })) << "a write failed";
        }

        std::thread ending([&] {
            if (c.end == End::finish)
                (void)w.finish();
            else
                w.cancel();
        });
        // Once the writer's picture and sound threads are gone it is ending, and its syncing
        // thread has been told so (the disk lets the held sync go).
        EXPECT_TRUE(waitUntil([] { return !threadRunning("zv-live-video") && !threadRunning("zv-live-audio"); }));
        watch.release();
        ending.join();
        EXPECT_NE(w.status(), LiveWriterStatus::writing);

        const auto syncs = watch.syncs();
        for (const auto& sync : syncs) EXPECT_NE(sync.thread, std::this_thread::get_id());
        if (c.syncFails) {
            EXPECT_EQ(syncs.size(), 1u) << "no sync after the one that failed";
            continue;
        }
        const auto boxes = testing::readMovieBoxes(target);
        EXPECT_TRUE(boxes.endsOnABox()) << boxes.wholeBytes << " of " << boxes.fileBytes << " bytes in whole boxes";
        ASSERT_GE(boxes.wholeFragments(), 3);
        EXPECT_GE(syncs.size(), 2u);
        EXPECT_GE(watch.mostSynced(), boxes.fragmentEnds().back()) << "every whole fragment the file keeps is synced";
    }
}

// A sync the disk fails (an I/O error, a file system turned read-only) ends the writing like a
// failed write: the movie is cut back to what the syncs before it made durable, the error says
// why, and nothing is written after it. A cut the file system refuses is told.
TEST(LiveMovieWriter, AFailedSyncStopsTheWritingAtWhatWasMadeDurable)
{
    const struct {
        const char* name;
        int cutRefused;  // errno of a refused cut, or 0
    } cases[] = {{"the file is cut back", 0}, {"the file system refuses the cut", EROFS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const auto target = dir / "raw.mov";
        std::atomic<int> syncs{0};
        std::atomic<int64_t> firstSyncBytes{-1};
        LiveMovieFileOps ops;
        ops.dataSync = [&](int fd) {
            if (++syncs == 1) {
                struct stat st{};
                ::fstat(fd, &st);
                firstSyncBytes = st.st_size;
                return ::fdatasync(fd);
            }
            errno = EIO;
            return -1;
        };
        ops.truncate = [&](int fd, off_t length) {
            if (c.cutRefused == 0) return ::ftruncate(fd, length);
            errno = c.cutRefused;
            return -1;
        };
        LiveMovieSettings s = smallTakeSettings();
        s.fragmentSeconds = 1.0;
        auto writer = LiveMovieWriter::create(target, s, ops);
        ASSERT_TRUE(writer);
        LiveMovieWriter& w = **writer;
        ASSERT_TRUE(w.startWriting());
        FedTake take(w, true);
        take.to(30.0);
        EXPECT_EQ(w.status(), LiveWriterStatus::failed) << "the second sync failed";
        EXPECT_GE(syncs.load(), 2);
        ASSERT_TRUE(w.error());
        const std::string told = w.error()->description;
        EXPECT_NE(told.find("Cannot write the movie: Input/output error"), std::string::npos) << told;
        const bool cutTold =
            told.find("; the file could not be cut back to its last whole fragment: Read-only file system") != std::string::npos;
        EXPECT_EQ(cutTold, c.cutRefused != 0) << told;

        const auto atFailure = testing::readMovieBoxes(target);
        EXPECT_FALSE(w.appendVideo(solidFrame(160, 90, 1, 2, 3), 140.0));
        EXPECT_FALSE(w.finish());
        EXPECT_EQ(testing::readMovieBoxes(target).fileBytes, atFailure.fileBytes) << "nothing written after the failure";
        if (c.cutRefused) continue;
        EXPECT_TRUE(atFailure.endsOnABox());
        EXPECT_GE(atFailure.wholeFragments(), 1);
        EXPECT_LE(static_cast<int64_t>(atFailure.fileBytes), firstSyncBytes.load()) << "only what the first sync covered";
        // What is kept is whole fragments holding both tracks (the muxer writes none before each
        // track has a sample).
        EXPECT_EQ(testing::decodeErrors(target), "") << "every sample kept decodes";
        expectWholeFragments(target, 1.0, 1);
    }
}

using testing::movieBox;

// What reached the file before a failure is read back box by box: the whole fragments after the
// last end known whole are kept, a fragment cut anywhere (or a box that is not a fragment's) ends
// the run.
TEST(LiveMovieWriter, WholeFragmentsAreFoundInWhatReachedTheFile)
{
    const std::string header = movieBox("ftyp", 20) + movieBox("moov", 700);
    const std::string fragment = movieBox("moof", 100) + movieBox("mdat", 5000);
    const struct {
        const char* name;
        std::string before;  // already known whole
        std::string after;   // what follows it in the file
        size_t wholeAfter;   // how much of `after` is whole
    } cases[] = {
        {"the header and a fragment, then one cut in its mdat", "", header + fragment + fragment.substr(0, 2000),
         header.size() + fragment.size()},
        {"the header alone", "", header, 0},
        {"the header and a fragment cut in its moof", "", header + fragment.substr(0, 50), 0},
        {"two fragments and the index", header, fragment + fragment + movieBox("mfra", 40), 2 * fragment.size() + 48},
        {"a moof without its mdat", header, movieBox("moof", 100), 0},
        {"a 64-bit mdat", header, movieBox("moof", 100) + movieBox("mdat", 3000, true), 108 + 3016},
        {"an mdat whose size is still 0", header, movieBox("moof", 100) + movieBox("mdat", 3000, false, true), 0},
        {"an mdat without a moof", header, movieBox("mdat", 3000), 0},
        {"a box that is not a fragment's", header, movieBox("free", 10) + fragment, 0},
        {"cut in the next box's size", header, fragment + std::string("\0\0", 2), fragment.size()},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write("cut.mov", c.before + c.after);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(wholeFragmentsEnd(fd, static_cast<int64_t>(c.before.size())),
                  static_cast<int64_t>(c.before.size() + c.wholeAfter));
        ::close(fd);
    }
}

// A take shorter than one fragment is finished as a whole fragment, on the disk, before its
// index: when the index does not fit, the take is still there, whole.
TEST(LiveMovieWriter, ATakeShorterThanAFragmentKeepsItsFragmentWhenItsIndexDoesNotFit)
{
    testing::TempDir dir;
    const auto target = dir / "raw.mov";
    const pid_t child = startChild(target, {"ZV_LIVE_WRITER_SHORT=1"});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(waitForFile(target.string() + ".status", child, 120)) << "the child did not write its take";
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "no crash";
    const auto [writerStatus, description] = readStatusFile(target);
    EXPECT_EQ(writerStatus, static_cast<int>(LiveWriterStatus::failed));
    EXPECT_NE(description.find("File too large"), std::string::npos) << description;

    const auto boxes = testing::readMovieBoxes(target);
    EXPECT_TRUE(boxes.endsOnABox()) << boxes.wholeBytes << " of " << boxes.fileBytes << " bytes in whole boxes";
    EXPECT_EQ(boxes.wholeFragments(), 1);
    EXPECT_EQ(std::ranges::count(boxes.types, std::string("mfra")), 0) << "the index did not fit";
    EXPECT_EQ(testing::decodeErrors(target), "") << "every sample decodes";
    const auto [picture, sound] = trackEnds(target);
    EXPECT_GE(picture, 2.9);
    EXPECT_GE(sound, 2.9);
}

}  // namespace
}  // namespace zv
