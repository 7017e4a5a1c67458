/*
 * Tests the shape and gradient generators: rounded rectangles clipped to a given extent with
 * partly covered arc pixels, linear gradients mixed in linear light and held at their end colours
 * beyond their two points, a smoothed linear gradient, and radial gradients made as a new image or
 * drawn into an existing one. Canvas coordinates have a bottom-left origin, so y 20 is the bottom
 * edge of the first rectangle.
 */
#include "image_test_util.h"
#include "imaging/generators.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using testing::pixelNear;

TEST(Generators, RoundedRectangleIsTransparentOutsideTheCornerAndOpaqueInside)
{
    // The 100 × 60 rectangle lies wholly inside the 200 × 200 clip, so the result's extent is the
    // rectangle itself rather than the clip.
    const Image r = roundedRectangle({10, 20, 100, 60}, 20, Color::white(), {0, 0, 200, 200});
    EXPECT_EQ(r.extent(), (PixelRect{10, 20, 100, 60}));
    EXPECT_TRUE(pixelNear(r, 10, 20, {0, 0, 0, 0}));            // bottom-left corner pixel
    EXPECT_TRUE(pixelNear(r, 109, 79, {0, 0, 0, 0}));           // top-right corner pixel
    EXPECT_TRUE(pixelNear(r, 12, 22, {0, 0, 0, 0}));            // still outside the arc
    EXPECT_TRUE(pixelNear(r, 60, 50, {255, 255, 255, 255}, 0)); // centre
    EXPECT_TRUE(pixelNear(r, 10, 50, {255, 255, 255, 255}, 0)); // straight edge
    EXPECT_TRUE(pixelNear(r, 25, 25, {255, 255, 255, 255}, 0)); // inside the arc
    // The arc crosses this pixel: partly covered.
    const int a = r.pixelAt(15, 26)[3];  // centre 19.8 from the arc's centre
    // Bounds strict enough to rule out both an all-or-nothing edge and a fully covered pixel.
    EXPECT_GT(a, 20);
    EXPECT_LT(a, 235);
}

TEST(Generators, RoundedRectangleEdgesAtHalfPixelsAreHalfCoveredAndClipped)
{
    // The rectangle spans x 0.5 to 9.5 but the clip stops at x 5, so the extent is the clip.
    // Colours are premultiplied: 0.5 alpha red gives 128 inside, and the half-covered first column
    // gives 0.5 × 0.5 × 255 ≈ 64.
    const Image r = roundedRectangle({0.5, 0, 9, 4}, 0, Color::rgb(1, 0, 0, 0.5), {0, 0, 5, 4});
    EXPECT_EQ(r.extent(), (PixelRect{0, 0, 5, 4}));
    EXPECT_TRUE(pixelNear(r, 0, 1, {64, 0, 0, 64}));
    EXPECT_TRUE(pixelNear(r, 3, 1, {128, 0, 0, 128}));
    // A zero-width rectangle gives a null image rather than an empty transparent one.
    EXPECT_TRUE(roundedRectangle({0, 0, 0, 5}, 1, Color::white(), {0, 0, 9, 9}).isNull());
}

TEST(Generators, LinearGradientRunsBetweenItsPointsInLinearLight)
{
    // White sits at y 100 and black at y 0, so the gradient brightens upwards.
    const Image g = linearGradient({0, 100}, Color::white(), {0, 0}, Color::black(), {0, 0, 4, 100});
    EXPECT_TRUE(pixelNear(g, 1, 99, {253, 253, 253, 255}, 3));
    // Mixed in linear light: 0.5 % of white is sRGB 15, and half way is sRGB 188 rather than 128.
    EXPECT_TRUE(pixelNear(g, 1, 0, {15, 15, 15, 255}, 3));
    EXPECT_TRUE(pixelNear(g, 1, 50, {188, 188, 188, 255}, 3));
    // Past either point the gradient holds the colour of that end: white above y 60, black below y
    // 40.
    const Image beyond = linearGradient({0, 60}, Color::white(), {0, 40}, Color::black(), {0, 0, 2, 100});
    EXPECT_TRUE(pixelNear(beyond, 0, 90, {255, 255, 255, 255}, 0));
    EXPECT_TRUE(pixelNear(beyond, 0, 10, {0, 0, 0, 255}, 0));
}

TEST(Generators, SmoothLinearGradientFlattensNearTheEnds)
{
    const Image linear = linearGradient({0, 0}, Color::black(), {100, 0}, Color::white(), {0, 0, 100, 1});
    const Image smooth = smoothLinearGradient({0, 0}, Color::black(), {100, 0}, Color::white(), {0, 0, 100, 1});
    // Near the black end the smoothed curve is darker than the straight one, near the white end
    // brighter, and the two agree at the midpoint.
    EXPECT_LT(smooth.pixelAt(10, 0)[0], linear.pixelAt(10, 0)[0]);
    EXPECT_GT(smooth.pixelAt(90, 0)[0], linear.pixelAt(90, 0)[0]);
    EXPECT_NEAR(smooth.pixelAt(50, 0)[0], linear.pixelAt(50, 0)[0], 3);
}

TEST(Generators, RadialGradientHoldsTheInnerColourThenFades)
{
    const Color c0 = Color::white(0.5), c1 = Color::white(0);
    // Colour c0 is held out to radius 10, then fades to c1 at radius 20; beyond 20 nothing
    // remains.
    const Image g = radialGradient({50, 50}, 10, c0, 20, c1, {0, 0, 100, 100});
    EXPECT_TRUE(pixelNear(g, 50, 50, {128, 128, 128, 128}));
    EXPECT_TRUE(pixelNear(g, 58, 50, {128, 128, 128, 128}));
    EXPECT_TRUE(pixelNear(g, 65, 50, {57, 57, 57, 57}, 3));  // 15.5 from the centre: alpha 0.5 × 0.45
    EXPECT_TRUE(pixelNear(g, 75, 50, {0, 0, 0, 0}));

    Image target = constantColor(Color::black(), {0, 0, 100, 100});
    // Drawing composites over the black target only inside the 20 × 20 clip. Half-alpha white over
    // opaque black gives 128 with alpha 255 at the centre, while x 70 lies outside the clip and
    // stays black.
    drawRadialGradient(target, {50, 50}, 10, c0, 20, c1, {40, 40, 20, 20});
    EXPECT_TRUE(pixelNear(target, 50, 50, {128, 128, 128, 255}));
    EXPECT_TRUE(pixelNear(target, 70, 50, {0, 0, 0, 255}));
}

}  // namespace
}  // namespace zv
