// Frame composition: zoom and pan, the drawn pointer, click ripples, subtitles, stickers, and
// frames composed on several threads at once.
#include "compositor_test_support.h"

#include "support/temp_dir.h"

#include <QImage>
#include <cstring>
#include <thread>

namespace zv {
namespace {

using namespace zv::testing;

class CompositorRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

const Color kGreyRender = Color::rgb(128 / 255.0, 128 / 255.0, 128 / 255.0);

// 320 × 180 recording in four colours: red top-left, green top-right, blue bottom-left, white
// bottom-right (top and bottom as the recording sees them).
Image quadrants()
{
    Image image = solid(320, 180, Color::white());
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool top = y >= 90, left = x < 160;
            const Color c = top ? (left ? Color::rgb(1, 0, 0) : Color::rgb(0, 1, 0))
                                : (left ? Color::rgb(0, 0, 1) : Color::white());
            const auto p = c.premultiplied8();
            std::memcpy(image.buffer().row(image.bufferRow(y)) + 4 * x, p.data(), 4);
        }
    return image;
}

TEST_F(CompositorRender, ZoomsOntoThePlannedShotAtTheMappedSourceTime)
{
    CompositorInputs in;
    in.segments = {{Uuid::random(), 1, 5, 2, 80, 45}};  // zoom 2 onto the top-left quadrant's centre
    in.timeMap = [](double t) { return t + 2; };
    auto c = in.make();
    const Image screen = quadrants();

    const CameraView hold = c->cameraState(1, 3);
    EXPECT_NEAR(hold.zoom, 2, 1e-9);
    EXPECT_NEAR(hold.centerX, 80, 1e-9);
    EXPECT_NEAR(hold.centerY, 45, 1e-9);

    // Output time 1 is source time 3, inside the shot: the whole card shows the red quadrant.
    const Image zoomed = c->render(screen, Image(), 1);
    for (auto [x, y] : {std::pair{2, 2}, {317, 2}, {2, 177}, {317, 177}, {160, 90}})
        EXPECT_TRUE(near(px(zoomed, x, y), {255, 0, 0, 255})) << x << "," << y;

    // Output time −2 is source time 0: the whole recording.
    const Image whole = c->render(screen, Image(), -2);
    EXPECT_TRUE(near(px(whole, 40, 170), {255, 0, 0, 255}));
    EXPECT_TRUE(near(px(whole, 280, 170), {0, 255, 0, 255}));
    EXPECT_TRUE(near(px(whole, 40, 10), {0, 0, 255, 255}));
    EXPECT_TRUE(near(px(whole, 280, 10), {255, 255, 255, 255}));
}

TEST_F(CompositorRender, ViewPastTheRecordingLeavesTheCardEmpty)
{
    CompositorInputs in;
    TimelineV3Clip pan = clipAt(TimelineV3ClipKind::zoom, 0, 10);
    addKey(pan, TimelineV3KeyframeProperty::zoom, 0, 2);
    addKey(pan, TimelineV3KeyframeProperty::positionX, 0, 0);  // unclamped: the view's left half is outside
    addKey(pan, TimelineV3KeyframeProperty::positionY, 0, 90);
    in.motion = {pan};
    const Image frame = in.make()->render(solid(320, 180, Color::white()), Image(), 1);
    EXPECT_TRUE(near(px(frame, 40, 90), {0, 0, 0, 0}));
    EXPECT_TRUE(near(px(frame, 280, 90), {255, 255, 255, 255}));
}

// Pointer path (0 s at (100, 100), 1 s at (300, 100)) in points; 1 point = 1 pixel here, so the tip at
// 0.5 s lands at output (200, 80). The arrow's black body lies right of and below the tip.
CompositorInputs pointerInputs()
{
    CompositorInputs in;
    in.meta = recording(320, 180, 1, true);
    in.events = {{0, "move", 100, 100}, {1, "move", 300, 100}};
    return in;
}

TEST_F(CompositorRender, PointerFollowsTheSmoothedPath)
{
    auto c = pointerInputs().make();
    const Image frame = c->render(solid(320, 180, kGreyRender), Image(), 0.5);
    EXPECT_TRUE(near(px(frame, 203, 72), {0, 0, 0, 255}, 10));    // body, 3 right of and 8 below the tip
    EXPECT_TRUE(near(px(frame, 197, 84), rgba(kGreyRender), 2));        // above-left of the tip: untouched
    EXPECT_TRUE(near(px(frame, 103, 72), rgba(kGreyRender), 2));        // the path has left the first sample

    CompositorInputs shown = pointerInputs();
    shown.meta.cursorHidden = false;  // the recording has the system pointer in it
    EXPECT_TRUE(near(px(shown.make()->render(solid(320, 180, kGreyRender), Image(), 0.5), 203, 72), rgba(kGreyRender), 0));
}

TEST_F(CompositorRender, PointerScaleAndOpacityAreLimited)
{
    const Image screen = solid(320, 180, kGreyRender);
    auto frameWith = [&](double scale, double opacity) {
        CompositorInputs in = pointerInputs();
        in.params.cursorScale = scale;
        in.params.cursorOpacity = opacity;
        return in.make()->render(screen, Image(), 0.5);
    };
    // Scale: the body probe moves with the drawn size; out-of-range values draw as the limits.
    for (auto [asked, drawn] : {std::pair{5.0, 3.0}, {0.1, 0.5}}) {
        const Image a = frameWith(asked, 1), b = frameWith(drawn, 1);
        if (drawn > 1) {
            EXPECT_TRUE(near(px(a, 200 + 3 * drawn, 80 - 8 * drawn), {0, 0, 0, 255}, 12)) << asked;
        }
        for (int y = 40; y < 100; y += 3)
            for (int x = 190; x < 260; x += 3) ASSERT_EQ(px(a, x, y), px(b, x, y)) << asked << " at " << x << "," << y;
    }
    // Opacity: 0 draws at 0.2 (the black body lets 80 % of the grey through); 0.9995 is opaque.
    EXPECT_TRUE(near(px(frameWith(1, 0), 203, 72), {102, 102, 102, 255}, 4));
    EXPECT_TRUE(near(px(frameWith(1, 0.9995), 203, 72), {0, 0, 0, 255}, 10));
}

TEST_F(CompositorRender, ClickRippleGrowsAndFades)
{
    CompositorInputs in;
    in.params.clickRipple = true;
    in.events = {{1, "down", 100, 80}};  // output centre (100, 100)
    auto c = in.make();
    const Image black = solid(320, 180, Color::black());
    struct Case {
        double t;
        double distance;
        int value;
    };
    const Case cases[] = {
        {1.0, 0, 128},    // at the click: alpha 0.5 inside 0.55 × R, R = 10
        {1.0, 12, 0},     // beyond R
        {1.25, 15, 64},   // p = 0.5: R = 32.5, alpha 0.25
        {1.25, 34, 0},
        {1.5, 0, 0},      // half a second later: gone
        {0.99, 0, 0},     // not yet
    };
    for (const Case& k : cases) {
        const Image frame = c->render(black, Image(), k.t);
        EXPECT_TRUE(near(px(frame, 100 + k.distance, 100), {k.value, k.value, k.value, 255}, 4))
            << "t " << k.t << " distance " << k.distance;
    }
}

bool samePixels(const Image& a, const Image& b)
{
    if (a.extent() != b.extent()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.buffer().row(a.bufferRow(y)), b.buffer().row(b.bufferRow(y)), 4 * size_t(a.width())) != 0)
            return false;
    return true;
}

