/*
 * Checks how planCapture turns the monitors and windows in a ShareableContent, plus an optional
 * preferred display ID or picked filter, into a capture region, scale, indicator style and pixel
 * size. It also checks that display IDs derived from names are stable. Every test builds its
 * content from twoMonitors or an empty ShareableContent and inspects only the returned plan.
 */
#include <gtest/gtest.h>

#include "capture/capture_region.h"

namespace zv {
namespace {

// Two monitors side by side on a 3200×1080 root: the primary 1920×1080 at (0, 0), a second
// 1280×720 at (1920, 0).
ShareableContent twoMonitors()
{
    // rootWidth spans both monitors side by side (1920 + 1280). rootHeight is the taller monitor's
    // 1080, which every plan in the table below reports as primaryPointHeight.
    ShareableContent c;
    c.rootWidth = 3200;
    c.rootHeight = 1080;
    c.displays.push_back(CaptureDisplay{11, "HDMI-1", 1920, 1080, {0, 0, 1920, 1080}, 1.0});
    c.displays.push_back(CaptureDisplay{22, "DP-1", 1280, 720, {1920, 0, 1280, 720}, 1.0});
    return c;
}

TEST(CaptureRegion, RegionScaleStyleAndFlipHeightByChoice)
{
    using Style = CaptureIndicatorStyle;
    // One row per choice: what is passed in, then the expected region, scale, indicator style and
    // the plan's display ID.
    struct Case {
        const char* name;
        std::optional<uint32_t> preferred;
        std::optional<ContentFilter> filter;
        CaptureRect region;
        double scale;
        Style style;
        uint32_t chosenDisplay;
    };
    // The picker's scale of 1.5 differs from the monitor's backing scale of 1, so the rows show
    // which one the plan takes: a matched display gives 1, while an unmatched rectangle keeps 1.5.
    const ContentFilter pickSecond = pickedContent(ContentStyle::display, {1920, 0, 1280, 720}, 1.5);
    // A picked display still matches when its origin is off by less than 1 point or its size by
    // less than 2. Outside that, the picked rectangle is used as it is, with the picker's scale
    // and no indicator. In every filter row the plan's display stays 11, even when the region is
    // the second monitor's.
    const Case cases[] = {
        {"no choice: the primary", std::nullopt, std::nullopt, {0, 0, 1920, 1080}, 1, Style::borderAndPill, 11},
        {"second monitor at its own origin", 22u, std::nullopt, {1920, 0, 1280, 720}, 1, Style::borderAndPill, 22},
        {"unknown display id: the first", 99u, std::nullopt, {0, 0, 1920, 1080}, 1, Style::borderAndPill, 11},
        {"picked display, exact", std::nullopt, pickSecond, {1920, 0, 1280, 720}, 1, Style::borderAndPill, 11},
        {"picked display, x off by 0.99", std::nullopt,
         pickedContent(ContentStyle::display, {1920.99, 0, 1280, 720}, 1.5), {1920, 0, 1280, 720}, 1, Style::borderAndPill, 11},
        {"picked display, x off by 1.0: no match", std::nullopt,
         pickedContent(ContentStyle::display, {1921, 0, 1280, 720}, 1.5), {1921, 0, 1280, 720}, 1.5, Style::none, 11},
        {"picked display, width off by 1.99", std::nullopt,
         pickedContent(ContentStyle::display, {1920, 0, 1281.99, 720}, 1.5), {1920, 0, 1280, 720}, 1, Style::borderAndPill, 11},
        {"picked display, height off by 2.0: no match", std::nullopt,
         pickedContent(ContentStyle::display, {1920, 0, 1280, 722}, 1.5), {1920, 0, 1280, 722}, 1.5, Style::none, 11},
        {"window, even one covering a display", std::nullopt,
         pickedContent(ContentStyle::window, {0, 0, 1920, 1080}, 1), {0, 0, 1920, 1080}, 1, Style::borderAndPill, 11},
        {"application", std::nullopt,
         pickedContent(ContentStyle::application, {100, 50, 640, 480}, 1), {100, 50, 640, 480}, 1, Style::borderAndPill, 11},
    };
    for (const Case& c : cases) {
        const auto plan = planCapture(twoMonitors(), c.preferred, c.filter);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->region, c.region) << c.name;
        EXPECT_DOUBLE_EQ(plan->scale, c.scale) << c.name;
        EXPECT_EQ(plan->indicatorStyle, c.style) << c.name;
        EXPECT_EQ(plan->display.displayID, c.chosenDisplay) << c.name;
        EXPECT_DOUBLE_EQ(plan->primaryPointHeight, 1080) << c.name << ": always the root's height";
    }
}

TEST(CaptureRegion, PickedWindowsAndApplicationsAreMeasuredAtTheStart)
{
    ShareableContent c = twoMonitors();
    // Windows 501 and 503 belong to process 77, and 504 has no process ID.
    c.windows = {CaptureWindow{501, 77, {10, 20, 300, 200}}, CaptureWindow{502, 88, {400, 300, 100, 100}},
                 CaptureWindow{503, 77, {2000, 100, 200, 50}}, CaptureWindow{504, std::nullopt, {0, 0, 5, 5}}};
    ContentFilter window{ContentStyle::window, {0, 0, 640, 480}, 1, 502u, std::nullopt};
    EXPECT_EQ(planCapture(c, std::nullopt, window)->region, (CaptureRect{400, 300, 100, 100})) << "moved since the pick";
    ContentFilter app{ContentStyle::application, {0, 0, 640, 480}, 1, std::nullopt, 77};
    // The application's region is the bounding box of windows 501 and 503: x runs from 10 to 2200
    // and y from 20 to 220, giving 2190 by 200.
    EXPECT_EQ(planCapture(c, std::nullopt, app)->region, (CaptureRect{10, 20, 2190, 200})) << "around both windows";
    window.windowID = 999u;
    // When the picked window or process is no longer listed, the plan falls back to the filter's
    // contentRect.
    EXPECT_EQ(planCapture(c, std::nullopt, window)->region, window.contentRect) << "gone: the picked rectangle";
    app.processID = 5;
    EXPECT_EQ(planCapture(c, std::nullopt, app)->region, app.contentRect);
}

TEST(CaptureRegion, ScaleOfADisplayWithoutScreen)
{
    ShareableContent c = twoMonitors();
    // Without a backing scale, the whole-screen plan uses kUnknownScreenScale and 1920 points
    // become 3840 pixels. A picked display instead takes the picker's 1.5, so its 1280 points
    // become 1920.
    c.displays[0].backingScale.reset();
    c.displays[1].backingScale.reset();
    auto whole = planCapture(c, std::nullopt, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->scale, kUnknownScreenScale);
    EXPECT_EQ(whole->pixelWidth, 3840);
    auto picked = planCapture(c, std::nullopt, pickedContent(ContentStyle::display, {1920, 0, 1280, 720}, 1.5));
    ASSERT_TRUE(picked);
    EXPECT_DOUBLE_EQ(picked->scale, 1.5) << "the picker's scale";
    EXPECT_EQ(picked->pixelWidth, 1920);
}

TEST(CaptureRegion, PixelSizesTruncateAndNeverFallBelowTwo)
{
    struct Case {
        double points;
        double scale;
        int pixels;
    };
    // Pixels are points times scale, truncated and then raised to at least 2: 1.5 × 2 gives 3,
    // 1280.7 × 1 gives 1280, and 0 or 1 point gives 2.
    const Case cases[] = {{1, 2, 2}, {0, 1, 2}, {1, 1, 2}, {1.5, 2, 3}, {2, 1, 2}, {3, 1, 3}, {1280.7, 1, 1280}, {641, 1, 641}};
    for (const Case& c : cases) {
        const auto plan = planCapture(twoMonitors(), std::nullopt,
                                      pickedContent(ContentStyle::window, {5, 5, c.points, c.points}, c.scale));
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->pixelWidth, c.pixels) << c.points << " × " << c.scale;
        EXPECT_EQ(plan->pixelHeight, c.pixels) << c.points << " × " << c.scale;
    }
}

TEST(CaptureRegion, NoDisplayNoPlan)
{
    EXPECT_FALSE(planCapture(ShareableContent{}, std::nullopt, std::nullopt));
}

TEST(CaptureRegion, DisplayIdsAreStableNonZeroHashes)
{
    EXPECT_EQ(displayIDForName("HDMI-1"), displayIDForName("HDMI-1"));
    EXPECT_NE(displayIDForName("HDMI-1"), displayIDForName("HDMI-2"));
    // IDs are equal for equal names, differ for different names, and are nonzero even for an empty
    // name.
    EXPECT_NE(displayIDForName(""), 0u);
}

}  // namespace
}  // namespace zv
