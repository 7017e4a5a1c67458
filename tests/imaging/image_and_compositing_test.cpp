/*
 * Tests the Image type's coordinate and buffer conventions and the compositing operations built on
 * it. An Image places its buffer at an extent on a canvas with a bottom-left origin while buffer
 * rows run top down, and its QImage and cv::Mat views share one set of bytes. prepare reuses a
 * buffer only when no other Image holds it. The compositing tests cover source-over, source-out,
 * multiply, mask blending and dissolve on premultiplied colours, including writing into one of the
 * inputs.
 */
#include "image_test_util.h"
#include "imaging/compositing.h"
#include "imaging/generators.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using testing::pixelNear;

TEST(Image, CanvasOriginIsBottomLeftAndBufferRowsRunTopDown)
{
    Image image(PixelRect{10, 20, 4, 3});
    // With a height of 3, buffer row 2 is the canvas row y 20, the bottom of the extent.
    uint8_t* lastRow = image.buffer().row(2);  // bottom row of the buffer
    lastRow[0] = lastRow[1] = lastRow[2] = lastRow[3] = 255;
    EXPECT_TRUE(pixelNear(image, 10, 20, {255, 255, 255, 255}, 0));
    EXPECT_TRUE(pixelNear(image, 10, 22, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(image, 9, 20, {0, 0, 0, 0}, 0)) << "outside the extent is transparent";
    // The canvas top edge is y 20 + 3 = 23, which maps to buffer origin (0, 0) at the top-left.
    EXPECT_EQ(image.toBuffer(QPointF(10, 23)), QPointF(0, 0));
}

TEST(Image, WrapsQImageAndMatOverTheSamePixels)
{
    Image image(PixelRect{0, 0, 5, 5});
    // QImage row 0 is the top buffer row, canvas y 4, so the same pixel is visible through the Mat
    // and through pixelAt.
    image.qimage().setPixel(1, 0, qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.mat().at<cv::Vec4b>(0, 1), cv::Vec4b(255, 0, 0, 255));
    EXPECT_TRUE(pixelNear(image, 1, 4, {255, 0, 0, 255}, 0));
    EXPECT_EQ(image.qimage().constBits(), image.buffer().data());
}

TEST(Image, PrepareReusesAnUnsharedBufferOfTheSameSize)
{
    Image image(PixelRect{0, 0, 64, 32});
    const uint8_t* before = image.buffer().data();
    image.fill(Color::white());
    // Same size at a new origin: the buffer is kept, the extent moves and the old white is
    // cleared.
    image.prepare(PixelRect{5, 5, 64, 32});
    EXPECT_EQ(image.buffer().data(), before);
    EXPECT_EQ(image.extent(), (PixelRect{5, 5, 64, 32}));
    EXPECT_TRUE(pixelNear(image, 6, 6, {0, 0, 0, 0}, 0)) << "cleared";

    // The copy shares the buffer, so prepare must allocate a new one rather than clear pixels the
    // copy still shows.
    Image sharer = image;  // a frame still held elsewhere must not be overwritten
    image.prepare(PixelRect{0, 0, 64, 32});
    EXPECT_NE(image.buffer().data(), sharer.buffer().data());
}

TEST(Compositing, SourceOverMixesByTheTopAlpha)
{
    Image base = constantColor(Color::rgb(0, 0, 1), {0, 0, 4, 4});
    // The red layer covers x 2 to 6 but only its overlap with the base is drawn; half-alpha red
    // over blue leaves (128, 0, 127).
    sourceOver(base, constantColor(Color::rgb(1, 0, 0, 0.5), {2, 0, 4, 4}));
    EXPECT_TRUE(pixelNear(base, 0, 0, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(base, 3, 3, {128, 0, 127, 255}));
    EXPECT_EQ(base.extent(), (PixelRect{0, 0, 4, 4})) << "the target keeps its extent";
}

TEST(Compositing, SourceOutCutsTheBackgroundShapeOut)
{
    const Image outer = constantColor(Color::white(), {0, 0, 10, 10});
    const Image inner = constantColor(Color::white(), {3, 3, 4, 4});
    // The result keeps the outer square's pixels only where the inner square is absent, leaving a
    // hollow ring.
    const Image ring = sourceOut(outer, inner);
    EXPECT_TRUE(pixelNear(ring, 1, 1, {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(ring, 5, 5, {0, 0, 0, 0}));
}

TEST(Compositing, MultiplyOfTwoMasksIsTheirIntersection)
{
    const Image a = constantColor(Color::white(), {0, 0, 10, 10});
    // The result's extent is the overlap x 5 to 10; white times grey is grey, and outside the
    // overlap nothing is left.
    const Image b = constantColor(Color::rgb(0.5, 0.5, 0.5), {5, 0, 10, 10});
    const Image m = multiplyCompositing(a, b);
    EXPECT_EQ(m.extent(), (PixelRect{5, 0, 5, 10}));
    EXPECT_TRUE(pixelNear(m, 6, 6, {128, 128, 128, 255}));
    EXPECT_TRUE(pixelNear(m, 2, 2, {0, 0, 0, 0}));
}

TEST(Compositing, BlendWithMaskTakesInputWhereWhiteAndBackgroundElsewhere)
{
    const Image input = constantColor(Color::rgb(1, 0, 0), {0, 0, 8, 8});
    const Image background = constantColor(Color::rgb(0, 0, 1), {0, 0, 12, 8});
    Image fullMask(PixelRect{0, 0, 12, 8});
    sourceOver(fullMask, constantColor(Color::white(), {0, 0, 4, 8}));
    sourceOver(fullMask, constantColor(Color::rgb(0.5, 0.5, 0.5), {4, 0, 2, 8}));
    sourceOver(fullMask, constantColor(Color::white(), {10, 0, 2, 8}));  // beyond the input's extent

    // The mask picks the input where white, background where clear, and mixes them at grey 0.5.
    // Over x 10 to 12 the mask is white but the input has no pixels, so the output there is
    // transparent.
    const Image out = blendWithMask(input, background, fullMask);
    EXPECT_TRUE(pixelNear(out, 1, 1, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(out, 5, 1, {128, 0, 127, 255}));
    EXPECT_TRUE(pixelNear(out, 7, 1, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(out, 11, 1, {0, 0, 0, 0})) << "masked area outside the input is transparent input";

    Image inPlace = background.clone();
    // The four-argument form writes into a given target, here the same image passed as the
    // background, so a separate clone keeps the original unchanged.
    blendWithMask(inPlace, input, inPlace, fullMask);
    EXPECT_TRUE(pixelNear(inPlace, 1, 1, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(inPlace, 7, 1, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(background, 1, 1, {0, 0, 255, 255})) << "the clone was changed, not the original";
}

TEST(Compositing, DissolveRunsFromTheFirstImageToTheSecond)
{
    const Image black = constantColor(Color::black(), {0, 0, 4, 4});
    const Image white = constantColor(Color::white(), {0, 0, 4, 4});
    struct Case {
        double t;
        int value;
    };
    // Any t past 1 gives the same result as 1: all white.
    for (const Case c : {Case{0, 0}, Case{0.5, 128}, Case{1, 255}, Case{2, 255}}) {
        Image out;
        dissolve(out, black, white, c.t, {0, 0, 4, 4});
        EXPECT_TRUE(pixelNear(out, 2, 2, {c.value, c.value, c.value, 255})) << "t = " << c.t;
    }
    Image inPlace = white.clone();
    // The target is also the second image; at t 0.25 the result lies a quarter of the way from
    // black to white, 64.
    dissolve(inPlace, black, inPlace, 0.25, {0, 0, 4, 4});
    EXPECT_TRUE(pixelNear(inPlace, 0, 0, {64, 64, 64, 255}));
}

}  // namespace
}  // namespace zv