TEST_F(CompositorRender, ABurstOfClicksDrawsOnlyItsNewestRipples)
{
    // Each case: the clicks recorded, the ones whose ripples a frame at `t` shows, and `t`.
    struct Case {
        const char* name;
        std::vector<MouseEvent> clicks;
        std::vector<MouseEvent> drawn;
        double t;
    };
    std::vector<Case> cases;
    {
        Case c{"one place and instant, 2000 times", {}, {{1, "down", 100, 80}}, 1.1};
        c.clicks.assign(2000, MouseEvent{1, "down", 100, 80});
        cases.push_back(std::move(c));
    }
    {
        // Forty clicks 10 ms apart along a line: the frame shows the newest of them.
        Case c{"forty clicks in 0.4 s", {}, {}, 1.395};
        for (int i = 0; i < 40; ++i) c.clicks.push_back({1 + 0.01 * i, i % 2 ? "mark" : "down", 20.0 + 7 * i, 90});
        c.drawn.assign(c.clicks.end() - Compositor::kMaxRipplesPerFrame, c.clicks.end());
        cases.push_back(std::move(c));
    }
    {
        // 100 000 clicks in two seconds over the whole picture, in no particular order.
        Case c{"100 000 clicks in 2 s", {}, {}, 0};
        std::vector<MouseEvent> byTime;
        for (int i = 0; i < 100000; ++i) byTime.push_back({i * 2e-5, "down", double(i * 37 % 320), double(i * 11 % 180)});
        c.t = byTime[75000].t;
        c.drawn.assign(byTime.begin() + 75000 - Compositor::kMaxRipplesPerFrame + 1, byTime.begin() + 75001);
        for (size_t i = 0; i < byTime.size(); ++i) c.clicks.push_back(byTime[(i * 7919) % byTime.size()]);
        cases.push_back(std::move(c));
    }
    const Image black = solid(320, 180, Color::black());
    for (const Case& k : cases) {
        CompositorInputs in;
        in.params.clickRipple = true;
        in.events = k.clicks;
        const Image frame = in.make()->render(black, Image(), k.t);
        in.events = k.drawn;
        const Image expected = in.make()->render(black, Image(), k.t);
        EXPECT_FALSE(samePixels(expected, black)) << k.name;
        EXPECT_TRUE(samePixels(frame, expected)) << k.name;
    }
}

