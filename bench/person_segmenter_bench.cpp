// The camera cut-out's cost.
//   BM_PersonMask/W/H: person masks per second on one core for a W × H camera picture showing a
//     person (every step runs: network, face search, mask). Goal: at least 60 at 640 × 480 and
//     1280 × 720.
//   BM_LoadSegmenter: loading the network and the face cascade, and the first mask after it.
//   BM_ExportCutOut/0|1: a 5-s 1280 × 720 30 fps export with a 640 × 480 camera showing a
//     person, cut-out off (0) and on (1); counter `fps` = output frames per second. Goal: at most
//     15 % slower with the cut-out, on 4 cores (bench/run-person-cutout-bench pins them).
// Needs the model made by the build and python3-skimage's sample photographs.
#include "base/settings_store.h"
#include "export/export_renderer.h"
#include "imaging/picture_file.h"
#include "render/compositor.h"
#include "render/dnn_person_segmenter.h"
#include "support/media_fixtures.h"
#include "support/project_fixture.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zv;

const fs::path kPerson = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
constexpr double kExportSeconds = 5;

// The photograph scaled to `width` and cut to its top `height` rows, as a camera would frame her.
Image personPicture(int width, int height)
{
    const Image photo = loadPicture(kPerson.string());
    if (photo.isNull()) return {};
    cv::Mat scaled;
    const double s = double(width) / photo.width();
    cv::resize(photo.mat(), scaled, cv::Size(), s, s, s < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (scaled.rows < height) return {};
    Image out(PixelRect{0, 0, width, height});
    cv::Mat target = out.mat();
    scaled(cv::Rect(0, 0, width, height)).copyTo(target);
    return out;
}

void BM_PersonMask(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    std::string why;
    const auto segmenter = makeDnnPersonSegmenter(installedPersonModelFiles(), &why);
    const Image picture = personPicture(int(state.range(0)), int(state.range(1)));
    if (!segmenter || picture.isNull()) {
        state.SkipWithError(segmenter ? "no sample photograph (python3-skimage)" : why.c_str());
        cv::setNumThreads(threads);
        return;
    }
    for (auto _ : state) {
        auto mask = segmenter->personMask(picture);
        if (!mask) {
            state.SkipWithError("no person found");
            break;
        }
        benchmark::DoNotOptimize(mask->buffer().data());
    }
    state.counters["masks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    cv::setNumThreads(threads);
}
BENCHMARK(BM_PersonMask)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

// Four threads sharing one segmenter, as the export's frame workers do; OpenCV's own threads on.
void BM_PersonMaskShared(benchmark::State& state)
{
    static const auto segmenter = makeDnnPersonSegmenter(installedPersonModelFiles());
    static const Image picture = personPicture(640, 480);
    if (!segmenter || picture.isNull()) {
        state.SkipWithError("no model or no sample photograph");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(segmenter->personMask(picture));
    state.counters["masks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PersonMaskShared)->Threads(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One composed 1280 × 720 frame with a 640 × 480 camera showing a person, cut-out off (0) or on
// (1), on one core: what the cut-out adds to a frame besides the export's decoding and encoding.
void BM_ComposeFrame(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    RenderParams params;
    params.bgMode = "gradient";
    params.paddingPct = 0.06;
    params.camSizePct = 0.35;
    params.camBorderStyle = "white";
    params.camRemoveBg = state.range(0) != 0;
    RecordingMeta meta;
    meta.pixelWidth = 1280;
    meta.pixelHeight = 720;
    meta.pointWidth = 1280;
    meta.pointHeight = 720;
    meta.scale = 1;
    const Compositor compositor(params, meta, {}, std::function<double(double)>(), {}, 10.0, 1.0, {}, {}, {}, {}, {}, {});
    Image screen(PixelRect{0, 0, 1280, 720});
    screen.fill(Color::rgb(0.2, 0.4, 0.6));
    const Image camera = personPicture(640, 480);
    Image out;
    for (auto _ : state) {
        compositor.render(out, screen, camera, 1.0);
        benchmark::DoNotOptimize(out.buffer().data());
    }
    cv::setNumThreads(threads);
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSegmenter(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const Image picture = personPicture(640, 480);
    double firstMaskMs = 0;
    for (auto _ : state) {
        auto segmenter = makeDnnPersonSegmenter(installedPersonModelFiles());
        if (!segmenter || picture.isNull()) {
            state.SkipWithError("no model or no sample photograph");
            break;
        }
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(segmenter->personMask(picture));
        firstMaskMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["first_mask_ms"] = firstMaskMs;
    cv::setNumThreads(threads);
}
BENCHMARK(BM_LoadSegmenter)->Unit(benchmark::kMillisecond)->Iterations(5);

fs::path projectDir()
{
    const char* dir = std::getenv("ZV_BENCH_WORKDIR");
    const fs::path base = dir && *dir ? fs::path(dir) : fs::temp_directory_path() / ("zv-cutout-bench-" + std::to_string(getuid()));
    return base / "rec_cutout";
}

bool ensureProject()
{
    const fs::path dir = projectDir();
    if (fs::exists(dir / "meta.json") && fs::exists(dir / "raw.mov") && fs::exists(dir / "camera.done")) return true;
    fs::remove_all(dir);
    testing::ProjectFixtureRecipe recipe;
    recipe.width = 1280;
    recipe.height = 720;
    recipe.seconds = kExportSeconds;
    recipe.auxOffset = 0;
    recipe.clicks = {{1.0, 320, 180}, {3.0, 900, 500}};
    recipe.x264Preset = "ultrafast";
    if (!testing::makeProjectFixture(dir, recipe)) return false;
    const bool camera = testing::runFfmpeg(
        {"-loop", "1", "-framerate", "30", "-i", kPerson.string(), "-f", "lavfi", "-i",
         "sine=frequency=660:sample_rate=48000", "-t", std::to_string(kExportSeconds), "-vf",
         "scale=640:640,crop=640:480:0:0,format=yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
         "-ac", "1", "-f", "mov", (dir / "aux.mov").string()});
    if (camera) std::ofstream(dir / "camera.done") << "made\n";
    return camera;
}

void BM_ExportCutOut(benchmark::State& state)
{
    if (!ensureProject()) {
        state.SkipWithError("cannot make the benchmark project");
        return;
    }
    RenderParams params;
    params.bgMode = "gradient";
    params.paddingPct = 0.06;
    params.camSizePct = 0.35;
    params.camBorderStyle = "white";
    params.camRemoveBg = state.range(0) != 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto written = render(projectDir(), params, {}, {}, "original", params.camRemoveBg ? "_cutout" : "_plain", {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written) {
            state.SkipWithError(written.error().description.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["fps"] = kExportSeconds * 30 / seconds;
}
BENCHMARK(BM_ExportCutOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // Settings of the developer's own session must not change what is measured.
    zv::SettingsStore::useSharedFile(projectDir().parent_path() / "settings.json");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
