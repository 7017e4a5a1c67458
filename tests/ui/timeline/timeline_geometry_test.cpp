// Lane heights, widths, row order, conversions, opacity and music placement.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/timeline/timeline_geometry.h"

namespace zv {
namespace {

using K = TimelineV3TrackKind;

// Builds a track of the given kind with a fresh random id, so several tracks of one kind, like the
// two translation tracks below, stay distinct.
TimelineV3Track track(K kind)
{
    TimelineV3Track t;
    t.id = Uuid::random();
    t.kind = kind;
    return t;
}

TEST(TimelineGeometry, LaneHeightsAtTheScalesAndBeyond)
{
    struct Case {
        double s, screen, camera, audio, motion, other;
    };
    // Scales are clamped to 0.7–1.9: 0.5 matches 0.7, and 2.5 matches 1.9. Screen heights scale
    // straight from 56 (56 × 0.7 = 39.2). The others have floors at the compact end: camera 48 ×
    // 0.7 = 33.6 is held at 44, and audio 23.8 is held at 30.
    for (const Case& c : {Case{0.5, 39.2, 44, 30, 26, 28}, Case{0.7, 39.2, 44, 30, 26, 28},
                          Case{1.0, 56, 48, 34, 28, 30}, Case{1.9, 106.4, 91.2, 64.6, 53.2, 57},
                          Case{2.5, 106.4, 91.2, 64.6, 53.2, 57}}) {
        SCOPED_TRACE(c.s);
        EXPECT_NEAR(laneHeight(K::screenVideo, c.s), c.screen, 1e-9);
        EXPECT_NEAR(laneHeight(K::cameraVideo, c.s), c.camera, 1e-9);
        EXPECT_NEAR(laneHeight(K::audio, c.s), c.audio, 1e-9);
        EXPECT_NEAR(audioLaneHeight(c.s), c.audio, 1e-9);
        EXPECT_NEAR(laneHeight(K::cameraMotion, c.s), c.motion, 1e-9);
        EXPECT_NEAR(cameraMotionLaneHeight(c.s), c.motion, 1e-9);
        for (K kind : {K::captions, K::translation, K::dubbing, K::overlay, K::effects})
            EXPECT_NEAR(laneHeight(kind, c.s), c.other, 1e-9);
        EXPECT_NEAR(defaultLaneHeight(c.s), c.other, 1e-9);
    }
    // A NaN scale falls back to the compact heights.
    EXPECT_NEAR(laneHeight(K::screenVideo, std::nan("")), 39.2, 1e-9);
}

TEST(TimelineGeometry, TotalHeightAndRowsAgree)
{
    // No document: only the ruler; 26 + 12 = 38 tall with the view's margin.
    EXPECT_EQ(totalTracksHeight({}, 0.7, 5, false) + kTimelineMargin, 38);
    // Music row alone: 26 ruler, then 5 spacing and the 28-point music row at scale 0.7.
    EXPECT_EQ(totalTracksHeight({}, 0.7, 5, true), 26 + 28 + 5);

    const std::vector<TimelineV3Track> tracks = {track(K::screenVideo), track(K::audio), track(K::captions)};
    const double total = totalTracksHeight(tracks, 1.0, 5, true);
    // Row by row: 26 ruler, 56 screen, 34 audio, 30 captions and 30 music, plus one 5-point gap
    // before each of the four rows after the ruler. That sums to 196.
    EXPECT_NEAR(total, 26 + 56 + 34 + 30 + 30 + 4 * 5, 1e-9);
    const auto rows = timelineRows(tracks, 1.0, 5, true);
    ASSERT_EQ(rows.size(), 5u);
    // Ruler and music rows carry index -1. Lane rows carry their index into the track list.
    EXPECT_EQ(rows[0], (TimelineRow{TimelineRow::Kind::ruler, -1, 0, 26}));
    // Each y is the previous row's y plus its height plus 5: 0 + 26 + 5 = 31, then 31 + 56 + 5 =
    // 92, and so on.
    EXPECT_EQ(rows[1], (TimelineRow{TimelineRow::Kind::lane, 0, 31, 56}));
    EXPECT_EQ(rows[2], (TimelineRow{TimelineRow::Kind::lane, 1, 92, 34}));
    EXPECT_EQ(rows[3], (TimelineRow{TimelineRow::Kind::lane, 2, 131, 30}));
    EXPECT_EQ(rows[4], (TimelineRow{TimelineRow::Kind::music, -1, 166, 30}));
    // The last row ends at the total: one spacing above each row after the ruler.
    EXPECT_NEAR(rows[4].y + rows[4].height, total, 1e-9);
}

TEST(TimelineGeometry, VisibleTracksLeaveOutTranslation)
{
    // A missing document gives no tracks. Translation tracks are dropped wherever they sit, and
    // the rest keep their order.
    EXPECT_TRUE(visibleTracks(std::nullopt).empty());
    TimelineV3Document doc;
    doc.tracks = {track(K::translation), track(K::screenVideo), track(K::captions), track(K::translation)};
    const auto visible = visibleTracks(doc);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].kind, K::screenVideo);
    EXPECT_EQ(visible[1].kind, K::captions);
}

