#include "image_test_util.h"
#include "imaging/filters.h"
#include "imaging/compositing.h"
#include "imaging/generators.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace zv {
namespace {

using testing::pixelNear;

long alphaSum(const Image& image)
{
    long sum = 0;
    const PixelRect e = image.extent();
    for (int y = e.y; y < e.maxY(); ++y)
        for (int x = e.x; x < e.maxX(); ++x) sum += image.pixelAt(x, y)[3];
    return sum;
}

TEST(Filters, GaussianBlurSpreadsAndKeepsTheTotal)
{
    for (double radius : {1.5, 6.0, 24.0}) {  // the three ways the blur is computed
        const Image square = constantColor(Color::white(), {100, 100, 20, 20});
        const Image blurred = gaussianBlur(square, radius);
        const int pad = static_cast<int>(std::ceil(3 * radius));
        EXPECT_EQ(blurred.extent(), (PixelRect{100 - pad, 100 - pad, 20 + 2 * pad, 20 + 2 * pad})) << radius;
        EXPECT_NEAR(double(alphaSum(blurred)), double(alphaSum(square)), 0.03 * alphaSum(square)) << radius;
        // Light reaches outside the square; the edge is partly covered; symmetric left and right.
        EXPECT_GT(blurred.pixelAt(98, 110)[3], 10) << radius;
        EXPECT_GT(blurred.pixelAt(100, 110)[3], 15) << radius;
        EXPECT_LT(blurred.pixelAt(100, 110)[3], 210) << radius;
        EXPECT_NEAR(blurred.pixelAt(95, 110)[3], blurred.pixelAt(124, 110)[3], 4) << radius;
    }
    EXPECT_TRUE(pixelNear(gaussianBlur(constantColor(Color::white(), {0, 0, 3, 3}), 0), 1, 1, {255, 255, 255, 255}, 0));
}

// The clipped blur against a full-size OpenCV Gaussian of the padded shape: a soft shadow of a
// rounded card, cut by a region that reaches beyond the blurred area on two sides.
TEST(Filters, ClippedGaussianBlurMatchesTheFullSizeBlur)
{
    const Image card = roundedRectangle({150, 120, 500, 280}, 12, Color::black(0.4), {150, 120, 500, 280});
    const PixelRect clip{-40, 60, 600, 480};
    for (double radius : {46.0, 24.0, 5.0}) {
        const int pad = static_cast<int>(std::ceil(3 * radius));
        const PixelRect whole{150 - pad, 120 - pad, 500 + 2 * pad, 280 + 2 * pad};
        Image exact(whole);
        cv::Mat m = exact.mat();
        m.setTo(cv::Scalar::all(0));
        card.mat().copyTo(m(cv::Rect(pad, pad, 500, 280)));
        cv::GaussianBlur(m, m, cv::Size(0, 0), radius, radius, cv::BORDER_CONSTANT);

        const Image full = gaussianBlur(card, radius);
        const Image clipped = gaussianBlur(card, radius, clip);
        ASSERT_EQ(clipped.extent(), whole.intersected(clip)) << radius;
        // Within a couple of levels of the full-size result, which itself approximates the true
        // Gaussian to a few levels.
        int fromFull = 0, fromExact = 0;
        const PixelRect e = clipped.extent();
        for (int y = e.y; y < e.maxY(); ++y)
            for (int x = e.x; x < e.maxX(); ++x)
                for (int c = 0; c < 4; ++c) {
                    const int got = clipped.pixelAt(x, y)[c];
                    fromFull = std::max(fromFull, std::abs(got - int(full.pixelAt(x, y)[c])));
                    fromExact = std::max(fromExact, std::abs(got - int(exact.pixelAt(x, y)[c])));
                }
        EXPECT_LE(fromFull, 2) << radius;
        EXPECT_LE(fromExact, 6) << radius;
        EXPECT_GT(clipped.pixelAt(400, 118)[3], 20) << radius;  // shadow just below the card's edge
    }
    EXPECT_TRUE(gaussianBlur(Image(), 46, clip).isNull());
}

TEST(Filters, MorphologyGradientOfAFilledShapeIsItsOutline)
{
    const Image disc = roundedRectangle({20, 20, 40, 40}, 20, Color::white(), {0, 0, 80, 80});
    const Image ring = morphologyGradient(disc, 3);
    EXPECT_TRUE(pixelNear(ring, 40, 40, {0, 0, 0, 0}));            // inside
    EXPECT_EQ(ring.pixelAt(20, 40)[3], 255);                        // on the edge
    EXPECT_GE(ring.pixelAt(17, 40)[3], 240);                        // grown outwards by the radius
    EXPECT_TRUE(pixelNear(ring, 10, 40, {0, 0, 0, 0}));            // far outside
}

TEST(Filters, ColourEffects)
{
    Image half = constantColor(Color::rgb(1, 0.5, 0), {0, 0, 2, 2});
    multiplyAlpha(half, 0.5);
    EXPECT_TRUE(pixelNear(half, 0, 0, {128, 64, 0, 128}));

    Image colour = constantColor(Color::rgb(1, 0, 0), {0, 0, 2, 2});
    mono(colour);
    EXPECT_TRUE(pixelNear(colour, 1, 1, {54, 54, 54, 255}));

    Image frame = constantColor(Color::white(), {0, 0, 200, 100});
    vignette(frame, 1.4, 60, frame.extent());
    EXPECT_TRUE(pixelNear(frame, 100, 50, {255, 255, 255, 255}, 0)) << "the centre stays";
    EXPECT_LT(frame.pixelAt(0, 0)[0], 40) << "corners darken";
    EXPECT_EQ(frame.pixelAt(0, 0)[3], 255) << "alpha stays";
}

TEST(Filters, BloomBrightensAroundBrightAreas)
{
    Image frame = constantColor(Color::rgb(0.2, 0.2, 0.2), {0, 0, 100, 100});
    Image spot = constantColor(Color::white(), {40, 40, 20, 20});
    sourceOver(frame, spot);
    const int before = frame.pixelAt(65, 50)[0];
    Image scratch;
    bloom(frame, 0.7, 12, scratch);
    EXPECT_GT(frame.pixelAt(65, 50)[0], before + 20);
    EXPECT_EQ(frame.pixelAt(50, 50)[0], 255);
    EXPECT_EQ(frame.pixelAt(5, 5)[3], 255);
    EXPECT_GE(frame.pixelAt(5, 5)[0], 51);
}

}  // namespace
}  // namespace zv
