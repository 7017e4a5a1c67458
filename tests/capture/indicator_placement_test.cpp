// The indicator's elapsed text and where its windows go.
#include <gtest/gtest.h>

#include "capture/indicator_placement.h"
#include "capture/recording_indicator.h"

namespace zv {
namespace {

TEST(RecordingIndicator, FormatElapsed)
{
    const std::pair<double, const char*> cases[] = {{0, "0:00"}, {59.9, "0:59"}, {60, "1:00"}, {605, "10:05"}, {3600, "60:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(RecordingIndicator::formatElapsed(seconds).toStdString(), text) << seconds;
}

TEST(IndicatorPlacement, TheOwnGeometryIsTheFallback)
{
    // The frames in bottom-left coordinates.
    IndicatorFrames a = indicatorFrames({0, 0, 1440, 900}, 900);
    EXPECT_EQ(a.border, (CaptureRect{0, 0, 1440, 900}));
    EXPECT_EQ(a.pill, (CaptureRect{620, 816, 200, 36}));
    IndicatorFrames b = indicatorFrames({100, 50, 800, 600}, 1000);
    EXPECT_EQ(b.border, (CaptureRect{100, 350, 800, 600}));
    EXPECT_EQ(b.pill, (CaptureRect{400, 866, 200, 36}));

    // A whole-monitor take on the only monitor: no ring, the pill 48 below the region's top.
    IndicatorPlacement p = placeIndicator({0, 0, 1440, 900}, 900, {{0, 0, 1440, 900}});
    EXPECT_FALSE(p.ring);
    EXPECT_TRUE(p.pillInsideRegion);
    EXPECT_EQ(p.pill, (CaptureRect{620, 48, 200, 36})) << "(620, 816) turned to top-left";
}

TEST(IndicatorPlacement, OutsideTheRegionWhereTheScreenAllows)
{
    const std::vector<CaptureRect> one{{0, 0, 1920, 1080}};
    struct Case {
        const char* what;
        CaptureRect region;
        std::vector<CaptureRect> monitors;
        CaptureRect pill;
        std::optional<CaptureRect> ring;
    };
    const Case cases[] = {
        {"above", {100, 200, 800, 600}, one, {400, 153, 200, 36}, CaptureRect{97, 197, 806, 606}},
        {"below: no room above", {100, 20, 800, 600}, one, {400, 631, 200, 36}, CaptureRect{97, 17, 806, 606}},
        {"kept on the monitor sideways", {0, 200, 100, 600}, one, {0, 153, 200, 36}, CaptureRect{-3, 197, 106, 606}},
        {"other monitor", {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {2460, 48, 200, 36},
         CaptureRect{-3, -3, 1926, 1086}},
        {"ring on the edge still shows inside", {0, 0, 1920, 1000}, one, {860, 1011, 200, 36}, CaptureRect{-3, -3, 1926, 1006}},
    };
    for (const Case& c : cases) {
        const IndicatorPlacement p = placeIndicator(c.region, 1080, c.monitors);
        EXPECT_EQ(p.pill, c.pill) << c.what;
        EXPECT_EQ(p.ring, c.ring) << c.what;
        EXPECT_FALSE(p.pillInsideRegion) << c.what;
        const bool pillOverRegion = p.pill.x < c.region.x + c.region.width && c.region.x < p.pill.x + p.pill.width &&
                                    p.pill.y < c.region.y + c.region.height && c.region.y < p.pill.y + p.pill.height;
        EXPECT_FALSE(pillOverRegion) << c.what;
    }
}

// The take's warning note beside the pill: on the side away from the recorded region, on the
// pill's monitor; where neither side is free, below the pill.
TEST(IndicatorPlacement, TheWarningNoteStaysBesideThePillAndOutOfTheRegion)
{
    const std::vector<CaptureRect> one{{0, 0, 1920, 1080}};
    struct Case {
        const char* what;
        CaptureRect region;
        std::vector<CaptureRect> monitors;
        CaptureRect note;
    };
    const Case cases[] = {
        {"pill above the region: the note above it", {100, 200, 800, 600}, one, {340, 65, 320, 80}},
        {"pill below the region: the note below it", {100, 20, 800, 600}, one, {340, 675, 320, 80}},
        {"kept on the monitor sideways", {0, 200, 100, 600}, one, {0, 65, 320, 80}},
        {"pill on another monitor", {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}, {2400, 92, 320, 80}},
        {"no side free: below the pill, over the region", {0, 0, 1920, 1080}, one, {800, 92, 320, 80}},
    };
    for (const Case& c : cases) {
        const IndicatorPlacement p = placeIndicator(c.region, 1080, c.monitors);
        EXPECT_EQ(placeNote(p.pill, 320, 80, c.region, c.monitors), c.note) << c.what;
    }
}

}  // namespace
}  // namespace zv