TEST_F(CompositorRender, SubtitlesSitAboveTheBottomByTheLift)
{
    CompositorInputs in;
    in.meta = recording(640, 360);
    in.params.subStyle = "pill";
    in.params.subY = 0.1;
    in.subtitles = {{0, 3, "A much longer subtitle line"}, {1, 2, "Hi"}};
    in.subtitles2 = {{1, 2, "Hola"}};
    const Image white = solid(640, 360, Color::white());
    auto c = in.make();
    const RectF longLine = *c->subtitles().painter().frame(0);
    const RectF second = *c->subtitles2().painter().frame(0);
    EXPECT_NEAR(longLine.y, 36, 1e-9);

    const Image frame = c->render(white, Image(), 1.5);
    const double plate = 255 * 0.45;
    EXPECT_NEAR(px(frame, longLine.midX(), longLine.y + 1)[0], plate, 3);  // the pill's plate
    EXPECT_EQ(px(frame, longLine.midX(), longLine.y - 2)[0], 255);         // below it: the screen
    EXPECT_LT(px(frame, second.midX(), second.y + 1)[0], 200);             // the second list shows too

    // Only the first cue of a list that holds the time shows.
    in.subtitles = {{1, 2, "Hi"}, {0, 3, "A much longer subtitle line"}};
    const Image shortFirst = in.make()->render(white, Image(), 1.5);
    EXPECT_EQ(px(shortFirst, longLine.x + 0.05 * longLine.width, longLine.y + 1)[0], 255);

    EXPECT_EQ(px(c->render(white, Image(), 3.5), longLine.midX(), longLine.y + 1)[0], 255);  // after its end
}

TEST_F(CompositorRender, LaterStickersCoverEarlierOnes)
{
    TempDir dir;
    auto picture = [&](const char* name, Qt::GlobalColor colour) {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return OverlayLayer{Uuid::random(), "image", path, 0.5, 0.5, 0.2, 0, 5};
    };
    const OverlayLayer red = picture("red.png", Qt::red), blue = picture("blue.png", Qt::blue);
    CompositorInputs in;
    const Image screen = solid(320, 180, kGreyRender);
    in.overlays = {red, blue};
    EXPECT_TRUE(near(px(in.make()->render(screen, Image(), 1), 160, 90), {0, 0, 255, 255}));
    in.overlays = {blue, red};
    auto c = in.make();
    EXPECT_TRUE(near(px(c->render(screen, Image(), 1), 160, 90), {255, 0, 0, 255}));
    EXPECT_TRUE(near(px(c->render(screen, Image(), 5.5), 160, 90), rgba(kGreyRender)));
}

TEST_F(CompositorRender, FramesComposedInParallelMatchSequentialOnes)
{
    CompositorInputs in = pointerInputs();
    in.params.bgMode = "gradient";
    in.params.paddingPct = 0.05;
    in.params.cornerRadius = 12;
    in.params.clickRipple = true;
    in.params.camBorderStyle = "gradient";
    in.events.push_back({0.6, "down", 150, 90});
    in.segments = {{Uuid::random(), 0.2, 1.5, 1.8, 150, 90}};
    in.subtitles = {{0.3, 0.9, "Parallel"}};
    auto c = in.make();
    const Image screen = quadrants();
    const Image camera = solid(64, 48, Color::rgb(0.2, 0.8, 0.3));

    std::vector<double> times;
    for (int i = 0; i < 12; ++i) times.push_back(i * 0.1);
    std::vector<Image> expected;
    for (double t : times) expected.push_back(c->render(screen, camera, t));

    std::vector<std::vector<Image>> results(4, std::vector<Image>(times.size()));
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            for (size_t i = 0; i < times.size(); ++i) {
                const size_t k = (i + 3 * w) % times.size();
                c->render(results[w][k], screen, camera, times[k]);
            }
        });
    for (auto& t : threads) t.join();
    for (int w = 0; w < 4; ++w)
        for (size_t i = 0; i < times.size(); ++i) {
            const Image& a = expected[i];
            const Image& b = results[w][i];
            ASSERT_EQ(a.extent(), b.extent());
            for (int y = 0; y < a.height(); ++y)
                ASSERT_EQ(std::memcmp(a.buffer().row(y), b.buffer().row(y), 4 * a.width()), 0)
                    << "worker " << w << " frame " << i << " row " << y;
        }
}

}  // namespace
}  // namespace zv
