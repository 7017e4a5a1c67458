// The compositor's fast scale-and-move resampling agrees with the imaging layer's general warp.
#include "render/card_resample.h"

#include "imaging/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace zv {
namespace {

// Smooth colours (so that both filters agree closely) with an opaque body.
Image smoothPicture(int width, int height, int x = 0, int y = 0)
{
    Image image(PixelRect{x, y, width, height});
    for (int row = 0; row < height; ++row) {
        uint8_t* p = image.buffer().row(row);
        for (int col = 0; col < width; ++col, p += 4) {
            p[0] = static_cast<uint8_t>(127 + 120 * std::sin(col * 0.11));
            p[1] = static_cast<uint8_t>(127 + 120 * std::cos(row * 0.07));
            p[2] = static_cast<uint8_t>((col + row) % 256);
            p[3] = 255;
        }
    }
    return image;
}

int largestDifference(const Image& a, const Image& b, const PixelRect& region)
{
    int worst = 0;
    for (int y = region.y; y < region.maxY(); ++y)
        for (int x = region.x; x < region.maxX(); ++x) {
            const auto p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
        }
    return worst;
}

TEST(CompositorResample, MatchesTheGeneralWarp)
{
    const Image source = smoothPicture(160, 90, 3, -2);
    const PixelRect canvas{0, 0, 400, 300};
    struct Case {
        const char* name;
        Affine transform;
        int tolerance;
    };
    const Case cases[] = {
        {"enlarge, fractional move", Affine{1.83, 0, 0, 1.83, 17.3, 41.6}, 3},
        {"slight reduction", Affine{0.71, 0, 0, 0.64, 100.5, 80.25}, 3},
        {"mirrored", Affine::mirrorX(3, 163).then(Affine{1.5, 0, 0, 1.5, 30, 20}), 3},
        {"view past the picture", Affine{2.5, 0, 0, 2.5, -120, -40}, 3},
        {"block averages", Affine{0.27, 0, 0, 0.27, 50.4, 60.7}, 8},
        {"mirrored block averages", Affine::mirrorX(3, 163).then(Affine{0.3, 0, 0, 0.3, 200, 10}), 8},
    };
    for (const Case& c : cases) {
        Image expected(canvas), actual(canvas);
        drawTransformed(expected, source, c.transform, canvas);
        ResampleRows rows;
        Image shrunk;
        drawFitted(actual, source, c.transform, canvas, rows, shrunk);
        // Compare away from the picture's outline, where the two filters may differ by a pixel.
        const RectF placed = c.transform.mapBounds(RectF{3, -2, 160, 90});
        const PixelRect inner = placed.insetBy(2, 2).enclosingPixels().intersected(canvas);
        EXPECT_LE(largestDifference(expected, actual, inner), c.tolerance) << c.name;
        // Outside the picture both leave the canvas transparent.
        const PixelRect outer = placed.insetBy(-2, -2).enclosingPixels();
        for (auto [x, y] : {std::pair{outer.x - 1, outer.y - 1}, {outer.maxX(), outer.maxY()}})
            if (x >= 0 && y >= 0 && x < canvas.width && y < canvas.height) {
                EXPECT_EQ(actual.pixelAt(x, y)[3], 0) << c.name;
            }
    }
}

TEST(CompositorResample, ReplacesOnlyTheClip)
{
    const Image source = smoothPicture(40, 30);
    Image target(PixelRect{0, 0, 100, 100});
    target.fill(Color::rgb(1, 0, 0));
    ResampleRows rows;
    ASSERT_TRUE(drawScaled(target, source, 2, 2, 10, 10, PixelRect{20, 20, 30, 30}, rows));
    EXPECT_EQ(target.pixelAt(19, 30)[0], 255);  // untouched
    EXPECT_EQ(target.pixelAt(50, 30)[0], 255);
    EXPECT_EQ(target.pixelAt(25, 25)[3], 255);  // drawn
    EXPECT_FALSE(drawScaled(target, source, 0.4, 2, 0, 0, PixelRect{0, 0, 10, 10}, rows));
}

}  // namespace
}  // namespace zv
