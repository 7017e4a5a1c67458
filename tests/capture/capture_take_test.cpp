// Whole takes as the application makes them: zv-record in a child process against a private
// Xvfb and a private PulseAudio daemon; and the fake camera through the engine into a real
// "aux.mov".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/json_coding.h"
#include "capture/capture_engine.h"
#include "capture/english_interface.h"
#include "capture/x_test_driver.h"
#include "l10n/l10n.h"
#include "media/audio_reader.h"
#include "media/media_asset.h"
#include "media/video_decoder.h"
#include "model/recording_files.h"
#include "platform/capture_clock.h"
#include "platform/fake_capture_devices.h"
#include "platform/v4l2_camera.h"
#include "support/child_process.h"
#include "support/movie_boxes.h"
#include "support/packet_probe.h"
#include "support/pulse_server.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

template <class Pred>
bool waitForTake(Pred pred, std::chrono::milliseconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

std::string warningText(L10nKey key) { return L10n::shared().t(key); }
// The start of a warning whose text holds a value ("%@"): what comes before it.
std::string warningStart(L10nKey key)
{
    const std::string text = warningText(key);
    return text.substr(0, text.find("%@"));
}

// A zv-record run: started with popen so the test can act while it records.
class Recording {
public:
    // `wrapper`: a program that runs zv-record ("prlimit ... --").
    Recording(const fs::path& project, const std::string& args, const std::vector<std::string>& env,
              const std::string& wrapper = {})
    {
        // The shell tells its pid, which zv-record keeps through the execs.
        std::string cmd = "echo $$; exec env XDG_CONFIG_HOME='" + project.parent_path().string() + "/config' LANGUAGE=en";
        for (const auto& e : env) cmd += " '" + e + "'";
        cmd += " " + wrapper + std::string(" '") + ZV_RECORD_PATH + "' '" + project.string() + "' " + args + " 2>'" +
               (errors_ / "stderr").string() + "'";
        pipe_ = popen(cmd.c_str(), "r");
        char line[64];
        if (pipe_ && std::fgets(line, sizeof line, pipe_)) pid_ = std::atoi(line);
    }
    // A take still running (a failed assertion) is stopped first.
    ~Recording()
    {
        if (!pipe_) return;
        interrupt();
        finish();
    }
    // Waits for the end; the exit status and the printed result.
    int finish()
    {
        char buffer[4096];
        while (pipe_ && std::fgets(buffer, sizeof buffer, pipe_)) output_ += buffer;
        const int status = pipe_ ? pclose(pipe_) : -1;
        pipe_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Json result() const { return Json::parse(output_, nullptr, false); }
    const std::string& output() const { return output_; }
    // What it wrote to stderr so far.
    std::string errors() const
    {
        std::ifstream in(errors_ / "stderr");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // True once the take has ended (by itself); finish() still reads its result.
    bool ended() const { return pid_ > 0 && pipe_ && zv::testing::childEnded(pid_); }
    // Stops the take as its user would (SIGINT); finish() then reads its result.
    void interrupt()
    {
        if (pid_ > 0 && pipe_) kill(pid_, SIGINT);
    }

private:
    zv::testing::TempDir errors_;  // off the take's own disk, which may be full
    FILE* pipe_ = nullptr;
    pid_t pid_ = -1;
    std::string output_;
};

struct Probe {
    std::string codec;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    double start = 0;  // start of its first packet, seconds
    double end = 0;    // end of its last packet, seconds
    int packets = 0;
};

std::string runText(const std::string& cmd)
{
    std::string out;
    if (FILE* f = popen(zv::testing::inCLocale(cmd).c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        pclose(f);
    }
    return out;
}

// The streams of `file` as ffprobe reads them, by type ("video", "audio").
std::vector<std::pair<std::string, Probe>> probe(const fs::path& file)
{
    std::vector<std::pair<std::string, Probe>> out;
    const Json streams = Json::parse(runText("ffprobe -v error -show_entries stream=index,codec_type,codec_name,width,"
                                             "height,sample_rate,channels -of json '" + file.string() + "'"),
                                     nullptr, false);
    if (!streams.is_object() || !streams.contains("streams")) return out;
    for (const Json& s : streams["streams"]) {
        Probe p;
        p.codec = s.value("codec_name", "");
        p.width = s.value("width", 0);
        p.height = s.value("height", 0);
        p.sampleRate = std::atoi(s.value("sample_rate", "0").c_str());
        p.channels = s.value("channels", 0);
        const std::string packets = runText("ffprobe -v error -select_streams " + std::to_string(s.value("index", 0)) +
                                            " -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                                            file.string() + "'");
        std::istringstream rows(packets);
        std::string row;
        while (std::getline(rows, row)) {
            double pts = 0, duration = 0;
            if (std::sscanf(row.c_str(), "%lf,%lf", &pts, &duration) >= 1) {
                p.start = p.packets == 0 ? pts : std::min(p.start, pts);
                p.end = std::max(p.end, pts + duration);
                ++p.packets;
            }
        }
        out.emplace_back(s.value("codec_type", ""), p);
    }
    return out;
}

// Copies the start of `file` made of whole top-level boxes (a fragment still being written is
// left out) to `copy`; false when there is none. A movie being recorded only grows at its end,
// so what the copy holds stays in the file.
bool copyWholeBoxes(const fs::path& file, const fs::path& copy)
{
    const auto boxes = zv::testing::readMovieBoxes(file);
    if (boxes.wholeBytes == 0) return false;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(boxes.wholeBytes, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    std::ofstream(copy, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

// Root mean square of the first audio stream, read with our own decoder; -1 when unreadable.
// The time of the last picture "file" holds at or before `seconds`: what a reader asked for
// that moment must show. A busy machine can leave gaps between pictures, so this is read from
// the file rather than assumed.
double lastPictureAtOrBefore(const fs::path& file, double seconds)
{
    double last = -1;
    for (const auto& stream : zv::testing::probePackets(file)) {
        if (stream.type != "video") continue;
        for (const auto& packet : stream.packets)
            if (packet.pts && packet.ptsSeconds <= seconds) last = std::max(last, packet.ptsSeconds);
    }
    return last;
}

double soundLevel(const fs::path& file, double* seconds = nullptr)
{
    auto reader = AudioReader::open(file, -1, 48000, 2);
    if (!reader) return -1;
    std::vector<float> block(9600);
    double sum = 0;
    int64_t frames = 0;
    for (;;) {
        auto n = (*reader)->read(block);
        if (!n) return -1;
        if (*n == 0) break;
        for (int64_t i = 0; i < *n * 2; ++i) sum += static_cast<double>(block[static_cast<size_t>(i)]) * block[static_cast<size_t>(i)];
        frames += *n;
    }
    if (seconds) *seconds = static_cast<double>(frames) / 48000.0;
    return frames ? std::sqrt(sum / static_cast<double>(frames * 2)) : 0;
}

struct Servers {
    zv::testing::XvfbServer x{1280, 720};
    zv::testing::PulseServer pulse{{.sineSource = true, .sineFrequency = 440}};
    bool ok() const { return x.ok() && pulse.ok(); }
    std::string problem() const { return x.ok() ? pulse.problem() : x.problem(); }
    std::vector<std::string> env() const { return {"DISPLAY=" + x.display(), "PULSE_SERVER=" + pulse.serverString()}; }
};

#define START_SERVERS(s)                       \
    Servers s;                                 \
    if (!s.ok()) GTEST_SKIP() << s.problem();  \
    ASSERT_EQ(s.pulse.pactl("load-module module-sine sink=zv frequency=880"), 0);

TEST(CaptureTake, AThreeSecondTakeWithClicksMarkerSystemSoundAndMicrophone)
{
    START_SERVERS(servers);
    zv::testing::XTestDriver driver(servers.x.display());
    ASSERT_TRUE(driver.ok());
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec_20260101_120000";
    const double launched = captureClockSeconds();
    Recording take(project, "--seconds 3 --no-camera", servers.env());
    ASSERT_TRUE(waitForTake([&] { return fs::exists(project / "meta.json"); })) << "the take did not start";
    std::this_thread::sleep_for(500ms);
    driver.warpTo(100, 100);
    driver.click(1);
    std::this_thread::sleep_for(200ms);
    driver.warpTo(500, 300);
    driver.click(1);
    std::this_thread::sleep_for(200ms);
    driver.key(0xffe9, true);  // Alt+Z
    driver.tap(0x007a);
    driver.key(0xffe9, false);
    ASSERT_EQ(take.finish(), 0) << take.output();
    const double ended = captureClockSeconds();

    const Json result = take.result();
    ASSERT_TRUE(result.is_object()) << take.output();
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["clicks"], 3);
    EXPECT_FALSE(result.contains("warning")) << take.output();
    EXPECT_GT(result["sizeMB"].get<double>(), 0.0);

    const auto raw = probe(project / "raw.mov");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].first, "video");
    // How many pictures a loaded machine grabs in three seconds varies; each one it reports
    // is in the movie.
    EXPECT_GT(result["frames"].get<int>(), 1);
    EXPECT_EQ(raw[0].second.packets, result["frames"].get<int>());
    EXPECT_EQ(raw[0].second.codec, "h264");
    EXPECT_EQ(raw[0].second.width, 1280);
    EXPECT_EQ(raw[0].second.height, 720);
    EXPECT_NEAR(raw[0].second.end, 3.0, 0.5);
    EXPECT_EQ(raw[1].first, "audio");
    EXPECT_EQ(raw[1].second.codec, "aac");
    EXPECT_EQ(raw[1].second.sampleRate, 48000);
    EXPECT_EQ(raw[1].second.channels, 2);
    EXPECT_GT(soundLevel(project / "raw.mov"), 0.02) << "the tone played into zv is in raw.mov";

    const auto aux = probe(project / "aux.mov");
    ASSERT_EQ(aux.size(), 1u) << "sound only: no camera";
    EXPECT_EQ(aux[0].first, "audio");
    EXPECT_EQ(aux[0].second.codec, "aac");
    double auxSeconds = 0;
    EXPECT_GT(soundLevel(project / "aux.mov", &auxSeconds), 0.02) << "the sine source is in aux.mov, whole";

    auto events = readEventsFile(project);
    ASSERT_TRUE(events) << events.error().description;
    std::vector<MouseEvent> marked;
    for (const auto& e : *events)
        if (e.type != "move") marked.push_back(e);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0].type, "down");
    EXPECT_EQ(marked[0].x, 100);
    EXPECT_EQ(marked[0].y, 100);
    EXPECT_EQ(marked[1].type, "down");
    EXPECT_EQ(marked[1].x, 500);
    EXPECT_EQ(marked[1].y, 300);
    EXPECT_EQ(marked[2].type, "mark");
    for (size_t i = 1; i < events->size(); ++i) EXPECT_GE((*events)[i].t, (*events)[i - 1].t);

    auto meta = readMetaFile(project);
    ASSERT_TRUE(meta) << meta.error().description;
    EXPECT_EQ(meta->pixelWidth, 1280);
    EXPECT_EQ(meta->pixelHeight, 720);
    EXPECT_EQ(meta->pointWidth, 1280);
    EXPECT_EQ(meta->scale, 1);
    EXPECT_EQ(meta->fps, 60);
    EXPECT_EQ(meta->zoomMode, "auto");
    // The offset is what the take measured: from its first picture to its first microphone
    // sample, both within the take (however long a busy machine took to start it).
    ASSERT_TRUE(meta->auxOffset);
    ASSERT_TRUE(result.contains("firstPicture") && result.contains("firstAux")) << take.output();
    const double firstPicture = result["firstPicture"].get<double>();
    const double firstAux = result["firstAux"].get<double>();
    EXPECT_NEAR(*meta->auxOffset, firstAux - firstPicture, 1e-6);
    for (double t : {firstPicture, firstAux}) {
        EXPECT_GT(t, launched);
        EXPECT_LT(t, ended);
    }
    // The microphone's sound runs from its first sample within the take, whole, and ends by the
    // take's end (give or take an AAC frame and the sound server's timing). How much of it there
    // is depends on when a busy machine's sine source hands over its blocks (about two seconds
    // each), not on the take.
    EXPECT_GT(auxSeconds, 0.0);
    EXPECT_LE(firstAux + auxSeconds, ended + 0.1);
}

TEST(CaptureTake, WithoutASoundServerOrCameraTheScreenStillRecords)
{
    const testing::InterfaceLanguage english;  // zv-record runs with LANGUAGE=en
    zv::testing::XvfbServer x(1280, 720);
    if (!x.ok()) GTEST_SKIP() << x.problem();
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec";
    Recording take(project, "--seconds 3 --fps 30",
                   {"DISPLAY=" + x.display(), "PULSE_SERVER=unix:" + (dir / "no-such-socket").string()});
    ASSERT_EQ(take.finish(), 0) << take.output();
    const Json result = take.result();
    ASSERT_TRUE(result.is_object()) << take.output();
    EXPECT_EQ(result["ok"], true);
    std::vector<std::string> warnings;
    if (listV4l2Cameras().empty()) warnings.push_back(warningText(L10nKey::warnNoCameraDevice));
    warnings.push_back(warningText(L10nKey::warnNoMicDevice));
    warnings.push_back(warningText(L10nKey::warnNoClicks));
    warnings.push_back(warningText(L10nKey::warnNoSystemAudio));
    std::string joined;
    for (const auto& w : warnings) joined += (joined.empty() ? "" : "\n") + w;
    EXPECT_EQ(result.value("warning", ""), joined);
    const auto raw = probe(project / "raw.mov");
    ASSERT_GE(raw.size(), 1u);
    EXPECT_EQ(raw[0].first, "video");
    EXPECT_NEAR(raw[0].second.end, 3.0, 0.5);
    EXPECT_FALSE(fs::exists(project / "aux.mov"));
    auto meta = readMetaFile(project);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->fps, 30) << "the rate the take was recorded at";
    EXPECT_FALSE(meta->auxOffset);
    EXPECT_TRUE(readEventsFile(project));
}

TEST(CaptureTake, WithoutADisplayNothingIsWritten)
{
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec";
    Recording take(project, "--seconds 1", {"DISPLAY=", "PULSE_SERVER=unix:" + (dir / "none").string()});
    EXPECT_EQ(take.finish(), 1);
    EXPECT_TRUE(take.output().empty());
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(project) || fs::is_empty(project, ec)) << "no file of the take is written";
}

TEST(CaptureTake, AnAreaOutsideTheScreenCoordinatesIsRefusedBeforeTheTakeStarts)
{
    // Without a display a take that gets past its arguments ends with 1; a refused argument with 2.
    struct Case {
        const char* area;
        int status;
    };
    const Case cases[] = {
        {"0,0,640,360", 1},
        {"-32768,-32768,32767,32767", 1},
        {"32767,32767,1,1", 1},
        {"2147483000,0,2000,100", 2},   // X plus W past the largest int
        {"0,2147483000,100,2000", 2},
        {"0,0,2147483647,100", 2},
        {"-2147483649,0,100,100", 2},
        {"1e300,0,100,100", 2},         // past what rounds to an int
        {"32768,0,100,100", 2},
        {"0,0,32768,100", 2},
        {"0.5,0,100,100", 2},           // not a whole pixel
        {"0,0,0,100", 2},
        {"0,0,100", 2},
    };
    for (const Case& c : cases) {
        zv::testing::TempDir dir;
        const fs::path project = dir / "rec";
        Recording take(project, std::string("--seconds 1 --no-camera --no-mic --area ") + c.area,
                       {"DISPLAY=", "PULSE_SERVER=unix:" + (dir / "none").string()});
        EXPECT_EQ(take.finish(), c.status) << c.area;
        EXPECT_TRUE(take.output().empty()) << c.area;
    }
}

TEST(CaptureTake, AFrameRateOutsideOneTo240IsRefusedAsWritten)
{
    // As above: 1 once the arguments are taken, 2 when the rate is refused. Numbers past what an
    // int holds must not wrap into the range.
    struct Case {
        const char* fps;
        int status;
    };
    const Case cases[] = {
        {"1", 1},
        {"240", 1},
        {"4294967297", 2},            // 2^32 + 1: 1 once narrowed
        {"4294967356", 2},            // 2^32 + 60
        {"-4294967236", 2},           // -2^32 + 60
        {"99999999999999999999", 2},  // past a long long
        {"0", 2},
        {"241", 2},
        {"30.5", 2},
        {"", 2},
    };
    for (const Case& c : cases) {
        zv::testing::TempDir dir;
        Recording take(dir / "rec", std::string("--seconds 1 --no-camera --no-mic --fps '") + c.fps + "'",
                       {"DISPLAY=", "PULSE_SERVER=unix:" + (dir / "none").string()});
        EXPECT_EQ(take.finish(), c.status) << c.fps;
        EXPECT_TRUE(take.output().empty()) << c.fps;
    }
}

TEST(CaptureTake, AFileSizeLimitIsReportedAndTheFilesAreKept)
{
    const testing::InterfaceLanguage english;  // zv-record runs with LANGUAGE=en
    START_SERVERS(servers);
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec";
    // Room for the movie's header and the project files, not for its first fragment: nothing of
    // the take can be kept, and no fragment is promised.
    Recording take(project, "--seconds 3 --no-camera --no-mic", servers.env(), "prlimit --fsize=4096 --");
    ASSERT_EQ(take.finish(), 1) << take.output();
    const Json result = take.result();
    ASSERT_TRUE(result.is_object()) << take.output();
    EXPECT_EQ(result["ok"], false);
    const std::string warning = result.value("warning", "");
    EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    EXPECT_EQ(warning.rfind(warningStart(L10nKey::warnFinalizeNothingKept), 0), 0u) << warning;
    EXPECT_NE(warning.find("File too large"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("fragment"), std::string::npos) << warning;
    EXPECT_TRUE(fs::exists(project / "raw.mov"));
    EXPECT_TRUE(readMetaFile(project)) << "the project files are written";
    EXPECT_TRUE(readEventsFile(project));
}

// A disk without room for the first fragments: the take does not start. zv-record says how much
// room there is and how much the take needs, promises nothing, leaves nothing and exits 1.
TEST(CaptureTake, ADiskWithoutRoomForTheFirstFragmentsRefusesTheTake)
{
    zv::testing::XvfbServer x(1280, 720);
    if (!x.ok()) GTEST_SKIP() << x.problem();
    for (const int64_t left : {int64_t{0}, int64_t{3'000'000}}) {
        SCOPED_TRACE(left);
        zv::testing::SmallDisk disk(16);
        if (!disk.ok()) GTEST_SKIP() << disk.problem();
        ASSERT_TRUE(disk.fill(left));
        zv::testing::TempDir dir;
        Recording take(disk / "rec", "--seconds 60 --no-camera",
                       {"DISPLAY=" + x.display(), "PULSE_SERVER=unix:" + (dir / "none").string()});
        EXPECT_EQ(take.finish(), 1);
        EXPECT_TRUE(take.output().empty()) << take.output();
        const std::string errors = take.errors();
        const auto told = errors.find("Not enough free space on the disk: ");
        ASSERT_NE(told, std::string::npos) << errors;
        double free = -1, need = -1;
        ASSERT_EQ(std::sscanf(errors.c_str() + told, "Not enough free space on the disk: %lf MB free, %lf MB needed.",
                              &free, &need),
                  2)
            << errors;
        EXPECT_NEAR(free, static_cast<double>(left) / 1e6, 0.1);
        EXPECT_GT(need, free);
        EXPECT_EQ(errors.find("fragment"), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(disk / "rec")) << "nothing of the take is left";
    }
}

// How a take killed mid-way went: zv-record runs in a child until `kept` holds for what its
// files hold in whole fragments, and is killed then.
struct KilledTake {
    bool started = false;       // "meta.json" appeared
    bool kept = false;          // `kept` held before the kill
    bool stillRecording = false;
    double killedAfter = 0;     // seconds from "meta.json" to the kill
};

template <class Kept>
KilledTake killTakeOnce(const fs::path& project, const std::vector<std::string>& args, const std::vector<std::string>& env,
                        Kept kept)
{
    KilledTake take;
    std::vector<std::string> argv = {ZV_RECORD_PATH, project.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t child = zv::testing::spawnChild(argv, {}, env);
    if (child <= 0) return take;
    take.started = waitForTake([&] { return fs::exists(project / "meta.json"); }, 120s);
    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = begun + 300s;
    while (take.started && !(take.kept = kept()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    take.stillRecording = !zv::testing::childEnded(child);
    take.killedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return take;
}

// The child is killed once both movies hold more than 4.5 s in whole fragments (where the
// writer cuts them is its own affair): after the kill both still play to there.
TEST(CaptureTake, AKilledTakeKeepsBothMoviesToTheirLastFragment)
{
    START_SERVERS(servers);
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec";
    auto env = servers.env();
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    // What both files hold in whole fragments: pictures and sound past 4.5 s.
    const auto take = killTakeOnce(project, {"--seconds", "600", "--no-camera"}, env, [&] {
        const fs::path rawCopy = dir / "raw-whole.mov", auxCopy = dir / "aux-whole.mov";
        if (!copyWholeBoxes(project / "raw.mov", rawCopy) || !copyWholeBoxes(project / "aux.mov", auxCopy)) return false;
        const auto raw = probe(rawCopy);
        if (raw.size() != 2 || raw[0].second.end < 4.5 || raw[1].second.end < 4.5) return false;
        const auto aux = probe(auxCopy);
        return aux.size() == 1 && aux[0].second.end >= 4.5;
    });
    ASSERT_TRUE(take.started);
    ASSERT_TRUE(take.kept) << "no whole fragments past 4.5 s";
    ASSERT_TRUE(take.stillRecording) << "the take ended before the kill";

    const auto raw = probe(project / "raw.mov");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_GE(raw[0].second.end, 4.5);
    // The take's time starts after "meta.json" is written: nothing later than the kill is in it.
    EXPECT_LT(raw[0].second.end, take.killedAfter + 0.5);
    EXPECT_GE(raw[1].second.end, 4.5);
    for (const auto& stream : zv::testing::probePackets(project / "raw.mov"))
        EXPECT_EQ(zv::testing::timestampFault(stream), "") << stream.type;
    const auto aux = probe(project / "aux.mov");
    ASSERT_EQ(aux.size(), 1u);
    EXPECT_GE(aux[0].second.end, 4.5);

    auto decoder = VideoDecoder::open(project / "raw.mov");
    ASSERT_TRUE(decoder) << decoder.error().description;
    auto frame = (*decoder)->frameAt(MediaTime{45, 10});
    ASSERT_TRUE(frame) << frame.error().description;
    EXPECT_NEAR(frame->time.seconds(), lastPictureAtOrBefore(project / "raw.mov", 4.5), 0.02);
    double auxSeconds = 0;
    EXPECT_GT(soundLevel(project / "aux.mov", &auxSeconds), 0.02);
    EXPECT_GE(auxSeconds, 4.5);
}

// With no sound server the system sound never comes: "raw.mov" is still written fragment by
// fragment (its sound track silent), so a killed take keeps its pictures.
TEST(CaptureTake, AKilledTakeWithoutASoundServerKeepsItsFragments)
{
    zv::testing::XvfbServer x(1280, 720);
    if (!x.ok()) GTEST_SKIP() << x.problem();
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec";
    const std::vector<std::string> env = {"DISPLAY=" + x.display(),
                                          "PULSE_SERVER=unix:" + (dir / "no-such-socket").string(),
                                          "XDG_CONFIG_HOME=" + (dir / "config").string()};
    const auto take = killTakeOnce(project, {"--seconds", "600", "--no-camera", "--no-mic", "--fps", "30"}, env, [&] {
        const fs::path rawCopy = dir / "raw-whole.mov";
        if (!copyWholeBoxes(project / "raw.mov", rawCopy)) return false;
        const auto raw = probe(rawCopy);
        return raw.size() == 2 && raw[0].second.end >= 4.5;
    });
    ASSERT_TRUE(take.started);
    ASSERT_TRUE(take.kept) << "no whole fragment past 4.5 s";
    ASSERT_TRUE(take.stillRecording) << "the take ended before the kill";

    const auto raw = probe(project / "raw.mov");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_GE(raw[0].second.end, 4.5);
    EXPECT_LT(raw[0].second.end, take.killedAfter + 0.5);
    EXPECT_EQ(raw[1].first, "audio");
    EXPECT_GT(raw[1].second.packets, 0) << "silence, not an empty track";
    for (const auto& stream : zv::testing::probePackets(project / "raw.mov"))
        EXPECT_EQ(zv::testing::timestampFault(stream), "") << stream.type;
    auto decoder = VideoDecoder::open(project / "raw.mov");
    ASSERT_TRUE(decoder) << decoder.error().description;
    auto frame = (*decoder)->frameAt(MediaTime{45, 10});
    ASSERT_TRUE(frame) << frame.error().description;
    EXPECT_NEAR(frame->time.seconds(), lastPictureAtOrBefore(project / "raw.mov", 4.5), 0.02);
    EXPECT_NEAR(soundLevel(project / "raw.mov"), 0.0, 1e-4) << "the sound track is silent";
}

// The disk fills once both movies hold their first whole fragment and the clicks made before it
// are on disk beside it (another program filling it faster than the take's own watch could
// foresee). The take stops by itself and says the disk is full; zv-record exits 1. Both movies
// end at their last whole fragment, hold every fragment that was whole when the disk filled and
// read to their end; "events.json" keeps the clicks.
TEST(CaptureTake, ADiskThatFillsMidTakeStopsTheTakeKeepingItsWholeFragmentsAndClicks)
{
    const testing::InterfaceLanguage english;  // zv-record runs with LANGUAGE=en
    START_SERVERS(servers);
    zv::testing::XTestDriver driver(servers.x.display());
    ASSERT_TRUE(driver.ok());
    zv::testing::SmallDisk disk(64);
    if (!disk.ok()) GTEST_SKIP() << disk.problem();
    zv::testing::TempDir dir;
    const fs::path project = disk / "rec";
    const fs::path raw = project / "raw.mov", aux = project / "aux.mov";
    const fs::path rawAtFill = dir / "raw-at-fill.mov", auxAtFill = dir / "aux-at-fill.mov";
    Recording take(project, "--seconds 600 --no-camera", servers.env());
    ASSERT_TRUE(waitForTake([&] { return fs::exists(project / "meta.json"); }, 120s)) << "the take did not start";
    driver.warpTo(100, 100);
    driver.click(1);
    driver.warpTo(500, 300);
    driver.click(1);
    const auto clicksOnDisk = [&] {
        std::vector<MouseEvent> downs;
        if (auto events = readEventsFile(project))
            for (const auto& e : *events)
                if (e.type == "down") downs.push_back(e);
        return downs;
    };
    const bool whole = waitForTake(
        [&] {
            return zv::testing::readMovieBoxes(raw).wholeFragments() >= 1 &&
                   zv::testing::readMovieBoxes(aux).wholeFragments() >= 1 && clicksOnDisk().size() == 2;
        },
        120s);
    ASSERT_TRUE(whole) << "no whole fragment in both movies with the clicks saved beside them";
    ASSERT_TRUE(copyWholeBoxes(raw, rawAtFill) && copyWholeBoxes(aux, auxAtFill));
    ASSERT_TRUE(disk.fill());
    // The take watches the disk four times a second and stops itself at the first look that
    // finds it full; its stop then writes the project files and the process ends. Half a
    // minute leaves room for all that on a loaded machine and under the sanitizers, and is
    // still far short of the ten minutes a take that went on would record.
    ASSERT_TRUE(waitForTake([&] { return take.ended(); }, 30s)) << "the take went on with the disk full";
    ASSERT_EQ(take.finish(), 1) << take.output();

    const Json result = take.result();
    ASSERT_TRUE(result.is_object()) << take.output();
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["clicks"], 2);
    const std::string warning = result.value("warning", "");
    EXPECT_NE(warning.find(warningStart(L10nKey::warnDiskLow)), std::string::npos) << warning;
    EXPECT_NE(warning.find(warningStart(L10nKey::warnFinalize)), std::string::npos) << warning;
    EXPECT_NE(warning.find("No space left on device"), std::string::npos) << warning;

    const auto clicks = clicksOnDisk();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].x, 100);
    EXPECT_EQ(clicks[0].y, 100);
    EXPECT_EQ(clicks[1].x, 500);
    EXPECT_EQ(clicks[1].y, 300);

    for (const auto& [file, atFill] : {std::pair{raw, rawAtFill}, std::pair{aux, auxAtFill}}) {
        SCOPED_TRACE(file.filename().string());
        const auto boxes = zv::testing::readMovieBoxes(file);
        EXPECT_TRUE(boxes.endsOnABox()) << boxes.wholeBytes << " of " << boxes.fileBytes << " bytes in whole boxes";
        EXPECT_GE(boxes.wholeFragments(), zv::testing::readMovieBoxes(atFill).wholeFragments());
        EXPECT_EQ(zv::testing::decodeErrors(file), "");
        const auto now = probe(file), then = probe(atFill);
        ASSERT_EQ(now.size(), then.size());
        for (size_t i = 0; i < now.size(); ++i) EXPECT_GE(now[i].second.end, then[i].second.end) << now[i].first;
    }
    // A fragment is cut once one of its tracks spans five seconds; how far the other one got by
    // then depends on how busy the machine was (a late encoder, sound handed over in blocks). So
    // what "raw.mov" promises is a whole first fragment that one of its tracks spans for five
    // seconds, with pictures and sound in it. Its spans are read as the fragment stores them:
    // its last picture lasts until the next one, which a busy machine may have grabbed long after
    // it, and a reader of packets gives that picture no length.
    const auto rawStreams = probe(raw);
    ASSERT_EQ(rawStreams.size(), 2u);
    EXPECT_GT(rawStreams[0].second.packets, 0) << "picture";
    EXPECT_GT(rawStreams[1].second.packets, 0) << "system sound";
    const auto fragments = zv::testing::fragmentTrackSeconds(raw);
    ASSERT_FALSE(fragments.empty()) << "no whole fragment in raw.mov";
    const auto& first = fragments.front();
    EXPECT_GT(first.contains("vide") ? first.at("vide") : 0.0, 0) << "pictures in the first fragment";
    EXPECT_GT(first.contains("soun") ? first.at("soun") : 0.0, 0) << "sound in the first fragment";
    double longestSpan = 0;
    for (const auto& [track, seconds] : first) longestSpan = std::max(longestSpan, seconds);
    EXPECT_GE(longestSpan, 5.0 - 1e-3) << "a whole five-second fragment";
    auto decoder = VideoDecoder::open(raw);
    ASSERT_TRUE(decoder) << decoder.error().description;
    auto frame = (*decoder)->frameAt(MediaTime{45, 10});
    ASSERT_TRUE(frame) << frame.error().description;
    EXPECT_NEAR(frame->time.seconds(), lastPictureAtOrBefore(raw, 4.5), 0.02);
    double auxSeconds = 0;
    EXPECT_GT(soundLevel(aux, &auxSeconds), 0.02) << "the microphone's sound";
    EXPECT_GE(auxSeconds, 4.0);
}

// A camera (the fake) through the engine into a real "aux.mov".
TEST(CaptureTake, CameraPicturesAndMicrophoneSoundIntoAuxMov)
{
    auto log = std::make_shared<FakeCaptureState>();
    ShareableContent content;
    content.displays.push_back(CaptureDisplay{11, "screen", 320, 240, {0, 0, 320, 240}, 1.0});
    log->content = content;
    auto devices = std::make_shared<FakeDeviceState>();
    devices->cameras = {CaptureDevice{"cam", "Camera", "/dev/video0"}};
    devices->microphones = {CaptureDevice{"mic", "Mic", "mic"}};
    devices->cameraWidth = 352;
    devices->cameraHeight = 288;
    CapturePlatform platform = fakeCapturePlatform(log);
    installFakeDevices(platform, devices, log);
    CaptureEngine engine(std::move(platform));
    zv::testing::TempDir dir;
    const fs::path project = dir / "rec";
    ASSERT_TRUE(engine.start(project));

    const double t0 = 1000.0;
    auto picture = [](int w, int h) {
        CaptureFrame f{RgbaBuffer(w, h)};
        std::memset(f.pixels.data(), 0x80, f.pixels.stride() * static_cast<size_t>(h));
        return f;
    };
    auto tone = [](double t) {
        AudioSample s;
        s.presentationSeconds = t;
        s.interleaved.resize(960 * 2);
        for (size_t i = 0; i < 960; ++i)
            s.interleaved[2 * i] = s.interleaved[2 * i + 1] =
                0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * (t + static_cast<double>(i) / 48000)));
        return s;
    };
    // One second: screen pictures at 30 per second, the camera at 30 starting 0.05 s later,
    // the microphone in 20-ms blocks.
    for (int k = 0; k < 30; ++k) {
        ScreenSample s;
        s.image = picture(320, 240);
        s.presentationSeconds = t0 + k / 30.0;
        log->screenOutput(std::move(s));
        devices->cameraOutput(CameraFrame{picture(352, 288), t0 + 0.05 + k / 30.0});
        for (int b = 0; b < 2; ++b) {
            const double at = t0 + 0.06 + k / 30.0 + b * 0.02;
            devices->microphoneOutput(tone(at));
        }
        std::this_thread::sleep_for(5ms);  // the writers' queues are short, as in real time
    }
    const auto result = engine.stop();
    EXPECT_GT(result.frames, 0);
    ASSERT_TRUE(fs::exists(project / "aux.mov"));
    auto asset = MediaAsset::open(project / "aux.mov");
    ASSERT_TRUE(asset) << asset.error().description;
    auto video = (*asset)->firstTrack(MediaType::video);
    auto audio = (*asset)->firstTrack(MediaType::audio);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->info().width, 352);
    EXPECT_EQ(video->info().height, 288);
    EXPECT_EQ(video->info().codecName, "h264");
    EXPECT_EQ(audio->info().codecName, "aac");
    EXPECT_GT(soundLevel(project / "aux.mov"), 0.1);
    auto meta = readMetaFile(project);
    ASSERT_TRUE(meta && meta->auxOffset);
    EXPECT_NEAR(*meta->auxOffset, 0.05, 1e-6) << "from the first picture of the screen to the camera's first";
}

