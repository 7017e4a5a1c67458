// The lanes' pure tables: chip places, thumbnail and waveform shares, kept length, labels, the
// dub sentence number, the gain line's maths and read-out, and the bar waveform.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "ui/timeline/dub_unit_index.h"
#include "ui/timeline/gain_line.h"
#include "ui/timeline/lane_items.h"
#include "ui/timeline/lane_labels.h"
#include "ui/timeline/lane_placement.h"
#include "ui/timeline/media_shares.h"
#include "ui/timeline/timeline_hits.h"
#include "ui/timeline/waveform_shape.h"

namespace zv {
namespace {

ClipSlice slice(double a, double b)
{
    return {Uuid::random(), a, b};
}

TEST(LanePlacement, SliceChipsAbutInListOrderWithAnEightPointMinimum)
{
    // 2 s, 3 s and 1 s on 600 points over 6 s.
    const std::vector<ClipSlice> slices = {slice(10, 12), slice(0, 3), slice(20, 21)};
    EXPECT_EQ(sliceChipAt(slices[0], slices, 600, 6), (ChipPlace{0, 200}));
    EXPECT_EQ(sliceChipAt(slices[1], slices, 600, 6), (ChipPlace{200, 300}));
    EXPECT_EQ(sliceChipAt(slices[2], slices, 600, 6), (ChipPlace{500, 100}));
    // 0.01 s on 600 points over 60 s: 0.1 point, drawn 8.
    const std::vector<ClipSlice> tiny = {slice(5, 5.01)};
    EXPECT_EQ(sliceChipAt(tiny[0], tiny, 600, 60).width, 8);
    // A slice not in the list stands at the end.
    EXPECT_EQ(sliceChipAt(slice(0, 1), slices, 600, 6).x, 600);
}

TEST(LanePlacement, KeptLengthPlacesZoomShotsAndStickers)
{
    const std::vector<ClipSlice> kept = {slice(0, 11), slice(13, 20)};  // 18 s edited
    EXPECT_DOUBLE_EQ(keptLength(kept, 10, 14), 2);
    ZoomSegment segment{Uuid::random(), 10, 14};
    EXPECT_EQ(segmentChipPlace(segment, kept, 1800, 18), (ChipPlace{1000, 200}));
    OverlayLayer layer{Uuid::random(), "text", "Hi", 0, 0, 0, 10, 14};
    EXPECT_EQ(overlayChipPlace(layer, kept, 20, 1800, 18), (ChipPlace{1000, 200}));
    // Wholly inside the cut 11–13: no chip; kept exactly 0.05 s: none; 0.06 s: at least 14 points.
    EXPECT_FALSE(segmentChipPlace({Uuid::random(), 11.5, 12.5}, kept, 1800, 18));
    EXPECT_FALSE(segmentChipPlace({Uuid::random(), 0, 0.05}, kept, 1800, 18));
    const auto small = segmentChipPlace({Uuid::random(), 0, 0.06}, kept, 1800, 18);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 14);
    // Starts inside a cut: at the start of the next kept slice.
    EXPECT_EQ(segmentChipPlace({Uuid::random(), 12, 15}, kept, 1800, 18)->x, 1100);
    // No slices at all: no chip.
    EXPECT_FALSE(segmentChipPlace(segment, {}, 1800, 18));
    // A sticker ending past the recording (60 s) ends with it; start = end: 18 points.
    const std::vector<ClipSlice> whole = {slice(0, 60)};
    layer.start = 5;
    layer.end = 500;
    EXPECT_EQ(overlayChipPlace(layer, whole, 60, 600, 60), (ChipPlace{50, 550}));
    layer.end = 5;
    EXPECT_EQ(overlayChipPlace(layer, whole, 60, 600, 60), (ChipPlace{50, 18}));
    EXPECT_EQ(overlayChipPlace(layer, whole, 60, 60000, 60).width, 50);  // 0.05 s is more
}

TEST(MediaShares, ThumbnailChoice)
{
    // 100 s, ten thumbnails at 5, 15, …, 95 s.
    EXPECT_EQ(thumbnailChoice(12, 38, 10, 100), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(thumbnailChoice(41, 44, 10, 100), (std::vector<int>{4}));
    EXPECT_EQ(thumbnailChoice(0, 5, 10, 100), (std::vector<int>{0}));  // 5 s itself is excluded
    EXPECT_EQ(thumbnailChoice(99.9, 120, 10, 100), (std::vector<int>{9}));  // fallback clamped
    EXPECT_EQ(thumbnailChoice(-30, -10, 10, 100), (std::vector<int>{0}));
    EXPECT_TRUE(thumbnailChoice(0, 5, 0, 100).empty());  // no thumbnails: the placeholder
    EXPECT_TRUE(thumbnailChoice(0, 5, 10, 0).empty());   // no length
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(thumbnailChoice(nan, 5, 10, 100).empty());
    EXPECT_TRUE(thumbnailChoice(0, 5, 10, nan).empty());
    EXPECT_EQ(thumbnailChoice(1e300, 2e300, 10, 1e-300), (std::vector<int>{9}));
}

TEST(MediaShares, WaveformShare)
{
    // 900 values over 90 s.
    EXPECT_EQ(waveformShare(12.34, 20, 900, 90), (WaveformShare{123, 200}));
    EXPECT_FALSE(waveformShare(30.02, 30.07, 900, 90));  // lo = hi = 300
    EXPECT_EQ(waveformShare(-5, 1, 900, 90), (WaveformShare{0, 10}));
    EXPECT_EQ(waveformShare(85, 200, 900, 90), (WaveformShare{850, 900}));
    EXPECT_FALSE(waveformShare(95, 100, 900, 90));  // wholly past the end
    EXPECT_FALSE(waveformShare(0, 10, 0, 90));
    EXPECT_FALSE(waveformShare(0, 10, 900, 0));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(waveformShare(std::nan(""), 10, 900, 90));
    EXPECT_FALSE(waveformShare(0, 10, 900, inf));
    EXPECT_FALSE(waveformShare(0, inf, 900, 90));
    EXPECT_EQ(waveformShare(0, 1e300, 900, 1e-300), (WaveformShare{0, 900})) << "huge quotients clamp";
}

TEST(MediaShares, VoiceShareTakesTheFileOnItsOwnTime)
{
    struct Case {
        const char* name;
        double srcStart, srcEnd, fileStart, fileSeconds;
        std::optional<VoiceShare> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 900 values over the file's own length.
    const Case cases[] = {
        {"as long as the recording: as waveformShare", 12.34, 20, 0, 90, VoiceShare{123, 200, 12.34, 20}},
        {"a shorter file ends inside the slice", 20, 40, 0, 30, VoiceShare{600, 900, 20, 30}},
        {"a longer file: its own seconds", 10, 20, 0, 180, VoiceShare{50, 100, 10, 20}},
        {"started 2 s late: the slice's first 2 s hold none", 0, 10, 2, 90, VoiceShare{0, 80, 2, 10}},
        {"started 5 s early", 0, 10, -5, 90, VoiceShare{50, 150, 0, 10}},
        {"the file ended before the slice", 40, 50, 0, 30, std::nullopt},
        {"the file starts after the slice", 0, 2, 3, 30, std::nullopt},
        {"no whole value", 30.02, 30.07, 0, 90, std::nullopt},
        {"no length", 0, 10, 0, 0, std::nullopt},
        {"start not finite", 0, 10, inf, 90, std::nullopt},
        {"length not finite", 0, 10, 0, inf, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = voiceShare(c.srcStart, c.srcEnd, 900, c.fileStart, c.fileSeconds);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got || !c.expected) continue;
        EXPECT_EQ(got->lo, c.expected->lo) << c.name;
        EXPECT_EQ(got->hi, c.expected->hi) << c.name;
        EXPECT_DOUBLE_EQ(got->from, c.expected->from) << c.name;
        EXPECT_DOUBLE_EQ(got->to, c.expected->to) << c.name;
    }
    EXPECT_FALSE(voiceShare(0, 10, 0, 0, 90)) << "no values";
}

TEST(MediaShares, PlayedPartAndBulge)
{
    // A block from edited 3 s, 3 s long.
    EXPECT_EQ(playedFraction(1, 3, 3), 0);  // before: all dim
    EXPECT_EQ(playedFraction(7, 3, 3), 1);  // after: all bright
    EXPECT_DOUBLE_EQ(playedFraction(4.5, 3, 3), 0.5);
    EXPECT_NEAR(playedFraction(3.0005, 3, 0), 0.5, 1e-9);  // a length under 0.001 counts as 0.001
    EXPECT_FALSE(bulgeFraction(false, 4.5, 3, 3));  // paused: no bulge
    EXPECT_DOUBLE_EQ(*bulgeFraction(true, 4.5, 3, 3), 0.5);
    EXPECT_FALSE(bulgeFraction(true, 6.01, 3, 3));
    EXPECT_EQ(*bulgeFraction(true, 6, 3, 3), 1);
}

TEST(LaneItems, ReorderedSlicesPutTheThirdBlockWhereTheFirstSliceMapsItsStart)
{
    // Slices 3–6, 0–3, 6–9 s on 900 points over 9 s: the blocks stand at outputTime of their
    // starts: 0, 300 and (6 s lies in the first slice) 300; the third chip stands at 600.
    const std::vector<ClipSlice> slices = {slice(3, 6), slice(0, 3), slice(6, 9)};
    EXPECT_DOUBLE_EQ(outputTime(slices, slices[2].srcStart) / 9 * 900, 300);
    EXPECT_DOUBLE_EQ(sliceChipAt(slices[2], slices, 900, 9).x, 600);
    EXPECT_DOUBLE_EQ(outputTime(slices, slices[1].srcStart) / 9 * 900, 300);
}

TEST(LaneItems, InViewFindsItemsThatReachIntoARange)
{
    LaneContents lane;
    for (int i = 0; i < 10; ++i) lane.items.push_back({LaneItemKind::overlayChip, 9.0 - i, 1, 0, i});
    lane.items.push_back({LaneItemKind::overlayChip, 0.5, 6, 0, 10});  // long: 0.5–6.5 s
    lane.finish();
    ASSERT_EQ(lane.items.front().start, 0);
    // 1000 points over 10 s; x 640–750 is 6.4–7.5 s.
    const auto [first, last] = lane.inView(640, 750, 1000, 10);
    std::vector<int> seen;
    for (std::size_t i = first; i < last; ++i) {
        const LaneItem& item = lane.items[i];
        if (item.x(1000, 10) + item.width(1000, 10) >= 640) seen.push_back(item.index);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 10}));  // 6–7 s, 7–8 s and the long one
    EXPECT_EQ(last, 9u) << "nothing starting after 7.5 s";
}

TEST(LaneLabels, OverlaySignsNamesDubTextAndClipCount)
{
    struct Case {
        std::string kind, content;
        OverlayChipLabel expected;
    };
    const std::vector<Case> cases = {
        {"image", "/home/a/Pictures/logo.png", {"\U0001F5BC", "logo.png"}},
        {"text", "Hello", {"T", "Hello"}},
        {"symbol", "star.fill", {"\u25C6", "star.fill"}},
        {"emoji", "\U0001F389", {"\U0001F389", "\U0001F389"}},
        {"sparkle", "x", {"\u25C6", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlayChipLabel({Uuid::random(), c.kind, c.content}), c.expected) << c.kind;
    TimelineV3Clip clip;
    EXPECT_EQ(dubClipText(clip), "Voice");
    clip.text = "Hola";
    EXPECT_EQ(dubClipText(clip), "Hola");
    TimelineV3Track track;
    EXPECT_EQ(clipCountText(track), "");
    track.clips.resize(1);
    EXPECT_EQ(clipCountText(track), "1 clips");
    track.clips.resize(12);
    EXPECT_EQ(clipCountText(track), "12 clips");
}

TEST(DubUnitIndex, ReadsOnlyASignedWholeNumberAfterTheLastMarker)
{
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"dub_es.m4a#unit=3", 3},
        {"x#unit=3", 3},
        {"#unit=", std::nullopt},
        {"#unit=a", std::nullopt},
        {"#unit=+7", 7},
        {"#unit=-7", -7},
        {"#unit=+", std::nullopt},
        {"#unit=+-7", std::nullopt},
        {"#unit=3 ", std::nullopt},
        {"#unit=3x", std::nullopt},
        {"#unit=0x1f", std::nullopt},
        {"a#unit=1#unit=2", 2},
        {"#unit=9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"#unit=-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"#unit=9223372036854775808", std::nullopt},
        {"#unit=99999999999999999999999", std::nullopt},
        {"dub_es.m4a", std::nullopt},
        {"42", 42},  // no marker: the whole path is the piece
        {"", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(dubUnitIndex(path), expected) << path;
}

TEST(GainLine, PlaceDragSnapAndReadOut)
{
    EXPECT_DOUBLE_EQ(gainLineY(1, 40), 20);
    EXPECT_DOUBLE_EQ(gainLineY(2, 40), 0);
    EXPECT_DOUBLE_EQ(gainLineY(0, 40), 40);
    EXPECT_DOUBLE_EQ(gainLineY(3, 40), 0);    // above 2: the top
    EXPECT_DOUBLE_EQ(gainLineY(-1, 40), 40);  // below 0: the bottom
    EXPECT_DOUBLE_EQ(gainLineY(std::nan(""), 40), 40);
    // n = base − dy / trackH × 2: up raises.
    EXPECT_DOUBLE_EQ(dragGain(1, -10, 40), 1.5);
    EXPECT_DOUBLE_EQ(dragGain(1, 10, 40), 0.5);
    EXPECT_EQ(dragGain(1, 0.79, 40), 1) << "0.9605 snaps";
    EXPECT_EQ(dragGain(1, -0.79, 40), 1) << "1.0395 snaps";
    EXPECT_NEAR(dragGain(1, 0.8, 40), 0.96, 1e-12) << "0.96 itself does not";
    EXPECT_NEAR(dragGain(1, -0.8, 40), 1.04, 1e-12);
    EXPECT_EQ(dragGain(1, -100, 40), 2);
    EXPECT_EQ(dragGain(1, 100, 40), 0);
    // A press without moving delivers the shown value, snapped near 1.
    EXPECT_EQ(dragGain(0.97, 0, 40), 1);
    EXPECT_EQ(dragGain(clampGain(3), 0, 40), 2);
    EXPECT_DOUBLE_EQ(dragGain(0.7, 0, 40), 0.7);
    EXPECT_EQ(gainReadout(1), "100%");
    EXPECT_EQ(gainReadout(0.9951), "100%");
    EXPECT_EQ(gainReadout(1.0049), "100%");
    EXPECT_EQ(gainReadout(0.995 - 1e-9), "-1%");
    EXPECT_EQ(gainReadout(1.005 + 1e-9), "+1%");
    EXPECT_EQ(gainReadout(1.5), "+50%");
    EXPECT_EQ(gainReadout(0.7), "-30%");
    EXPECT_EQ(gainReadout(0), "-100%");
    EXPECT_EQ(gainReadout(5), "+100%");
}

TEST(WaveformShape, BarsStepsAndBulge)
{
    // One sample: one bar 0.8 of the width, centred.
    const std::vector<float> one = {1.0f};
    auto bars = waveformBars(one, QRectF(10, 0, 100, 20));
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0], QRectF(10, 1, 80, 18));
    // Many samples in a narrow rectangle: each bar still 0.5 wide; they overlap.
    const std::vector<float> many(100, 0.5f);
    bars = waveformBars(many, QRectF(0, 0, 10, 20));
    ASSERT_EQ(bars.size(), 100u);
    EXPECT_DOUBLE_EQ(bars[1].left(), 0.1);
    EXPECT_DOUBLE_EQ(bars[1].width(), 0.5);
    // Silence is a 0.5-point line.
    const std::vector<float> quiet(10, 0.0f);
    EXPECT_DOUBLE_EQ(waveformBars(quiet, QRectF(0, 0, 100, 20))[3].height(), 0.5);
    // Bulge: the bar at the playhead grows 2.1 times, capped at half the height − 0.5; silent
    // bars there become k tall; bars outside the window stay.
    std::vector<float> loud(100, 0.9f);
    bars = waveformBars(loud, QRectF(0, 0, 100, 20), 0.5);
    EXPECT_DOUBLE_EQ(bars[50].height(), 2 * 9.5) << "2.1 × 8.1 capped at 9.5";
    EXPECT_NEAR(bars[40].height(), 2 * 0.9 * 9, 1e-5);
    std::vector<float> soft(100, 0.05f);  // h = 0.45 ≤ 1
    bars = waveformBars(soft, QRectF(0, 0, 100, 20), 0.5);
    EXPECT_NEAR(bars[50].height(), 2 * 2.1, 1e-9);
    EXPECT_NEAR(bars[52].height(), 2 * (1 + 1.1 * (1 - 0.02 / 0.035)), 1e-9);
    EXPECT_NEAR(bars[54].height(), 2 * 0.45, 1e-6) << "u = 0.04 is outside the window";
    for (const QRectF& bar : waveformBars(loud, QRectF(0, 0, 100, 4), 0.5)) EXPECT_LE(bar.height(), 2 * 1.5 + 1e-9);
    EXPECT_TRUE(waveformBars({}, QRectF(0, 0, 100, 20)).empty());
}

TEST(WaveformShape, BarsKeepInsideTheRoundedBlock)
{
    // Radius 6 on 100 × 20: a bar at a side loses 6 at top and bottom; 3 in, about 0.8; the
    // middle none; a bar past the right side is cut there; one left with no width is dropped.
    const QRectF block(0, 0, 100, 20);
    const auto bars = roundedBars({QRectF(0, 0, 1, 20), QRectF(3, 0, 1, 20), QRectF(50, 0, 1, 20), QRectF(99.5, 0, 2, 20),
                                   QRectF(100, 0, 1, 20)},
                                  block, 6);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0], QRectF(0, 6, 1, 8));
    EXPECT_NEAR(bars[1].top(), 6 - std::sqrt(27.0), 1e-9);
    EXPECT_EQ(bars[2], QRectF(50, 0, 1, 20));
    EXPECT_EQ(bars[3], QRectF(99.5, 6, 0.5, 8));
    // A block narrower than twice the radius is rounded by half its width.
    EXPECT_EQ(roundedBars({QRectF(0, 0, 1, 20)}, QRectF(0, 0, 4, 20), 6)[0], QRectF(0, 2, 1, 16));
}

