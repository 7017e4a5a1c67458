// Export of a 10-s 1920×1080 60 fps project (zoom shots, redrawn pointer, rounded card with
// shadow on a gradient, camera picture) against a bare ffmpeg transcode of the same screen
// recording (decode, scale, libx264 at the export's encoder settings, AAC).
//
// Counters: `seconds` (wall time of one run), `ms_per_frame` (export wall time per composed
// output frame), `peak_rss_MB` (the process's peak resident memory after the export).
// bench/run-export-bench runs both and prints the ratios.
//
// The project is made once under $ZV_BENCH_WORKDIR (default: a folder in /tmp) and reused.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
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

constexpr double kSeconds = 10;

fs::path workDir()
{
    if (const char* dir = std::getenv("ZV_BENCH_WORKDIR"); dir && *dir) return dir;
    return fs::temp_directory_path() / ("zv-export-bench-" + std::to_string(getuid()));
}

fs::path projectDir() { return workDir() / "rec_bench"; }

// Makes the project once; later runs reuse it.
bool ensureProject()
{
    const fs::path dir = projectDir();
    if (fs::exists(dir / "meta.json") && fs::exists(dir / "raw.mov") && fs::exists(dir / "aux.mov")) return true;
    zv::testing::ProjectFixtureRecipe recipe;
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.fps = 60;
    recipe.seconds = kSeconds;
    recipe.auxOffset = 0.5;
    recipe.clicks = {{1.0, 480, 270}, {1.6, 600, 300}, {4.5, 1500, 800}, {7.5, 900, 500}};
    recipe.subtitles = {{0.5, 3.0, "A benchmark caption"}, {5.0, 8.0, "Second line"}};
    recipe.stickers = {zv::testing::FixtureSticker{"text", "Bench", 0.2, 0.2, 0.15, 0, kSeconds}};
    fs::remove_all(dir);
    return zv::testing::makeProjectFixture(dir, recipe);
}

zv::RenderParams benchParams()
{
    zv::RenderParams params;
    params.bgMode = "gradient";
    params.paddingPct = 0.06;
    params.cornerRadius = 12;
    params.camBorderStyle = "white";
    params.exportPreset = "highest";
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
    const zv::ZoomDirector director{params, double(meta->pixelWidth), double(meta->pixelHeight), kSeconds};
    const auto segments = director.autoSegments(zv::planningEvents(zv::loadEventsOrEmpty(dir), *meta));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto written = zv::render(dir, params, segments, {}, "original", "", {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written) {
            state.SkipWithError(written.error().description.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    const double frames = kSeconds * 30;
    state.counters["seconds"] = seconds;
    state.counters["ms_per_frame"] = seconds * 1000 / frames;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_ExportProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same recording through ffmpeg alone, at the encoder settings of the "highest" preset
// (speed preset, quality, key frames, lookahead, encoder and lookahead threads).
void BM_FfmpegTranscode(benchmark::State& state)
{
    if (!ensureProject()) {
        state.SkipWithError("cannot make the benchmark project");
        return;
    }
    const zv::ExportEncoding encoding = zv::exportEncoding(zv::ExportPreset::highestQuality);
    const fs::path output = workDir() / "ffmpeg_transcode.mp4";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> args{"-i", (projectDir() / "raw.mov").string(), "-vf", "scale=1920:1080,fps=30",
                                      "-c:v", "libx264", "-preset", encoding.speedPreset, "-crf",
                                      std::to_string(encoding.crf), "-g", "60"};
        if (const int threads = zv::exportEncoderThreads(encoding); threads > 0)
            args.insert(args.end(), {"-threads", std::to_string(threads)});
        if (encoding.lookahead >= 0) args.insert(args.end(), {"-rc-lookahead", std::to_string(encoding.lookahead)});
        if (const int threads = zv::exportLookaheadThreads(encoding); threads > 0)
            args.insert(args.end(), {"-x264-params", "lookahead-threads=" + std::to_string(threads)});
        args.insert(args.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-c:a", "aac", "-b:a",
                                 std::to_string(encoding.audioBitRate), "-ac", "2", "-movflags", "+faststart",
                                 output.string()});
        const bool ok = zv::testing::runFfmpeg(args);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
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
