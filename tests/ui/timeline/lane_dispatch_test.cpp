// Lane content by kind and audio language, subtitle chip places, the hit arbiter's order.
#include <gtest/gtest.h>

#include "ui/timeline/lane_dispatch.h"
#include "ui/timeline/timeline_hits.h"

namespace zv {
namespace {

using K = TimelineV3TrackKind;

TEST(LaneDispatch, KindAndAudioLanguageDecideListEditabilityAndGroundClick)
{
    struct Case {
        K kind;
        bool dub;
        LaneContentPlan expected;
    };
    const std::vector<Case> cases = {
        {K::screenVideo, false, {LaneContentKind::screen, SubtitleSource::none, false, GroundClick::selectTrack}},
        {K::cameraVideo, true, {LaneContentKind::camera, SubtitleSource::none, false, GroundClick::selectTrack}},
        {K::audio, false, {LaneContentKind::audio, SubtitleSource::none, false, GroundClick::laneDrag}},
        {K::captions, true, {LaneContentKind::subtitles, SubtitleSource::original, false, GroundClick::nothing}},
        {K::captions, false, {LaneContentKind::subtitles, SubtitleSource::current, true, GroundClick::clearSubtitle}},
        {K::dubbing, true, {LaneContentKind::subtitles, SubtitleSource::current, true, GroundClick::clearSubtitle}},
        {K::dubbing, false, {LaneContentKind::dubClips, SubtitleSource::none, false, GroundClick::selectTrack}},
        {K::cameraMotion, false,
         {LaneContentKind::cameraMotion, SubtitleSource::none, false, GroundClick::clearSegmentAndSlice}},
        {K::overlay, true, {LaneContentKind::overlay, SubtitleSource::none, false, GroundClick::clearOverlay}},
        {K::effects, false, {LaneContentKind::effects, SubtitleSource::none, false, GroundClick::selectTrack}},
        {K::translation, false, {LaneContentKind::none, SubtitleSource::none, false, GroundClick::selectTrack}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(laneContentPlan(c.kind, c.dub), c.expected) << rawValue(c.kind) << " dub " << c.dub;
}

TEST(LaneDispatch, SubtitleChipPlaces)
{
    // A 60 s timeline on 600 points.
    SubtitleClip clip;
    clip.start = 10;
    clip.end = 13;
    const std::vector<ClipSlice> whole = {{Uuid::random(), 0, 60}};
    EXPECT_EQ(subtitleChipPlace(clip, whole, 600, 60), (SubtitleChipPlace{100, 30}));
    clip.end = 10.02;  // 0.2 points long: 16 points wide
    EXPECT_EQ(subtitleChipPlace(clip, whole, 600, 60).width, 16);
    // Starts inside a cut-out part: placed where the next kept part begins.
    const std::vector<ClipSlice> cut = {{Uuid::random(), 0, 5}, {Uuid::random(), 12, 60}};
    clip.start = 8;
    clip.end = 11;
    EXPECT_EQ(subtitleChipPlace(clip, cut, 600, 60), (SubtitleChipPlace{50, 30}));
    // After the last kept part: at the end of the timeline.
    clip.start = 70;
    clip.end = 72;
    EXPECT_EQ(subtitleChipPlace(clip, whole, 600, 60), (SubtitleChipPlace{600, 20}));
}

TEST(TimelineHits, OneArbiterKeepsTheOrder)
{
    using H = TimelineHit::Kind;
    TimelineHitInput in;
    in.rows = timelineRows({}, 1.0, 5, true);
    // Ruler 0–26, lanes 31–61 (select), 66–96 (ground), 101–131 (hidden), music 136–166.
    in.rows = {{TimelineRow::Kind::ruler, -1, 0, 26},
               {TimelineRow::Kind::lane, 0, 31, 30},
               {TimelineRow::Kind::lane, 1, 66, 30},
               {TimelineRow::Kind::lane, 2, 101, 30},
               {TimelineRow::Kind::music, -1, 136, 30}};
    in.lanes = {{true, GroundClick::selectTrack}, {true, GroundClick::clearOverlay}, {false, GroundClick::selectTrack}};
    in.w = 1000;
    in.height = 171;
    in.playheadX = 500;
    struct Case {
        double x, y;
        bool blade;
        TimelineHit expected;
    };
    const std::vector<Case> cases = {
        {100, 10, false, {H::ruler}},
        {505, 10, false, {H::playheadHead}},        // the head over the ruler
        {500 + 13, 5.5, false, {H::playheadHead}},  // inside the grown circle
        {500 + 14, 5.5, false, {H::ruler}},
        {505, 40, false, {H::laneRow, 0}},          // the line takes nothing
        {100, 70, false, {H::laneGround, 1, GroundClick::clearOverlay}},
        {100, 110, false, {H::area}},               // hidden or locked: falls to the area
        {100, 28, false, {H::area}},                // a gap between rows
        {100, 150, false, {H::area}},               // the music row's background
        {100, 40, true, {H::blade}},                // the blade over everything
        {505, 5, true, {H::blade}},
        {1001, 40, false, {H::none}},               // outside the area
        {100, 172, false, {H::none}},
    };
    for (const Case& c : cases) {
        in.blade = c.blade;
        EXPECT_EQ(hitTest(in, c.x, c.y), c.expected) << c.x << "," << c.y << " blade " << c.blade;
    }
    EXPECT_EQ(playheadCentreX(-3, 1000, 40), 0);
    EXPECT_EQ(playheadCentreX(50, 1000, 40), 1000);
    EXPECT_EQ(playheadCentreX(10, 1000, 40), 250);
}

}  // namespace
}  // namespace zv