// The disk runs out of inodes once the first fragment and the clicks before it are on disk:
// the movies still grow and finish whole, but "events.json" can no longer be replaced. Clicks
// made after that are lost; the take is not whole, zv-record exits 1 and the warning names
// "events.json", says what its copy keeps, and claims no missing clicks.
TEST(CaptureTake, AnInodeShortageAfterTheFirstFragmentFailsTheTakeNamingEventsJson)
{
    const testing::InterfaceLanguage english;  // zv-record runs with LANGUAGE=en
    START_SERVERS(servers);
    zv::testing::XTestDriver driver(servers.x.display());
    ASSERT_TRUE(driver.ok());
    zv::testing::SmallDisk disk(64, 64);
    if (!disk.ok()) GTEST_SKIP() << disk.problem();
    const fs::path project = disk / "rec";
    const fs::path raw = project / "raw.mov";
    Recording take(project, "--seconds 600 --no-camera --no-mic", servers.env());
    ASSERT_TRUE(waitForTake([&] { return fs::exists(project / "meta.json"); }, 120s)) << "the take did not start";
    ASSERT_TRUE(waitForTake([&] { return zv::testing::readMovieBoxes(raw).wholeFragments() >= 1 && readEventsFile(project); },
                            120s))
        << "no whole fragment with the events saved beside it";
    ASSERT_TRUE(disk.fillInodes());
    driver.warpTo(200, 200);
    driver.click(1);
    driver.warpTo(400, 300);
    driver.click(1);
    // The next fragment's save of the clicks fails.
    ASSERT_TRUE(waitForTake(
        [&] {
            return zv::testing::readMovieBoxes(raw).wholeFragments() >= 2 &&
                   take.errors().find("cannot save events.json yet") != std::string::npos;
        },
        120s))
        << take.errors();
    take.interrupt();
    ASSERT_EQ(take.finish(), 1) << take.output();

    const Json result = take.result();
    ASSERT_TRUE(result.is_object()) << take.output();
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["clicks"], 0) << "what events.json keeps";
    const std::string warning = result.value("warning", "");
    EXPECT_NE(warning.find("events.json could not be saved: "), std::string::npos) << warning;
    const std::string kept = warningText(L10nKey::warnEventsKeptToFragment);
    EXPECT_NE(warning.find(kept.substr(kept.rfind("%@") + 2)), std::string::npos) << warning;
    EXPECT_EQ(warning.find(warningText(L10nKey::warnNoClicks)), std::string::npos) << warning;
    EXPECT_EQ(warning.find("meta.json"), std::string::npos) << "meta.json on disk is whole: " << warning;
    EXPECT_EQ(zv::testing::decodeErrors(raw), "") << "the movie itself finished whole";
}