TEST(TimelineGeometry, LaneWidthsZoomAndNarrow)
{
    struct Case {
        double W, scale;
        LaneWidths expected;
    };
    // W 1182 less 176 and 6 gives w0 = 1000. Narrow windows floor at 50. Scale 1.01 still counts
    // as unzoomed with no scrolling, while 1.02 widens to 1020 and scrolls. NaN acts like 1.
    for (const Case& c : {Case{1182, 1.0, {1000, 1000, false}}, Case{1182, 1.01, {1000, 1000, false}},
                          Case{1182, 1.02, {1000, 1020, true}}, Case{1182, 8, {1000, 8000, true}},
                          Case{200, 1.0, {50, 50, false}}, Case{100, 2.0, {50, 100, true}},
                          Case{1182, std::nan(""), {1000, 1000, false}}}) {
        SCOPED_TRACE(::testing::Message() << c.W << " at " << c.scale);
        const LaneWidths got = laneWidths(c.W, 176, c.scale);
        EXPECT_NEAR(got.w0, c.expected.w0, 1e-9);
        EXPECT_NEAR(got.w, c.expected.w, 1e-9);
        EXPECT_EQ(got.scrolls, c.expected.scrolls);
    }
}

TEST(TimelineGeometry, ConversionsAndSeekClamp)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Spans that are non-positive or NaN become 0.1 s, so the lanes always cover a positive time.
    EXPECT_EQ(spanDuration(0), 0.1);
    EXPECT_EQ(spanDuration(-3), 0.1);
    EXPECT_EQ(spanDuration(std::nan("")), 0.1);
    EXPECT_EQ(spanDuration(40), 40);
    // x = t / d × w: 10 / 40 × 1000 = 250. timeForX inverts this.
    EXPECT_DOUBLE_EQ(xForTime(10, 1000, 40), 250);
    EXPECT_DOUBLE_EQ(timeForX(250, 1000, 40), 10);
    // Non-finite input or zero width gives 0, not NaN or infinity.
    EXPECT_EQ(xForTime(std::nan(""), 1000, 40), 0);
    EXPECT_EQ(timeForX(inf, 1000, 40), 0);
    EXPECT_EQ(timeForX(10, 0, 40), 0);
    // Seeks clamp to the real edited duration, not to the 0.1 s the lanes span.
    EXPECT_DOUBLE_EQ(seekTimeForX(999, 1000, 40, 40), 39.96);
    EXPECT_DOUBLE_EQ(seekTimeForX(2000, 1000, 40, 40), 40);
    EXPECT_EQ(seekTimeForX(-5, 1000, 40, 40), 0);
    // 900 points over a 0.1 s span is 0.09 s, which is held at the real 0.05 s.
    EXPECT_DOUBLE_EQ(seekTimeForX(900, 1000, spanDuration(0.05), 0.05), 0.05);
    EXPECT_EQ(seekTimeForX(500, 1000, spanDuration(0), 0), 0);
    EXPECT_EQ(seekTimeForX(std::nan(""), 1000, 40, 40), 0);
}

TEST(TimelineGeometry, LaneOpacityFirstMatchWins)
{
    struct Case {
        bool hidden, muted, locked, lineOff;
        double opacity;
        bool input;
    };
    // Checks run in order and the first match wins. Hidden gives 0.12 even when muted, muted gives
    // 0.4, and lines off give 0.35. Hidden or locked lanes refuse input. A muted lane still takes
    // it.
    for (const Case& c : {Case{true, true, false, true, 0.12, false}, Case{false, true, false, true, 0.4, true},
                          Case{false, false, false, true, 0.35, true}, Case{false, false, true, false, 1, false},
                          Case{false, false, false, false, 1, true}}) {
        TimelineV3Track t = track(K::dubbing);
        t.isHidden = c.hidden;
        t.isMuted = c.muted;
        t.isLocked = c.locked;
        EXPECT_EQ(laneOpacity(t, c.lineOff), c.opacity);
        EXPECT_EQ(laneTakesInput(t), c.input);
    }
}

TEST(TimelineGeometry, MusicPlacement)
{
    struct Case {
        double start, duration, d, w;
        MusicPlacement expected;
    };
    // 60 s over 600 points: 10 points a second.
    for (const Case& c : {
             // 10 s at 10 points a second puts x at 100. 20 s gives a width of 200.
             Case{10, 20, 60, 600, {10, 20, 100, 200}},
             Case{100, 20, 60, 600, {59.7, 0.3, 597, 20}},  // past the end: 0.3 s before it
             Case{-5, 20, 60, 600, {0, 20, 0, 200}},        // negative: from 0
             Case{0, 0.1, 60, 600, {0, 60, 0, 600}},        // unknown length: to the end
             Case{0, 0, 60, 600, {0, 60, 0, 600}},
             Case{50, 30, 60, 600, {50, 10, 500, 100}},     // cut at the end
             Case{0, 0.01, 0.1, 600, {0, 0.3, 0, 1800}},    // never shorter than 0.3 s
             Case{std::nan(""), std::nan(""), 60, 600, {0, 60, 0, 600}},
         }) {
        AudioSettings audio;
        // A music path is set in every case, so only start and length vary.
        audio.musicPath = "/m.mp3";
        audio.musicStart = c.start;
        audio.musicDuration = c.duration;
        const MusicPlacement got = musicPlacement(audio, c.d, c.w);
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.duration);
        EXPECT_NEAR(got.start, c.expected.start, 1e-9);
        EXPECT_NEAR(got.duration, c.expected.duration, 1e-9);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9);
        EXPECT_NEAR(got.width, c.expected.width, 1e-9);
    }
}

}  // namespace
}  // namespace zv
