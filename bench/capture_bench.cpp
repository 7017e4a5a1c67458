// Capture throughput: how many 1920 × 1080 pictures per second the "raw.mov" writer encodes and
// writes (goal: at least 60, the grab rate), and how many per second the X11 grabber takes from a
// private Xvfb (goal: at least 60, cursor drawn in). The writer syncs each whole fragment to the
// disk: the fragment-sync benchmarks run with the syncs (/1) and without them (/0), unpaced (the
// rate, goal: the same as without) and paced at 60 pictures a second as a grabber offers them
// (goal: no late picture, none refused), with 1-s fragments, five times a take's syncs.
// Run: build/bench/capture_bench (files are written under the system's temporary folder, which
// should be on a real disk for the syncs to cost what they cost in a take).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "media/live_movie_writer.h"
#include "platform/x11_screen_grabber.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace {

using namespace zv;
using namespace std::chrono_literals;

// A desktop-like picture: flat areas with a band of changing text-like noise.
CaptureFrame desktopFrame(int w, int h, int k)
{
    CaptureFrame f{RgbaBuffer(w, h)};
    unsigned state = static_cast<unsigned>(k) * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = f.pixels.row(y);
        const bool band = y > h / 3 && y < h / 3 + 120;
        for (int x = 0; x < w; ++x, p += 4) {
            uint8_t v = 230;
            if (band) {
                state = state * 1103515245u + 12345u;
                v = static_cast<uint8_t>((state >> 24) & 0xff);
            }
            p[0] = v;
            p[1] = v;
            p[2] = static_cast<uint8_t>(v / 2 + 40);
            p[3] = 255;
        }
    }
    return f;
}

void BM_LiveWriter1080p(benchmark::State& state)
{
    const int frames = 120;
    std::vector<CaptureFrame> source;
    for (int k = 0; k < 8; ++k) source.push_back(desktopFrame(1920, 1080, k));
    for (auto _ : state) {
        zv::testing::TempDir dir;
        LiveMovieSettings s;
        s.width = 1920;
        s.height = 1080;
        auto writer = LiveMovieWriter::create(dir / "raw.mov", s);
        if (!writer || !(*writer)->startWriting()) {
            state.SkipWithError("writer did not start");
            return;
        }
        (*writer)->startSession(0);
        for (int k = 0; k < frames; ++k) {
            CaptureFrame f{source[static_cast<size_t>(k) % source.size()].pixels, PixelOrder::bgra};  // as the grabber hands them
            (*writer)->waitForVideoRoom(10.0);
            (*writer)->appendVideo(std::move(f), k / 60.0);
        }
        if (!(*writer)->finish()) state.SkipWithError("writer did not finish");
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveWriter1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A writer for 1080p takes cut into 1-s fragments, syncing each whole fragment or not at all.
Result<std::unique_ptr<LiveMovieWriter>> fragmentSyncWriter(const std::filesystem::path& target, bool sync)
{
    LiveMovieSettings s;
    s.width = 1920;
    s.height = 1080;
    s.audio = false;
    s.fragmentSeconds = 1.0;
    LiveMovieFileOps ops;
    if (!sync) ops.dataSync = [](int) { return 0; };
    return LiveMovieWriter::create(target, s, ops);
}

// That writer, started at time 0; none when it does not start (the benchmark is then skipped
// with the reason).
std::unique_ptr<LiveMovieWriter> startedFragmentSyncWriter(const std::filesystem::path& target, bool sync,
                                                           benchmark::State& state)
{
    auto writer = fragmentSyncWriter(target, sync);
    if (!writer || !(*writer)->startWriting()) {
        state.SkipWithError("writer did not start");
        return nullptr;
    }
    (*writer)->startSession(0);
    return std::move(*writer);
}

// The eight desktop pictures the syncing benchmarks cycle through.
std::vector<CaptureFrame> desktopPictures()
{
    std::vector<CaptureFrame> source;
    for (int k = 0; k < 8; ++k) source.push_back(desktopFrame(1920, 1080, k));
    return source;
}

void BM_LiveWriter1080pFragmentSync(benchmark::State& state)
{
    const bool sync = state.range(0) != 0;
    const int frames = 600;
    const std::vector<CaptureFrame> source = desktopPictures();
    for (auto _ : state) {
        zv::testing::TempDir dir;
        auto writer = startedFragmentSyncWriter(dir / "raw.mov", sync, state);
        if (!writer) return;
        for (int k = 0; k < frames; ++k) {
            CaptureFrame f{source[static_cast<size_t>(k) % source.size()].pixels, PixelOrder::bgra};
            writer->waitForVideoRoom(10.0);
            writer->appendVideo(std::move(f), k / 60.0);
        }
        if (!writer->finish()) state.SkipWithError("writer did not finish");
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveWriter1080pFragmentSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Pictures offered at 60 a second for 12 s, each waiting for room as the screen grabber does (at
// most a second): a picture is late when it is handed over more than a frame after its time.
void BM_LiveWriter1080pFragmentSyncPaced(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const bool sync = state.range(0) != 0;
    const int frames = 12 * 60;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const std::vector<CaptureFrame> source = desktopPictures();
    int late = 0;
    int refused = 0;
    Clock::duration longestWait{};
    for (auto _ : state) {
        zv::testing::TempDir dir;
        auto writer = startedFragmentSyncWriter(dir / "raw.mov", sync, state);
        if (!writer) return;
        const auto start = Clock::now();
        for (int k = 0; k < frames; ++k) {
            const auto due = start + k * interval;
            std::this_thread::sleep_until(due);
            CaptureFrame f{source[static_cast<size_t>(k) % source.size()].pixels, PixelOrder::bgra};
            const auto before = Clock::now();
            const bool room = writer->waitForVideoRoom(1.0);
            if (!room || !writer->appendVideo(std::move(f), k / 60.0)) ++refused;
            const auto handed = Clock::now();
            longestWait = std::max(longestWait, handed - before);
            if (handed > due + interval) ++late;
        }
        if (!writer->finish()) state.SkipWithError("writer did not finish");
    }
    state.counters["late"] = late;
    state.counters["refused"] = refused;
    state.counters["longest wait ms"] = std::chrono::duration<double, std::milli>(longestWait).count();
}
BENCHMARK(BM_LiveWriter1080pFragmentSyncPaced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_X11Grab1080p(benchmark::State& state)
{
    zv::testing::XvfbServer x(1920, 1080);
    if (!x.ok()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    std::atomic<int> grabbed{0};
    for (auto _ : state) {
        CaptureStreamConfiguration config;
        config.sourceRect = CaptureRect{0, 0, 1920, 1080};
        config.width = 1920;
        config.height = 1080;
        config.fps = 1000;  // as fast as grabs go
        config.showsCursor = true;
        X11ScreenGrabber grabber(x.display(), config, [&](ScreenSample) { ++grabbed; });
        if (!grabber.start()) {
            state.SkipWithError("grabber did not start");
            return;
        }
        std::this_thread::sleep_for(2s);
        grabber.stop();
    }
    state.counters["grabs/s"] = benchmark::Counter(static_cast<double>(grabbed.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_X11Grab1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