// No thread can be made (each thread's stack larger than memory allows): the start fails as a
// refused thread and says so on stderr instead of ending zv-record, and the folders the take
// made go. On one processor the encoder makes no threads of its own (which it would fail to open
// without, told as the encoder's failure): the first thread refused is one of the take's.
TEST(CaptureTake, WithoutThreadsTheStartFailsAndLeavesNoFolder)
{
    const testing::InterfaceLanguage english;  // zv-record runs with LANGUAGE=en
    zv::testing::XvfbServer x(640, 480);
    if (!x.ok()) GTEST_SKIP() << x.problem();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &allowed)) ++processor;
    ASSERT_LT(processor, CPU_SETSIZE);
    zv::testing::TempDir dir;
    Recording take(dir / "made" / "rec", "--seconds 5 --no-camera --no-mic",
                   {"DISPLAY=" + x.display(), "PULSE_SERVER=unix:" + (dir / "none").string()},
                   "taskset -c " + std::to_string(processor) + " prlimit --stack=1000000000000 --");
    EXPECT_EQ(take.finish(), 1) << take.errors();
    EXPECT_TRUE(take.output().empty()) << take.output();
    const std::string errors = take.errors();
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    EXPECT_NE(errors.find("zv-record: The recording could not start: the system refused to start a thread ("),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(" (Zorvella 7)\n"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "made")) << "the folders the take made are gone";
}

