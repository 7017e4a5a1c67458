// Export of a project (zoom shots, redrawn pointer, rounded card with shadow on a gradient,
// camera picture, captions, a sticker) against ffmpeg transcodes of the same screen recording:
// - BM_ExportProject: the export;
// - BM_PlainTranscode: what a user would run instead, ffmpeg with its own thread defaults
//   ("-r 30 -c:v libx264 -preset medium -crf 20 -c:a aac -b:a 192k");
// - BM_FfmpegTranscode: ffmpeg at the export's own encoder settings (speed preset, quality,
//   key frames, lookahead, encoder and lookahead threads).
//
// The project follows the environment (defaults in brackets):
//   ZV_BENCH_HEIGHT   recording height: 1080 (1920×1080), 1800 (2880×1800), 2880 (5120×2880)  [1080]
//   ZV_BENCH_SECONDS  length of the recording  [10]
//   ZV_BENCH_CUES     number of captions spread over the recording  [2]
//   ZV_BENCH_ASPECT   canvas aspect of the export ("source", "9:16", ...)  [source]
//   ZV_BENCH_PRESET   export preset ("highest", "1080p", "hevc")  [highest]
//
// Counters: `seconds` (wall time of one run), `cpu_seconds` (processor time of every thread
// of the run, or of the ffmpeg process), `ms_per_frame` (export wall time per composed output
// frame), `peak_rss_MB` (peak resident memory of this process, or of ffmpeg). Run one
// benchmark per process for a meaningful peak; bench/run-export-bench does, and prints the
// comparisons.
//
// Each project is made once under $ZV_BENCH_WORKDIR (default: a folder in /tmp) and reused.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/settings_store.h"
#include "export/export_renderer.h"
#include "media/export_session.h"
#include "model/recording_files.h"
#include "render/zoom_director.h"
#include "support/media_fixtures.h"
#include "support/project_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

struct BenchProject {
    int width = 1920;
    int height = 1080;
    double seconds = 10;
    int cues = 2;
    std::string aspect = "source";
    std::string preset = "highest";
};

BenchProject benchProject()
{
    BenchProject p;
    const int height = std::stoi(envOr("ZV_BENCH_HEIGHT", "1080"));
    if (height == 1800) {
        p.width = 2880;
        p.height = 1800;
    } else if (height == 2880) {
        p.width = 5120;
        p.height = 2880;
    }
    p.seconds = std::stod(envOr("ZV_BENCH_SECONDS", "10"));
    p.cues = std::max(0, std::stoi(envOr("ZV_BENCH_CUES", "2")));
    p.aspect = envOr("ZV_BENCH_ASPECT", "source");
    p.preset = envOr("ZV_BENCH_PRESET", "highest");
    return p;
}

fs::path workDir()
{
    if (const char* dir = std::getenv("ZV_BENCH_WORKDIR"); dir && *dir) return dir;
    return fs::temp_directory_path() / ("zv-export-bench-" + std::to_string(getuid()));
}

fs::path projectDir()
{
    const BenchProject p = benchProject();
    char name[96];
    std::snprintf(name, sizeof name, "rec_%dx%d_%gs_%dcues", p.width, p.height, p.seconds, p.cues);
    return workDir() / name;
}

