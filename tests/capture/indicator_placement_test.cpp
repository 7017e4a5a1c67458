// The indicator's elapsed text and where its windows go.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "capture/indicator_placement.h"
#include "capture/recording_indicator.h"

namespace zv {

void PrintTo(const CaptureRect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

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

bool overlaps(const CaptureRect& a, const CaptureRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool holds(const CaptureRect& outer, const CaptureRect& r)
{
    return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
           r.y + r.height <= outer.y + outer.height;
}

CaptureRect ringOf(const CaptureRect& region)
{
    return {region.x - kRingWidth, region.y - kRingWidth, region.width + 2 * kRingWidth, region.height + 2 * kRingWidth};
}

// Whether a monitor has room for a note of `width` x `height` clear of the ring and the pill. A
// free place slid left and then up until it meets something stays free, and then its left edge
// is a monitor's or lies on the right edge of the ring or the pill, and its top likewise; so
// those edges are the only places to try.
bool roomOutside(const CaptureRect& pill, double width, double height, const CaptureRect& region,
                 const std::vector<CaptureRect>& monitors)
{
    const CaptureRect ring = ringOf(region);
    for (const CaptureRect& m : monitors)
        for (const double x : {m.x, ring.x + ring.width, pill.x + pill.width})
            for (const double y : {m.y, ring.y + ring.height, pill.y + pill.height}) {
                const CaptureRect note{x, y, width, height};
                if (holds(m, note) && !overlaps(note, ring) && !overlaps(note, pill)) return true;
            }
    return false;
}

// The take's warning note beside the pill: nearest the pill among the places clear of the ring
// and of the pill, on any monitor; where there is none, below the pill.
TEST(IndicatorPlacement, TheWarningNoteGoesNearestThePillOutOfTheRegion)
{
    const std::vector<CaptureRect> one{{0, 0, 1920, 1080}};
    const std::vector<CaptureRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        CaptureRect region;
        std::vector<CaptureRect> monitors;
        double height;
        CaptureRect note;
        bool outside = true;
    };
    const Case cases[] = {
        {"pill above the region: the note above it", {100, 200, 800, 600}, one, 80, {340, 65, 320, 80}},
        {"pill below the region: the note below it", {100, 20, 800, 600}, one, 80, {340, 675, 320, 80}},
        {"kept on the monitor sideways", {0, 200, 100, 600}, one, 80, {0, 65, 320, 80}},
        {"pill on another monitor", {0, 0, 1920, 1080}, two, 80, {2400, 92, 320, 80}},
        // A window 82 px below the top: the pill fits above it, the note beside the window.
        {"no room above the pill: beside the region", {560, 82, 800, 500}, one, 110, {229, 0, 320, 110}},
        {"room above the region beside the pill", {560, 140, 800, 500}, one, 110, {532, 19, 320, 110}},
        {"a band: below it, far from the pill", {0, 82, 1920, 600}, one, 110, {800, 693, 320, 110}},
        // The ring reaches 3 px into the monitor beside the band.
        {"a band with no room below: on the other monitor", {0, 82, 1920, 998}, two, 110, {1931, 0, 320, 110}},
        {"room only touching the ring and the pill", {0, 113, 1920, 967}, one, 110, {540, 0, 320, 110}},
        {"no room anywhere: below the pill, over the region", {0, 0, 1920, 1080}, one, 80, {800, 92, 320, 80}, false},
        {"the pill above a band, no room for the note", {0, 100, 1920, 980}, one, 110, {800, 97, 320, 110}, false},
    };
    for (const Case& c : cases) {
        const IndicatorPlacement p = placeIndicator(c.region, 1080, c.monitors);
        const NotePlacement n = placeNote(p.pill, 320, c.height, c.region, c.monitors);
        EXPECT_EQ(n.note, c.note) << c.what;
        EXPECT_EQ(n.outsideRing, c.outside) << c.what;
    }
}

// Regions with their tops from 0 to 420 px below a monitor's top: a window and full-width bands,
// on one monitor and on two (side by side, stacked), with notes as tall as they are in the
// interface's languages. Wherever a monitor has room for the note clear of the ring and the pill,
// the note is there; elsewhere it goes below the pill, told as having no room.
TEST(IndicatorPlacement, TheWarningNoteIsNeverOverTheRegionWhereThereIsRoom)
{
    struct Layout {
        const char* what;
        std::vector<CaptureRect> monitors;  // the region's monitor first
    };
    const Layout layouts[] = {
        {"one monitor", {{0, 0, 1920, 1080}}},
        {"a second monitor beside it", {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}},
        {"a second monitor above it", {{0, 1080, 1920, 1080}, {0, 0, 1920, 1080}}},
    };
    int roomy = 0, cramped = 0;
    for (const Layout& layout : layouts)
        for (double top = 0; top <= 420; ++top)
            for (const double noteHeight : {50.0, 75.0, 110.0}) {
                const CaptureRect& m = layout.monitors.front();
                const std::pair<const char*, CaptureRect> regions[] = {
                    {"window", {m.x + 560, m.y + top, 800, 500}},
                    {"band", {m.x, m.y + top, m.width, 600}},
                    {"band to the bottom", {m.x, m.y + top, m.width, m.height - top}},
                };
                for (const auto& [shape, region] : regions) {
                    const IndicatorPlacement p = placeIndicator(region, 1080, layout.monitors);
                    const NotePlacement n = placeNote(p.pill, 320, noteHeight, region, layout.monitors);
                    const std::string what = std::string(layout.what) + ", " + shape + " at " +
                                             std::to_string(static_cast<int>(top)) + ", note " +
                                             std::to_string(static_cast<int>(noteHeight));
                    if (roomOutside(p.pill, 320, noteHeight, region, layout.monitors)) {
                        ++roomy;
                        ASSERT_TRUE(n.outsideRing) << what;
                        EXPECT_FALSE(overlaps(n.note, ringOf(region))) << what;
                        EXPECT_FALSE(overlaps(n.note, p.pill)) << what;
                        const auto holdsNote = [&](const CaptureRect& s) { return holds(s, n.note); };
                        EXPECT_TRUE(std::ranges::any_of(layout.monitors, holdsNote)) << what;
                    } else {
                        ++cramped;
                        ASSERT_FALSE(n.outsideRing) << what;
                        const CaptureRect belowThePill{p.pill.x + p.pill.width / 2 - 160,
                                                       p.pill.y + p.pill.height + kPillGap, 320, noteHeight};
                        EXPECT_EQ(n.note, belowThePill) << what;
                    }
                }
            }
    EXPECT_GT(roomy, 0);
    EXPECT_GT(cramped, 0) << "some regions leave no room";
}

}  // namespace
}  // namespace zv
