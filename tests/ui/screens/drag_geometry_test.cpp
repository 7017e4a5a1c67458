// The canvas boxes and drag maths as plain functions of the fitted rectangle.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/screens/drag_geometry.h"

namespace zv {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(CameraBoxSize, ShapesTable)
{
    struct Case {
        const char* shape;
        double w, h;
    };
    const double b = 0.3 * 225;  // camSizePct 0.3 on a 400 x 225 rectangle
    for (const Case& c : {Case{"vertical", 54, 84.375}, Case{"horizontal", 101.25, 60.75}, Case{"square", b, b},
                          Case{"oval", b, b}}) {
        const QSizeF size = cameraBoxSize(c.shape, b);
        EXPECT_DOUBLE_EQ(size.width(), c.w) << c.shape;
        EXPECT_DOUBLE_EQ(size.height(), c.h) << c.shape;
    }
    RenderParams p;
    p.camShape = "vertical";
    p.camSizePct = 0.3;
    const auto g = cameraBox(QRectF(10, 20, 400, 225), p);
    EXPECT_DOUBLE_EQ(g.box.width(), 54);
    EXPECT_DOUBLE_EQ(g.box.height(), 84.375);
}

TEST(CameraBox, RoundOnlyForASquareCircle)
{
    RenderParams p;
    p.camShape = "square";
    p.camCircle = true;
    EXPECT_DOUBLE_EQ(cameraCornerRadius(p, {60, 60}), 30);
    p.camCircle = false;
    EXPECT_DOUBLE_EQ(cameraCornerRadius(p, {60, 60}), 10);
    p.camShape = "horizontal";
    p.camCircle = true;
    EXPECT_DOUBLE_EQ(cameraCornerRadius(p, {90, 54}), 10);
}

TEST(ScreenBox, SizePaddingAndFreeSpaceTable)
{
    const QRectF fitted(0, 0, 400, 225);
    struct Case {
        const char* what;
        double size;
        std::string bg;
        double padding;
        QRectF box;
    };
    // A 16:9 recording fills 400 x 225 exactly; padding 0.1 of 225 = 22.5 on each side.
    const Case cases[] = {
        {"0.1 draws as 0.2", 0.1, "none", 0.1, QRectF(160, 90, 80, 45)},
        {"1.4 draws as 1", 1.4, "none", 0.1, QRectF(0, 0, 400, 225)},
        {"no background, no padding", 0.5, "none", 0.2, QRectF(100, 56.25, 200, 112.5)},
        {"padding with a background", 1.0, "gradient", 0.1, QRectF(40, 22.5, 320, 180)},
        {"not a number as 1", nan, "none", 0, QRectF(0, 0, 400, 225)},
    };
    for (const Case& c : cases) {
        RenderParams p;
        p.scrSizePct = c.size;
        p.bgMode = c.bg;
        p.paddingPct = c.padding;
        p.scrFX = 0.5;
        p.scrFY = 0.5;
        const auto g = screenBox(fitted, p, 1920, 1080);
        ASSERT_TRUE(g) << c.what;
        EXPECT_NEAR(g->box.x(), c.box.x(), 1e-9) << c.what;
        EXPECT_NEAR(g->box.y(), c.box.y(), 1e-9) << c.what;
        EXPECT_NEAR(g->box.width(), c.box.width(), 1e-9) << c.what;
        EXPECT_NEAR(g->box.height(), c.box.height(), 1e-9) << c.what;
    }
    // Padding larger than half the rectangle (negative room): an empty card at the start of
    // the free space, the fraction ignored, and a drag still ends within 0…1.
    RenderParams p;
    p.bgMode = "solid";
    p.paddingPct = 0.6;
    p.scrFY = 1;
    const auto g = screenBox(fitted, p, 1920, 1080);
    ASSERT_TRUE(g);
    EXPECT_LT(g->ah, 0);
    EXPECT_GE(g->box.width(), 0);
    EXPECT_GE(g->box.height(), 0);
    EXPECT_DOUBLE_EQ(g->box.y(), 0.6 * 225);
    const QPointF f = screenDragFractions({0.5, 0.5}, {300, -300}, g->aw, g->box.width(), g->box.height(), g->ah);
    EXPECT_EQ(f, QPointF(1, 0));
    // No usable recording size: no box, never a division by zero.
    EXPECT_FALSE(screenBox(fitted, RenderParams{}, 1920, 0));
    EXPECT_FALSE(screenBox(fitted, RenderParams{}, nan, 1080));
}

TEST(DragMaths, ClampsTable)
{
    const QRectF fitted(20, 10, 400, 225);
    // Screen: relative to the start, pinned at the edges.
    EXPECT_EQ(screenDragFractions({0.5, 0.5}, {1000, 1000}, 400, 200, 100, 225), QPointF(1, 1));
    EXPECT_EQ(screenDragFractions({0.5, 0.5}, {-1000, -1000}, 400, 200, 100, 225), QPointF(0, 0));
    EXPECT_EQ(screenDragFractions({0.5, 0.5}, {20, 0}, 400, 200, 100, 225), QPointF(0.6, 0.5));
    EXPECT_EQ(screenDragFractions({0.5, 0.5}, {nan, 0}, 400, 200, 100, 225), QPointF(0, 0.5));
    // Camera: its centre under the pointer.
    RenderParams p;
    p.camShape = "square";
    p.camSizePct = 0.2;
    p.camMargin = 0;
    const auto g = cameraBox(fitted, p);  // 45 x 45, free 355 x 180
    EXPECT_EQ(cameraDragFractions({20 + 22.5, 10 + 22.5}, fitted, g), QPointF(0, 0));
    EXPECT_EQ(cameraDragFractions({20 + 22.5 + 177.5, 10 + 22.5 + 180}, fitted, g), QPointF(0.5, 1));
    EXPECT_EQ(cameraDragFractions({-500, 5000}, fitted, g), QPointF(0, 1));
    // Subtitle: up raises the line, 0…0.4.
    EXPECT_DOUBLE_EQ(subtitleDragValue(0.05, -22.5, 225), 0.15);
    EXPECT_DOUBLE_EQ(subtitleDragValue(0.05, -1000, 225), 0.4);
    EXPECT_DOUBLE_EQ(subtitleDragValue(0.05, 1000, 225), 0);
    EXPECT_DOUBLE_EQ(subtitleDragValue(0.05, 10, 0), 0);  // a zero-height rectangle
    EXPECT_DOUBLE_EQ(subtitleDragValue(nan, 10, 225), 0);
    // Sticker: fractions of the rectangle; under 1 pt the raw offset, still within 0…1.
    EXPECT_EQ(stickerDragFractions({220, 10 + 56.25}, fitted), QPointF(0.5, 0.25));
    EXPECT_EQ(stickerDragFractions({-5, 900}, fitted), QPointF(0, 1));
    EXPECT_NEAR(stickerDragFractions({20.3, 10.7}, QRectF(20, 10, 0.5, 0.5)).x(), 0.3, 1e-9);
}

TEST(SubtitleAndStickerBoxes, Placement)
{
    const QRectF fitted(0, 0, 400, 200);
    const QRectF line = subtitleBox(fitted, 0.1);
    EXPECT_DOUBLE_EQ(line.height(), 18);  // 0.07 x 200 = 14 is below the 18 minimum
    EXPECT_DOUBLE_EQ(line.width(), 240);
    EXPECT_DOUBLE_EQ(line.bottom(), 180);
    OverlayLayer layer;
    layer.fx = 0.25;
    layer.fy = 0.5;
    layer.sizePct = 0.01;
    const QRectF box = stickerBox(fitted, layer);
    EXPECT_DOUBLE_EQ(box.width(), 14);
    EXPECT_EQ(box.center(), QPointF(100, 100));
}

}  // namespace
}  // namespace zv