// Makes the project once; later runs reuse it.
bool ensureProject()
{
    const fs::path dir = projectDir();
    if (fs::exists(dir / "meta.json") && fs::exists(dir / "raw.mov") && fs::exists(dir / "aux.mov")) return true;
    const BenchProject p = benchProject();
    zv::testing::ProjectFixtureRecipe recipe;
    recipe.width = p.width;
    recipe.height = p.height;
    recipe.fps = 60;
    recipe.seconds = p.seconds;
    recipe.auxOffset = 0.5;
    const double sx = p.width / 1920.0, sy = p.height / 1080.0;
    recipe.clicks = {{1.0, 480 * sx, 270 * sy}, {1.6, 600 * sx, 300 * sy}, {4.5, 1500 * sx, 800 * sy},
                     {7.5, 900 * sx, 500 * sy}};
    if (p.cues == 2) {
        recipe.subtitles = {{0.5, 3.0, "A benchmark caption"}, {5.0, 8.0, "Second line"}};
    } else {
        // Back to back over the whole recording, each with a text of its own.
        const double length = p.seconds / std::max(p.cues, 1);
        for (int i = 0; i < p.cues; ++i)
            recipe.subtitles.push_back({i * length, (i + 1) * length - 0.0005,
                                        "Caption number " + std::to_string(i + 1) + " of a long talk"});
    }
    recipe.stickers = {zv::testing::FixtureSticker{"text", "Bench", 0.2, 0.2, 0.15, 0, p.seconds}};
    if (p.width * p.height > 1920 * 1080) recipe.x264Preset = "ultrafast";
    fs::remove_all(dir);
    return zv::testing::makeProjectFixture(dir, recipe);
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

zv::RenderParams benchParams()
{
    zv::RenderParams params;
    params.bgMode = "gradient";
    params.paddingPct = 0.06;
    params.cornerRadius = 12;
    params.camBorderStyle = "white";
    params.canvasAspect = benchProject().aspect;
    params.exportPreset = benchProject().preset;
    return params;
}

double peakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_ExportProject(benchmark::State& state)
{
    if (!ensureProject()) {
        state.SkipWithError("cannot make the benchmark project");
        return;
    }
    const fs::path dir = projectDir();
    const zv::RenderParams params = benchParams();
    auto meta = zv::readMetaFile(dir);
    if (!meta) {
        state.SkipWithError("meta.json");
        return;
    }
    const double length = benchProject().seconds;
    const zv::ZoomDirector director{params, double(meta->pixelWidth), double(meta->pixelHeight), length,
                                     meta->isManualZoom()};
    const auto segments = director.autoSegments(zv::planningEvents(zv::loadEventsOrEmpty(dir), *meta));
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = cpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        auto written = zv::render(dir, params, segments, {}, "original", "", {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = cpuSeconds(RUSAGE_SELF) - cpuStart;
        if (!written) {
            state.SkipWithError(written.error().description.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    const double frames = length * 30;
    state.counters["seconds"] = seconds;
    state.counters["cpu_seconds"] = cpu;
    state.counters["ms_per_frame"] = seconds * 1000 / frames;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_ExportProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Runs ffmpeg once and records its wall time, processor time and peak memory.
void runTranscode(benchmark::State& state, const std::vector<std::string>& args)
{
    double seconds = 0;
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execvp("ffmpeg", argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        const bool waited = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const auto secondsOf = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) / 1e6; };
        cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
        peak = double(usage.ru_maxrss) / 1024.0;
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["cpu_seconds"] = cpu;
    state.counters["peak_rss_MB"] = peak;
}

// What a user would run instead of the export, with ffmpeg's own thread defaults.
void BM_PlainTranscode(benchmark::State& state)
{
    if (!ensureProject()) {
        state.SkipWithError("cannot make the benchmark project");
        return;
    }
    runTranscode(state, {"-i", (projectDir() / "raw.mov").string(), "-r", "30", "-c:v", "libx264", "-preset", "medium",
                         "-crf", "20", "-c:a", "aac", "-b:a", "192k", (workDir() / "plain_transcode.mp4").string()});
}
BENCHMARK(BM_PlainTranscode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same recording through ffmpeg alone, at the encoder settings of the "highest" preset
// (speed preset, quality, key frames, lookahead, encoder and lookahead threads).
void BM_FfmpegTranscode(benchmark::State& state)
{
    if (!ensureProject()) {
        state.SkipWithError("cannot make the benchmark project");
        return;
    }
    const zv::ExportEncoding encoding = zv::exportEncoding(zv::ExportPreset::highestQuality);
    const auto meta = zv::readMetaFile(projectDir());
    const zv::VideoSize size = zv::exportVideoSize(zv::ExportPreset::highestQuality, meta ? meta->pixelWidth : 1920,
                                                   meta ? meta->pixelHeight : 1080);
    std::vector<std::string> args{"-i", (projectDir() / "raw.mov").string(), "-vf",
                                  "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) + ",fps=30",
                                  "-c:v", "libx264", "-preset", encoding.speedPreset, "-crf",
                                  std::to_string(encoding.crf), "-g", "60"};
    const zv::VideoEncoderSettings tuned = zv::exportVideoEncoderSettings(encoding, size, 30);
    if (tuned.threads > 0) args.insert(args.end(), {"-threads", std::to_string(tuned.threads)});
    if (tuned.lookahead >= 0) args.insert(args.end(), {"-rc-lookahead", std::to_string(tuned.lookahead)});
    if (tuned.lookaheadThreads > 0)
        args.insert(args.end(), {"-x264-params", "lookahead-threads=" + std::to_string(tuned.lookaheadThreads)});
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-c:a", "aac", "-b:a",
                             std::to_string(encoding.audioBitRate), "-ac", "2", "-movflags", "+faststart",
                             (workDir() / "ffmpeg_transcode.mp4").string()});
    runTranscode(state, args);
}
BENCHMARK(BM_FfmpegTranscode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // Settings of the developer's own session must not change what is measured.
    zv::SettingsStore::useSharedFile(workDir() / "settings.json");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
