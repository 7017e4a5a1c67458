/*
 * Tests cropping, affine maps and drawing images through them: a crop keeps only the intersection,
 * affines compose in call order and invert, a scaled and translated picture lands where the map
 * puts it with bilinear edges, mirroring stays within the extent, strong downscaling averages, the
 * over and replace draw modes treat the area below differently, and a half-pixel move splits a
 * pixel over two.
 */
#include "image_test_util.h"
#include "imaging/generators.h"
#include "imaging/geometry.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using testing::pixelNear;

// 4 × 2 image: left half red, right half blue.
Image twoColours()
{
    // The whole 4 × 2 image starts red; the 4-byte blue pixel is then copied into columns 2 and 3
    // of each buffer row.
    Image image = constantColor(Color::rgb(1, 0, 0), {0, 0, 4, 2});
    Image blue = constantColor(Color::rgb(0, 0, 1), {2, 0, 2, 2});
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) std::memcpy(image.buffer().row(y) + 4 * x, blue.buffer().row(0), 4);
    return image;
}

TEST(Geometry, CropKeepsTheIntersectionOnly)
{
    // The crop rectangle reaches far above and below the image, so only its x range 1 to 3 narrows
    // the result.
    const Image crop = cropped(twoColours(), {1, -5, 2, 20});
    EXPECT_EQ(crop.extent(), (PixelRect{1, 0, 2, 2}));
    EXPECT_TRUE(pixelNear(crop, 1, 0, {255, 0, 0, 255}, 0));
    EXPECT_TRUE(pixelNear(crop, 2, 1, {0, 0, 255, 255}, 0));
}

TEST(Geometry, AffineComposesInOrderAndInverts)
{
    // then() applies the scaling first: (1, 1) becomes (2, 3), then the translation gives (12, 2).
    const Affine m = Affine::scaling(2, 3).then(Affine::translation(10, -1));
    EXPECT_EQ(m.map({1, 1}), QPointF(12, 2));
    const QPointF back = m.inverted().map({12, 2});
    EXPECT_NEAR(back.x(), 1, 1e-12);
    EXPECT_NEAR(back.y(), 1, 1e-12);
    // A zero scale collapses an axis, so no inverse exists.
    EXPECT_FALSE(Affine::scaling(0, 1).isInvertible());
}

TEST(Geometry, ScaleAndTranslateLandWhereTheCanvasSays)
{
    Image target(PixelRect{0, 0, 40, 20});
    // The 4 × 2 picture scaled by 4 becomes 16 × 8 at (20, 4): red over x 20 to 28, blue over x 28
    // to 36, y 4 to 12.
    drawTransformed(target, twoColours(), Affine::scaling(4, 4).then(Affine::translation(20, 4)), target.extent());
    EXPECT_TRUE(pixelNear(target, 22, 6, {255, 0, 0, 255}));   // lower-left quarter of the scaled picture
    EXPECT_TRUE(pixelNear(target, 30, 7, {0, 0, 255, 255}));   // right half
    // The outer half source pixel fades into the transparent surroundings (bilinear edge).
    EXPECT_TRUE(pixelNear(target, 35, 7, {0, 0, 159, 159}, 4));
    EXPECT_TRUE(pixelNear(target, 10, 6, {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(target, 22, 14, {0, 0, 0, 0}));      // above its top (y 4 + 8 = 12)
}

TEST(Geometry, MirrorSwapsLeftAndRightWithinTheExtent)
{
    // mirrorX(0, 4) reflects across the span x 0 to 4, so the picture swaps halves without moving.
    const Image mirrored = transformed(twoColours(), Affine::mirrorX(0, 4));
    EXPECT_EQ(mirrored.extent(), (PixelRect{0, 0, 4, 2}));
    EXPECT_TRUE(pixelNear(mirrored, 0, 0, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(mirrored, 3, 1, {255, 0, 0, 255}));
}

TEST(Geometry, StrongDownscaleAveragesInsteadOfSkippingPixels)
{
    // One-pixel stripes of white and black: sampling every fourth pixel would give pure white or black.
    Image stripes(PixelRect{0, 0, 64, 64});
    // Even columns are opaque white and odd columns stay fully transparent.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; x += 2) std::memset(stripes.buffer().row(y) + 4 * x, 255, 4);
    // 64 × 64 scaled by 0.25 gives 16 × 16; each output pixel averages two white and two clear
    // columns, so half-grey at half alpha, 128.
    const Image small = transformed(stripes, Affine::scaling(0.25, 0.25));
    EXPECT_EQ(small.extent(), (PixelRect{0, 0, 16, 16}));
    EXPECT_TRUE(pixelNear(small, 8, 8, {128, 128, 128, 128}, 6));
}

TEST(Geometry, ReplaceClearsTheClipAndOverKeepsWhatIsBelow)
{
    Image target = constantColor(Color::rgb(0, 1, 0), {0, 0, 20, 20});
    const Image dot = constantColor(Color::rgb(1, 0, 0, 0.5), {0, 0, 2, 2});
    // In over mode the premultiplied half-alpha red (128, 0, 0, 128) is laid over opaque green,
    // leaving half the green: (128, 127, 0, 255).
    drawTransformed(target, dot, Affine::translation(5, 5), {0, 0, 20, 20}, DrawMode::over);
    EXPECT_TRUE(pixelNear(target, 5, 5, {128, 127, 0, 255}));
    EXPECT_TRUE(pixelNear(target, 15, 15, {0, 255, 0, 255}));

    // Replace clears everything in the 10 × 10 clip and writes the picture there unmixed, so the
    // pixel keeps the dot's own half alpha.
    drawTransformed(target, dot, Affine::translation(5, 5), {0, 0, 10, 10}, DrawMode::replace);
    EXPECT_TRUE(pixelNear(target, 5, 5, {128, 0, 0, 128}));
    EXPECT_TRUE(pixelNear(target, 8, 8, {0, 0, 0, 0})) << "inside the clip, beyond the picture";
    EXPECT_TRUE(pixelNear(target, 15, 15, {0, 255, 0, 255})) << "outside the clip";
}

TEST(Geometry, HalfPixelOffsetSpreadsAcrossTwoPixels)
{
    const Image dot = constantColor(Color::white(), {0, 0, 1, 1});
    // A 2.5 shift puts the pixel across x 2.5 to 3.5, so pixels 2 and 3 each get half of it and
    // the extent widens to two pixels.
    const Image moved = transformed(dot, Affine::translation(2.5, 0));
    EXPECT_EQ(moved.extent(), (PixelRect{2, 0, 2, 1}));
    EXPECT_TRUE(pixelNear(moved, 2, 0, {128, 128, 128, 128}, 3));
    EXPECT_TRUE(pixelNear(moved, 3, 0, {128, 128, 128, 128}, 3));
}

}  // namespace
}  // namespace zv
