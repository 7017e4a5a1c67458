// One composed 1920 × 1080 frame with everything a typical frame shows: gradient backdrop, rounded
// card with shadow, a zoom in progress, the drawn pointer, a live click ripple, the camera circle
// with its ring, and one subtitle. "OneCore" keeps the imaging layer's row bands on the calling
// thread (how the export runs, several frames at once); "AllCores" lets one frame use every core
// (how the preview runs). Goal: at most 8 ms on one core.
// Run: build/bench/compositor_bench
#include "render/compositor.h"

#include "imaging/generators.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

namespace {

using namespace zv;

Image noise(int width, int height)
{
    Image image(PixelRect{0, 0, width, height});
    cv::Mat m = image.mat();
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
    for (int y = 0; y < height; ++y) {
        uint8_t* p = image.buffer().row(y);
        for (int x = 0; x < width; ++x) p[4 * x + 3] = 255;
    }
    return image;
}

std::unique_ptr<Compositor> typicalCompositor()
{
    RenderParams params;
    params.bgMode = "gradient";
    params.paddingPct = 0.05;
    params.cornerRadius = 16;
    params.clickRipple = true;
    params.camBorderStyle = "gradient";
    params.camSizePct = 0.22;

    RecordingMeta meta;
    meta.pixelWidth = 1920;
    meta.pixelHeight = 1080;
    meta.pointWidth = 1920;
    meta.pointHeight = 1080;
    meta.scale = 1;
    meta.cursorHidden = true;

    std::vector<MouseEvent> events;
    for (int i = 0; i <= 300; ++i) events.push_back({i / 30.0, "move", 400.0 + i, 300.0 + i / 2.0});
    events.push_back({4.9, "down", 560, 380});
    const std::vector<ZoomSegment> segments = {{Uuid::random(), 4.0, 9.0, 1.8, 600, 400}};
    const std::vector<SubCue> subtitles = {{0, 10, "Every frame is composed from the recording"}};
    return std::make_unique<Compositor>(params, meta, segments, std::function<double(double)>(), events, 10.0, 1.0,
                                        subtitles, std::vector<SubCue>{}, std::vector<OverlayLayer>{},
                                        std::vector<TimelineV3Clip>{}, std::vector<TimelineV3Clip>{},
                                        std::vector<TimelineV3Clip>{});
}

void composeFrames(benchmark::State& state)
{
    const auto compositor = typicalCompositor();
    const Image screen = noise(1920, 1080);
    const Image camera = noise(1280, 720);
    Image out;
    double t = 5.0;  // mid zoom-in, 0.1 s after the click
    for (auto _ : state) {
        compositor->render(out, screen, camera, t);
        benchmark::DoNotOptimize(out.buffer().data());
        t = t < 5.05 ? t + 0.001 : 5.0;
    }
}

void OneCore(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    composeFrames(state);
    cv::setNumThreads(threads);
}
BENCHMARK(OneCore)->Unit(benchmark::kMillisecond);

void AllCores(benchmark::State& state)
{
    composeFrames(state);
}
BENCHMARK(AllCores)->Unit(benchmark::kMillisecond);

// Building the compositor: the static layers (backdrop with the card's shadow, masks, camera
// shadow and ring, pointer, subtitle pictures) that an export waits for before its first frame.
void SetUp(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(typicalCompositor());
}
BENCHMARK(SetUp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // subtitle text needs the font database
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
