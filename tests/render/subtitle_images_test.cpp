/*
 * Tests the subtitle and sticker picture builders. makeSubtitleImages turns timed cues and render
 * parameters into one positioned, timed image per cue, and makeOverlayImages does the same for
 * overlay layers. Expected sizes are recomputed here with subtitleFontSize, systemFont and
 * TextBlock, so the builders are held to the same text measurement. Colours and outlines are
 * checked by counting opaque pixels near a colour. Frame y grows upward, and a caption's frame.y
 * is its lift above the bottom edge.
 */
#include "render/subtitle_images.h"

#include "imaging/text_render.h"
#include "support/temp_dir.h"

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zv {
namespace {

// Fonts need a QGuiApplication; these tests run without a display.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Reuses a QGuiApplication made elsewhere, since only one application object may exist per
        // process.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        // The last argument, 0, keeps any platform already set in the environment; otherwise the
        // offscreen platform lets fonts draw without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // argc and argv are static because Qt needs them to stay valid for the application's whole
        // life; the application is never deleted and lasts until the process ends.
        static int argc = 1;
        static char name[] = "render_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
};
// Registering during static initialisation makes SetUp run before any test; Google Test takes
// ownership of the pointer.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

RenderParams captionParams(const std::string& style, double subSize = 1, double subY = 0.05)
{
    RenderParams p;
    p.subStyle = style;
    p.subSize = subSize;
    p.subY = subY;
    return p;
}

// Walks the image's extent, whose origin need not be 0, and counts the RGBA pixels the predicate
// accepts.
int countPixels(const Image& image, auto&& predicate)
{
    int n = 0;
    const PixelRect e = image.extent();
    for (int y = e.y; y < e.maxY(); ++y)
        for (int x = e.x; x < e.maxX(); ++x)
            if (predicate(image.pixelAt(x, y))) ++n;
    return n;
}

// Opaque pixels near a colour.
int pixelsNear(const Image& image, int r, int g, int b, int tolerance = 40)
{
    return countPixels(image, [&](const std::array<uint8_t, 4>& p) {
        // Alpha must be above 230 and every channel strictly within the tolerance, so translucent
        // edge pixels never count.
        return p[3] > 230 && std::abs(p[0] - r) < tolerance && std::abs(p[1] - g) < tolerance &&
               std::abs(p[2] - b) < tolerance;
    });
}

TEST(SubtitleImages, FontSizeFollowsTheOutputHeightAndLimits)
{
    struct Case {
        const char* style;
        double subSize;
        int outH;
        double factor;
        double size;
    };
    // Pill at 1080 rows gives 34.56 and the other styles 46.656. subSize is held to 0.5 to 2.5, so
    // 3 gives 34.56 × 2.5 = 86.4 and 0.2 gives 17.28. At 240 rows pill would give 7.68, but 11 is
    // the floor. Factor 0.82 scales 46.656 to 38.25792.
    const Case cases[] = {
        {"pill", 1, 1080, 1, 34.56},
        {"big", 1, 1080, 1, 46.656},
        {"neon", 1, 1080, 1, 46.656},
        {"other", 1, 1080, 1, 46.656},
        {"pill", 3, 1080, 1, 86.4},       // 3 draws as 2.5
        {"pill", 0.2, 1080, 1, 17.28},    // 0.2 draws as 0.5
        {"pill", 1, 240, 1, 11},          // never below 11
        {"big", 1, 1080, 0.82, 38.25792}, // the second list
    };
    for (const Case& c : cases)
        EXPECT_NEAR(subtitleFontSize(captionParams(c.style, c.subSize), c.outH, c.factor), c.size, 1e-9) << c.style;
}

TEST(SubtitleImages, PaddingAndPlacementFollowTheStyle)
{
    struct Case {
        const char* style;
        double subY;
        double yOffset;
        double padX, padY;
        FontWeight weight;
        double lift;
    };
    // The lift is subY × 1080, with subY held to 0 to 0.45, plus yOffset: 0.05 gives 54, 0.6 gives
    // 486, and −0.1 with offset 30 gives 30.
    const Case cases[] = {
        {"pill", 0.05, 0, 0.7, 0.38, FontWeight::semibold, 54},
        {"big", 0.6, 0, 0.3, 0.28, FontWeight::heavy, 486},  // 0.6 lifts as 0.45
        {"neon", -0.1, 30, 0.3, 0.28, FontWeight::heavy, 30}, // −0.1 lifts as 0, plus the offset
    };
    for (const Case& c : cases) {
        const RenderParams params = captionParams(c.style, 1, c.subY);
        const auto images = makeSubtitleImages({{1, 2, "Hello there"}}, params, 1080, 1920, 1, 1, c.yOffset);
        ASSERT_EQ(images.size(), 1u) << c.style;
        const double fs = subtitleFontSize(params, 1080, 1);
        TextStyle style;
        style.font = systemFont(fs, c.weight);
        const TextBlock block("Hello there", style, 0.82 * 1920);
        // The frame is the wrapped text's size rounded up, plus padX or padY font sizes on each
        // side; text wraps at 0.82 of the 1920-wide output.
        const int w = static_cast<int>(2 * c.padX * fs + std::ceil(block.size().width()));
        const int h = static_cast<int>(2 * c.padY * fs + std::ceil(block.size().height()));
        const RectF frame = images[0].frame;
        EXPECT_EQ(frame.width, w) << c.style;
        EXPECT_EQ(frame.height, h) << c.style;
        // Centred horizontally: a frame w wide starts (1920 − w) / 2 from the left.
        EXPECT_DOUBLE_EQ(frame.x, (1920 - w) / 2.0) << c.style;
        EXPECT_NEAR(frame.y, c.lift, 1e-9) << c.style;
        EXPECT_EQ(images[0].image.extent(), frame.enclosingPixels()) << c.style;
        EXPECT_EQ(images[0].start, 1);
        EXPECT_EQ(images[0].end, 2);
    }
}

TEST(SubtitleImages, PillPlateIsARoundedTranslucentBlackBox)
{
    const auto images = makeSubtitleImages({{0, 1, "Plate"}}, captionParams("pill"), 1080, 1920, 1, 1, 0);
    ASSERT_EQ(images.size(), 1u);
    const Image& image = images[0].image;
    const RectF f = images[0].frame;
    // The left edge rounds up into the frame and the bottom row is the frame's lowest, so this
    // corner pixel lies outside the rounded plate.
    const int left = static_cast<int>(std::ceil(f.x)), bottom = static_cast<int>(f.y);
    EXPECT_EQ(image.pixelAt(left, bottom)[3], 0) << "outside the rounded corner";
    const auto plate = image.pixelAt(left + 3, static_cast<int>(f.midY()));
    // Black at alpha 0.55 is about 140 of 255.
    EXPECT_NEAR(plate[3], 140, 3) << "black at alpha 0.55";
    EXPECT_EQ(plate[0], 0);

    // With 0.82 and 0.85 in place of 1 and 1, the plate alpha drops to 0.55 × 0.85 × 255 ≈ 119 and
    // the frame comes out shorter.
    const auto faint = makeSubtitleImages({{0, 1, "Plate"}}, captionParams("pill"), 1080, 1920, 0.82, 0.85, 0);
    EXPECT_NEAR(faint[0].image.pixelAt(static_cast<int>(std::ceil(faint[0].frame.x)) + 3,
                                       static_cast<int>(faint[0].frame.midY()))[3],
                0.55 * 0.85 * 255, 3);
    EXPECT_LT(faint[0].frame.height, f.height);
}

TEST(SubtitleImages, ColourRuleAndOutlineWidths)
{
    RenderParams neon = captionParams("neon");
    neon.subColor = "#ffffff";
    const auto yellow = makeSubtitleImages({{0, 1, "NEON"}}, neon, 1080, 1920, 1, 1, 0);
    // Neon is expected to draw yellow even when given white: over 300 pixels near yellow and none
    // near white.
    EXPECT_GT(pixelsNear(yellow[0].image, 0xFF, 0xD6, 0x0A), 300);
    EXPECT_EQ(pixelsNear(yellow[0].image, 255, 255, 255, 20), 0);

    RenderParams big = captionParams("big");
    big.subColor = "#FFFFFF";
    const auto white = makeSubtitleImages({{0, 1, "NEON"}}, big, 1080, 1920, 1, 1, 0);
    EXPECT_GT(pixelsNear(white[0].image, 255, 255, 255, 20), 300);

    // "big" draws at least a 4-wide outline: subStroke 2 looks exactly like 4.
    auto blackPixels = [](const RenderParams& p) {
        return pixelsNear(makeSubtitleImages({{0, 1, "OUTLINE"}}, p, 1080, 1920, 1, 1, 0)[0].image, 0, 0, 0, 30);
    };
    RenderParams b2 = big, b4 = big, b9 = big;
    b2.subStroke = 2;
    b4.subStroke = 4;
    b9.subStroke = 9;
    // Stroke widths under 4 draw as 4, so 2 and 4 ink the same black pixels, while 9 adds more
    // than 200.
    EXPECT_EQ(blackPixels(b2), blackPixels(b4));
    EXPECT_GT(blackPixels(b9), blackPixels(b4) + 200);

    // "pill" draws no outline up to 0.01; a real width inks opaque black around the letters.
    RenderParams p0 = captionParams("pill"), p10 = captionParams("pill");
    p0.subStroke = 0.005;
    p10.subStroke = 10;
    // 0.005 is at or below 0.01, so not one opaque black pixel appears.
    EXPECT_EQ(blackPixels(p0), 0);
    EXPECT_GT(blackPixels(p10), 100);
}

TEST(SubtitleImages, UnknownFontFallsBackToBoldSystemFont)
{
    RenderParams params = captionParams("pill");
    params.subFont = "No Such Font Anywhere";
    const auto images = makeSubtitleImages({{0, 1, "Fallback width"}}, params, 1080, 1920, 1, 1, 0);
    const double fs = subtitleFontSize(params, 1080, 1);
    TextStyle bold;
    bold.font = systemFont(fs, FontWeight::bold);
    const TextBlock block("Fallback width", bold, 0.82 * 1920);
    // Only the bold system font gives this width, with pill padding of 0.7 font sizes on each
    // side.
    EXPECT_EQ(images[0].frame.width, static_cast<int>(2 * 0.7 * fs + std::ceil(block.size().width())));
}

TEST(SubtitleImages, LongCuesWrapAndGrowUpwards)
{
    const std::string longText(40, 'x');
    std::string words;
    for (int i = 0; i < 30; ++i) words += "subtitle ";
    const auto images =
        makeSubtitleImages({{0, 1, "short"}, {1, 2, words}}, captionParams("big"), 1080, 1920, 1, 1, 0);
    ASSERT_EQ(images.size(), 2u);
    // Thirty repeats of "subtitle " cannot fit on one line, so the frame must be at least about
    // twice the single-line height.
    EXPECT_GT(images[1].frame.height, 2 * images[0].frame.height - 1);
    // The width stays within the wrap width plus big's padding of 0.3 font sizes on each side,
    // with one pixel of slack.
    EXPECT_LE(images[1].frame.width, 0.82 * 1920 + 2 * 0.3 * subtitleFontSize(captionParams("big"), 1080, 1) + 1);
    // An equal y means the bottom stays at the lift and extra lines extend upward.
    EXPECT_DOUBLE_EQ(images[1].frame.y, images[0].frame.y) << "the bottom stays at the lift";
    EXPECT_TRUE(makeSubtitleImages({}, captionParams("big"), 1080, 1920, 1, 1, 0).empty());
}

TEST(SubtitleImages, CaptionsInEveryScriptShowGlyphs)
{
    const char* texts[] = {"这是中文字幕测试", "日本語の字幕です", "한국어 자막입니다", "हिंदी उपशीर्षक", "العربية ترجمة"};
    for (const char* text : texts) {
        const auto images = makeSubtitleImages({{0, 1, text}}, captionParams("big"), 1080, 1920, 1, 1, 0);
        ASSERT_EQ(images.size(), 1u) << text;
        const Image& image = images[0].image;
        const int yellowOrWhite = pixelsNear(image, 255, 255, 255, 30);
        // More than 1500 opaque near-white pixels per caption show that glyphs were drawn for
        // every script.
        EXPECT_GT(yellowOrWhite, 1500) << text;
    }
}

TEST(StickerImages, SizeAndPlacement)
{
    struct Case {
        double sizePct, fx, fy;
        int outW, outH;
        double width, cx, cy;
    };
    // Width is sizePct of the shorter side, held to 0.02 to 0.8 and at least 8 pixels: 0.2 × 1080
    // = 216, 0.01 becomes 21.6, and 0.95 becomes 864. On a 100-row output, 0.02 gives 2, which is
    // raised to 8. The centre is fx × width across and (1 − fy) × height up, with fx and fy held
    // to 0 to 1, so 1.2 and −1 land at (1920, 1080).
    const Case cases[] = {
        {0.2, 0.5, 0.25, 1920, 1080, 216, 960, 810},
        {0.01, 0.5, 0.5, 1920, 1080, 21.6, 960, 540},  // at least 0.02 of the shorter side
        {0.95, 0.5, 0.5, 1920, 1080, 864, 960, 540},   // at most 0.8
        {0.02, 0.5, 0.5, 200, 100, 8, 100, 50},        // never below 8 pixels
        {0.1, 1.2, -1, 1920, 1080, 108, 1920, 1080},   // centred on the right and top edges
    };
    for (const Case& c : cases) {
        OverlayLayer layer;
        layer.kind = "symbol";
        layer.content = "stop.fill";
        layer.sizePct = c.sizePct;
        layer.fx = c.fx;
        layer.fy = c.fy;
        layer.start = 3;
        layer.end = 4;
        const auto images = makeOverlayImages({layer}, c.outW, c.outH);
        ASSERT_EQ(images.size(), 1u);
        const RectF f = images[0].frame;
        EXPECT_NEAR(f.width, c.width, 1e-9);
        EXPECT_NEAR(f.height, c.width, 1e-9) << "square symbol keeps its aspect";
        EXPECT_NEAR(f.midX(), c.cx, 1e-9);
        EXPECT_NEAR(f.midY(), c.cy, 1e-9);
        EXPECT_EQ(images[0].start, 3);
        EXPECT_EQ(images[0].end, 4);
        // A sticker centred on an edge hangs half outside, and its picture is cut to the output.
        const PixelRect inside = images[0].image.extent();
        EXPECT_GE(inside.x, 0);
        EXPECT_LE(inside.maxX(), c.outW) << "cut to the output";
    }
}

TEST(StickerImages, KindsAndWhatIsLeftOut)
{
    zv::testing::TempDir dir;
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(QColor(0, 200, 0));
    const std::string png = (dir / "logo.png").string();
    ASSERT_TRUE(wide.save(QString::fromStdString(png)));

    auto layer = [](std::string kind, std::string content) {
        OverlayLayer l;
        l.kind = std::move(kind);
        l.content = std::move(content);
        l.sizePct = 0.2;
        l.fx = 0.5;
        l.fy = 0.5;
        return l;
    };
    // Of seven layers, the missing image file, the unknown symbol name and the empty text are
    // dropped, leaving four pictures in order.
    const std::vector<OverlayLayer> layers = {
        layer("image", png),                          // drawn
        layer("image", (dir / "missing.png").string()),
        layer("symbol", "star.fill"),                 // drawn
        layer("symbol", "no.such.symbol"),
        layer("text", "Hello"),                       // drawn
        layer("text", ""),
        layer("emoji", "A"),                          // drawn
    };
    const auto images = makeOverlayImages(layers, 1000, 1000);
    ASSERT_EQ(images.size(), 4u);
    // The 40 × 20 picture, drawn 0.2 × 1000 = 200 wide, keeps its 2:1 aspect, so it is 100 high.
    EXPECT_NEAR(images[0].frame.height, 100, 1e-9) << "the picture's aspect: 200 wide, 100 high";
    const auto centre = images[0].image.pixelAt(500, 500);
    EXPECT_NEAR(centre[1], 200, 3);
    EXPECT_EQ(centre[3], 255);
    // Text stickers are white with a dark outline.
    const Image& text = images[2].image;
    // After the two drops before it, index 2 is the "Hello" text sticker.
    EXPECT_GT(pixelsNear(text, 255, 255, 255, 30), 100);
    EXPECT_TRUE(makeOverlayImages({}, 1000, 1000).empty());
}

}  // namespace
}  // namespace zv