TEST(TimelineHits, GainBandOverItemsOverGroundAndTheMusicRow)
{
    using H = TimelineHit::Kind;
    TimelineHitInput in;
    // Ruler 0–26; a screen lane 31–71 with its line at 51; an overlay lane 76–104; music 109–137.
    in.rows = {{TimelineRow::Kind::ruler, -1, 0, 26},
               {TimelineRow::Kind::lane, 0, 31, 40},
               {TimelineRow::Kind::lane, 1, 76, 28},
               {TimelineRow::Kind::music, -1, 109, 28}};
    LaneHitInfo screen{true, GroundClick::selectTrack, 51.0};
    screen.items = {{0, 208, LaneItemKind::sliceChip, 0, 6, 3}, {200, 300, LaneItemKind::sliceChip, 1, 6, 3}};
    LaneHitInfo overlay{true, GroundClick::clearOverlay};
    overlay.items = {{100, 50, LaneItemKind::overlayChip, 0}, {120, 50, LaneItemKind::overlayChip, 1}};
    in.lanes = {screen, overlay};
    in.music = MusicHitInfo{300, 100, 123};
    in.w = 1000;
    in.height = 142;
    in.playheadX = 900;
    auto item = [](int track, LaneItemKind kind, int index, ItemPart part, GroundClick ground) {
        TimelineHit hit{H::laneItem, track, ground};
        hit.item = kind;
        hit.index = index;
        hit.part = part;
        return hit;
    };
    auto band = [](int track, int index) {
        TimelineHit hit{H::gainLine, track, GroundClick::selectTrack};
        hit.item = LaneItemKind::sliceChip;
        hit.index = index;
        return hit;
    };
    struct Case {
        double x, y;
        TimelineHit expected;
    };
    const std::vector<Case> cases = {
        {100, 51, band(0, 0)},              // the band over a chip, which it names
        {100, 44, band(0, 0)},              // 7 points above the line
        {510, 51, {H::gainLine, 0}},        // the band over no chip
        {100, 43.9, item(0, LaneItemKind::sliceChip, 0, ItemPart::body, GroundClick::selectTrack)},
        {204, 40, item(0, LaneItemKind::sliceChip, 1, ItemPart::leadingEdge, GroundClick::selectTrack)},
        {197.5, 40, item(0, LaneItemKind::sliceChip, 1, ItemPart::leadingEdge, GroundClick::selectTrack)},
        {496, 40, item(0, LaneItemKind::sliceChip, 1, ItemPart::trailingEdge, GroundClick::selectTrack)},
        {510, 40, {H::laneRow, 0}},
        {130, 90, item(1, LaneItemKind::overlayChip, 1, ItemPart::body, GroundClick::clearOverlay)},  // the later one
        {110, 90, item(1, LaneItemKind::overlayChip, 0, ItemPart::body, GroundClick::clearOverlay)},
        {300, 90, {H::laneGround, 1, GroundClick::clearOverlay}},
        {350, 123, {H::gainLine, -1}},
        {350, 112, {H::musicChip, -1}},
        {500, 112, {H::area}},
    };
    for (const Case& c : cases) EXPECT_EQ(hitTest(in, c.x, c.y), c.expected) << c.x << "," << c.y;
    // A hidden lane takes nothing, its line neither.
    in.lanes[0].takesInput = false;
    EXPECT_EQ(hitTest(in, 100, 51), TimelineHit{H::area});
}

}  // namespace
}  // namespace zv