// The names under `dir`, all the way down (links not followed), sorted.
std::vector<std::string> namesUnder(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        names.push_back(it->path().lexically_relative(dir).string());
    std::ranges::sort(names);
    return names;
}

// A folder the file system will not make fails the start with the file system's own reason, as
// the folder's failure: nothing of a thread, and no folder left behind.
TEST(CaptureTake, AFolderThatCannotBeMadeFailsTheStartWithTheFileSystemsReason)
{
    const testing::InterfaceLanguage english;  // zv-record runs with LANGUAGE=en
    // As root the permission bits bind only without the capabilities that override them.
    const std::string withoutOverride =
        "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search --";
    const bool root = ::geteuid() == 0;
    const bool overrideCanGo = !root || std::system((withoutOverride + " true >/dev/null 2>&1").c_str()) == 0;

    std::string longPath = "made";
    while (longPath.size() <= 4200) longPath += "/" + std::string(200, 'p');
    const struct {
        const char* name;
        std::string folder;  // the take's folder, under the test's own folder
        std::function<void(const fs::path&)> setUp;
        int reason;          // errno
        std::vector<std::string> left;  // what the test's folder holds afterwards
        bool permissions = false;
    } cases[] = {
        {"a name of 300 bytes", "made/" + std::string(300, 'n'), {}, ENAMETOOLONG, {}},
        {"a path over 4096 bytes", longPath, {}, ENAMETOOLONG, {}},
        {"a link loop", "loop/rec", [](const fs::path& d) { fs::create_symlink("loop", d / "loop"); }, ELOOP, {"loop"}},
        {"a parent without search permission", "closed/rec",
         [](const fs::path& d) {
             fs::create_directory(d / "closed");
             fs::permissions(d / "closed", fs::perms::owner_read | fs::perms::owner_write);
         },
         EACCES, {"closed"}, true},
    };
    std::optional<std::string> skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.permissions && !overrideCanGo) {
            skipped = std::string(c.name) + ": running as root, and setpriv cannot give up the permission override";
            continue;
        }
        zv::testing::TempDir dir;
        if (c.setUp) c.setUp(dir.path());
        const fs::path project = dir / c.folder;
        int status = 0;
        std::string errors;
        {
            Recording take(project, "--seconds 5 --no-camera --no-mic", {}, c.permissions && root ? withoutOverride : "");
            status = take.finish();
            errors = take.errors();
            EXPECT_TRUE(take.output().empty()) << take.output();
        }
        EXPECT_EQ(status, 1) << errors;
        EXPECT_NE(errors.find("zv-record: Cannot create " + project.string() + ": " + std::strerror(c.reason)),
                  std::string::npos)
            << errors;
        std::string lower = errors;
        std::ranges::transform(lower, lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_EQ(lower.find("thread"), std::string::npos) << errors;
        if (c.permissions) fs::permissions(dir / "closed", fs::perms::owner_all);
        EXPECT_EQ(namesUnder(dir.path()), c.left) << "no folder left";
    }
    if (skipped) GTEST_SKIP() << *skipped;
}

}  // namespace
}  // namespace zv
