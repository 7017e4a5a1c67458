/*
 * Checks ZoomDirector's three stages: autoSegments turns mouse events into zoom shots, keyframes
 * turns shots into camera keys, and camera samples a view at a given time from those keys. Worked
 * examples on a 2880 × 1800 recording pin exact numbers. Table-driven cases on a 1000 × 500
 * recording probe grouping, recording edges and ordering. Guard cases feed NaN, infinities and
 * unusable zooms and require finite output. A last test reads one plan from four threads. Shot ids
 * are random, so plans are compared through Span or after copying ids across.
 */
#include "render/zoom_director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

// NaN and infinity feed the guard tests, which require every plan, key and view to stay finite
// whatever the input.
constexpr double kNaNDirector = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfDirector = std::numeric_limits<double>::infinity();
// Absolute tolerance for times, centres and zooms: they are sums such as 1.65 that a binary double
// holds only approximately.
constexpr double kTol = 1e-9;

// Control points (0,0) and (1,1) give a straight curve; tests expect it on hold keys and on the
// first key at time 0.
const CubicBezier kLinear{0, 0, 1, 1};

// Only the exact type text "down" makes a shot in automatic mode; EdgesOfTheRecording shows that
// "Down", "move" and "mark" do not.
MouseEvent down(double t, double x, double y) { return {t, "down", x, y}; }

// The defaults put a zoom-2 shot on the centre of the 1000 × 500 recording that most tests build;
// each call draws a fresh random id.
ZoomSegment shot(double start, double end, double zoom = 2, double cx = 500, double cy = 250)
{
    return {Uuid::random(), start, end, zoom, cx, cy};
}

// A segment without its random id, for comparing plans.
struct Span {
    double start;
    double end;
    double centerX;
    double centerY;
};

// Checks a plan against Spans within kTol, and every segment's zoom exactly against the single
// zoom given; ASSERT_EQ on the sizes returns before the loop could index past either vector.
void expectSpans(const std::vector<ZoomSegment>& actual, const std::vector<Span>& expected, double zoom)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        EXPECT_NEAR(actual[i].start, expected[i].start, kTol);
        EXPECT_NEAR(actual[i].end, expected[i].end, kTol);
        EXPECT_NEAR(actual[i].centerX, expected[i].centerX, kTol);
        EXPECT_NEAR(actual[i].centerY, expected[i].centerY, kTol);
        EXPECT_EQ(actual[i].zoom, zoom);
    }
}

// Curves are compared with EXPECT_EQ, so a key must carry exactly the CubicBezier built from the
// same control points.
void expectKeys(const std::vector<CameraKeyframe>& actual, const std::vector<CameraKeyframe>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i));
        EXPECT_NEAR(actual[i].t, expected[i].t, kTol);
        EXPECT_NEAR(actual[i].center.x, expected[i].center.x, kTol);
        EXPECT_NEAR(actual[i].center.y, expected[i].center.y, kTol);
        EXPECT_NEAR(actual[i].zoom, expected[i].zoom, kTol);
        EXPECT_EQ(actual[i].ease, expected[i].ease);
    }
}

void expectView(const CameraView& actual, const CameraView& expected)
{
    EXPECT_NEAR(actual.centerX, expected.centerX, kTol);
    EXPECT_NEAR(actual.centerY, expected.centerY, kTol);
    EXPECT_NEAR(actual.zoom, expected.zoom, kTol);
}

// The recording of the worked examples: 2880 × 1800 pixels with default settings.
ZoomDirector retinaDirector(double duration) { return ZoomDirector{RenderParams(), 2880, 1800, duration}; }

TEST(ZoomDirectorWorkedExample, OneClick)
{
    const ZoomDirector director = retinaDirector(10);
    const std::vector<ZoomSegment> segments = director.autoSegments({down(2.0, 1000, 500)});
    // At zoom 1.5 the view is 1920 × 1200, so the centre stays within x 960…1920 and y 600…1200,
    // and the click's y of 500 rises to 600; the shot opens 0.35 s before the click (2.0 − 1.65).
    expectSpans(segments, {{1.65, 4.75, 1000, 600}}, 1.5);

    const CubicBezier zoomIn(RenderParams().easeZoomIn);
    const CubicBezier zoomOut(RenderParams().easeZoomOut);
    const std::vector<CameraKeyframe> keys = director.keyframes(segments);
    // The keys are: the whole frame at 0; a hold on it until the shot starts; arrival 1 s later,
    // eased by the zoom-in curve; a hold on the shot until 1.15 s before its end (4.75 − 1.15 =
    // 3.6); then the return, eased by the zoom-out curve.
    expectKeys(keys, {
                         {0, {1440, 900}, 1, kLinear},
                         {1.65, {1440, 900}, 1, kLinear},
                         {2.65, {1000, 600}, 1.5, zoomIn},
                         {3.6, {1000, 600}, 1.5, kLinear},
                         {4.75, {1440, 900}, 1, zoomOut},
                     });

    // Before the first key and after the last, the camera keeps the end keys' views; at a key's
    // own time it gives exactly that key's view.
    expectView(director.camera(keys, -1), {1440, 900, 1});
    expectView(director.camera(keys, 1.0), {1440, 900, 1});
    expectView(director.camera(keys, 2.65), {1000, 600, 1.5});
    expectView(director.camera(keys, 3.1), {1000, 600, 1.5});
    expectView(director.camera(keys, 4.75), {1440, 900, 1});
    expectView(director.camera(keys, 99), {1440, 900, 1});
    // Half-way into the zoom-in the camera has left the centre but not yet arrived.
    const CameraView midway = director.camera(keys, 2.15);
    EXPECT_GT(midway.zoom, 1);
    EXPECT_LT(midway.zoom, 1.5);
    EXPECT_LT(midway.centerX, 1440);
    EXPECT_GT(midway.centerX, 1000);
}

TEST(ZoomDirectorWorkedExample, TwoGroupsWithAPan)
{
    const ZoomDirector director = retinaDirector(12);
    const std::vector<ZoomSegment> segments = director.autoSegments(
        {down(2.0, 1000, 500), down(3.0, 2500, 1500), down(4.0, 2550, 1500), down(9.0, 100, 100)});
    // The click at 3.0 lies 1500 pixels from the first target, so it becomes a new target, with
    // (2500, 1500) clamped to (1920, 1200); the click at 4.0 only lengthens that shot. The gap to
    // 9.0 starts a new group, whose (100, 100) is clamped to (960, 600). The first shot hands over
    // at 2.825, which is 0.175 s before the click at 3.0.
    expectSpans(segments, {{1.65, 2.825, 1000, 600}, {2.825, 6.75, 1920, 1200}, {8.65, 11.75, 960, 600}}, 1.5);

    const RenderParams p;
    const CubicBezier zoomIn(p.easeZoomIn), zoomOut(p.easeZoomOut), pan(p.easePan);
    const CameraPoint mid{1440, 900};
    // The first shot lasts only 1.175 s, so its arrival comes 0.705 s in (60 % of it, 2.355)
    // rather than after a full second. The touching second shot is reached by a pan 0.9 s after it
    // starts (2.825 + 0.9 = 3.725), with no zoom-out between the two shots.
    expectKeys(director.keyframes(segments), {
                                                 {0, mid, 1, kLinear},
                                                 {1.65, mid, 1, kLinear},
                                                 {2.355, {1000, 600}, 1.5, zoomIn},
                                                 {2.825, {1000, 600}, 1.5, kLinear},
                                                 {3.725, {1920, 1200}, 1.5, pan},
                                                 {5.6, {1920, 1200}, 1.5, kLinear},
                                                 {6.75, mid, 1, zoomOut},
                                                 {8.65, mid, 1, kLinear},
                                                 {9.65, {960, 600}, 1.5, zoomIn},
                                                 {10.6, {960, 600}, 1.5, kLinear},
                                                 {11.75, mid, 1, zoomOut},
                                             });
}

// One table row: the recording's duration, its input events and the expected plan, named for
// SCOPED_TRACE.
struct PlanCase {
    const char* name;
    double duration;
    std::vector<MouseEvent> events;
    std::vector<Span> expected;
};

// 1000 × 500 pixels at zoom 2: the centre stays within x 250…750 and y 125…375.
RenderParams tableParams(double leadIn)
{
    RenderParams p;
    p.zoom = 2;
    p.leadInSeconds = leadIn;
    // With these values each shot ends 2 s after its group's last click (1 s hold plus 1 s
    // zoom-out), and a gap longer than 2 s starts a new group.
    p.holdAfterLastClick = 1;
    p.zoomOutDuration = 1;
    p.regroupWindow = 2;
    p.retargetDistancePct = 0.25;  // 250 pixels
    return p;
}

// Builds a 1000 × 500 director for each row, because duration is a constructor argument, and
// checks every segment at the table's zoom.
void runPlanCases(const RenderParams& params, const std::vector<PlanCase>& cases)
{
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomDirector director{params, 1000, 500, c.duration};
        expectSpans(director.autoSegments(c.events), c.expected, params.zoom);
    }
}

TEST(ZoomDirectorAutoSegments, GroupsAndTargets)
{
    // Traces with lead-in 0.5: a group from 2 to 4 runs 1.5…6 (4 + 1 + 1). A click at 4.25 would
    // start at 3.75 but waits for the earlier end at 4. A new target takes over half a lead-in
    // before its click (3 − 0.25 = 2.75). A vertical move of 240 pixels stays under the 250-pixel
    // threshold, which comes from the width. With a target at 300, clicks at 500 and then 600 are
    // measured 200 and 300 pixels from it. A switch due at 1.85 moves to 2.0, so the first shot
    // keeps 0.5 s.
    runPlanCases(
        tableParams(0.5),
        {
            {"a gap equal to the window stays in the group", 20, {down(2, 500, 250), down(4, 500, 250)},
             {{1.5, 6, 500, 250}}},
            {"a longer gap starts a new group that waits for the previous shot", 20,
             {down(2, 500, 250), down(4.25, 500, 250)},
             {{1.5, 4, 500, 250}, {4, 6.25, 500, 250}}},
            {"a move of exactly the threshold only lengthens the shot", 20, {down(2, 300, 250), down(3, 550, 250)},
             {{1.5, 5, 300, 250}}},
            {"a farther click becomes a touching target", 20, {down(2, 300, 250), down(3, 551, 250)},
             {{1.5, 2.75, 300, 250}, {2.75, 5, 551, 250}}},
            {"vertical moves are measured against the width", 20, {down(2, 500, 130), down(3, 500, 370)},
             {{1.5, 5, 500, 130}}},
            {"distance counts from the latest target, not the latest click", 20,
             {down(2, 300, 250), down(2.5, 500, 250), down(3, 600, 250)},
             {{1.5, 2.75, 300, 250}, {2.75, 5, 600, 250}}},
            {"a target right before the next still keeps half a second", 20, {down(2, 300, 250), down(2.1, 700, 250)},
             {{1.5, 2.0, 300, 250}, {2.0, 4.1, 700, 250}}},
            {"positions are clamped to the view", 20, {down(2, -40, 900)}, {{1.5, 4, 250, 375}}},
        });
}

TEST(ZoomDirectorAutoSegments, EdgesOfTheRecording)
{
    // With lead-in 0.25, a click at 10 ends its shot at the recording's end, and the start moves
    // back to 9.5 so the shot still lasts 0.5 s. A click at 0.1 starts at 0 instead of −0.15.
    // Times just outside 0…10 and a 0.3 s recording give no shot.
    runPlanCases(tableParams(0.25),
                 {
                     {"a click at the end starts half a second before it", 10, {down(10, 500, 250)},
                      {{9.5, 10, 500, 250}}},
                     {"a click inside the lead-in starts at 0", 10, {down(0.1, 500, 250)}, {{0, 2.1, 500, 250}}},
                     {"clicks at 0 and at the end count", 10, {down(0, 500, 250), down(10, 500, 250)},
                      {{0, 2, 500, 250}, {9.5, 10, 500, 250}}},
                     {"clicks outside the recording and other event types are ignored", 10,
                      {down(-0.1, 500, 250), down(10.01, 500, 250), {5, "move", 500, 250}, {5, "mark", 500, 250},
                       {5, "Down", 500, 250}},
                      {}},
                     {"no events", 10, {}, {}},
                     {"a recording shorter than the minimum shot", 0.3, {down(0.1, 500, 250)}, {}},
                 });
}

TEST(ZoomDirectorAutoSegments, ASkippedShotDoesNotHoldTheNextOneBack)
{
    // Each click forms its own group because every gap exceeds 0.1. The first shot runs 1.65…2.1.
    // The second would run 2.1…2.4, shorter than 0.5 s, and is dropped. The third then starts at
    // its own 2.5 − 0.35 = 2.15, not at the dropped shot's end.
    RenderParams p = tableParams(0.35);
    p.holdAfterLastClick = 0;
    p.zoomOutDuration = 0.1;
    p.regroupWindow = 0.1;
    const ZoomDirector director{p, 1000, 500, 20};
    // The middle click would start at the first shot's end (2.1) and last only 0.3 s.
    expectSpans(director.autoSegments({down(2, 500, 250), down(2.3, 500, 250), down(2.5, 500, 250)}),
                {{1.65, 2.1, 500, 250}, {2.15, 2.6, 500, 250}}, 2);
}

TEST(ZoomDirectorAutoSegments, InManualModeMarkersAreThePlansClicks)
{
    // One recording's events: clicks and markers at the same moments and places, so that each
    // mode's plan can be compared with the plan of plain clicks.
    const std::vector<std::pair<double, std::pair<double, double>>> moments = {
        {2.0, {1000, 500}}, {3.0, {2500, 1500}}, {4.0, {2550, 1500}}, {9.0, {100, 100}}, {11.5, {2800, 40}}};
    // The same five moments, once as "down" clicks and once as "mark" markers, so that manual mode
    // on markers can be checked against automatic mode on clicks.
    std::vector<MouseEvent> clicks, markers, mixed;
    for (const auto& [t, p] : moments) {
        clicks.push_back(down(t, p.first, p.second));
        markers.push_back({t, "mark", p.first, p.second});
    }
    // Clicks between the markers, as a manual take holds them: never a target there.
    mixed = markers;
    // These clicks come after the markers and out of time order, so the manual plan must also pass
    // over clicks and sort by time.
    mixed.push_back(down(6.5, 700, 700));
    mixed.push_back(down(0.5, 20, 20));

    ZoomDirector director = retinaDirector(12);
    const std::vector<ZoomSegment> fromClicks = director.autoSegments(clicks);
    // Four shots: the three from TwoGroupsWithAPan's first four clicks, plus one for the click at
    // 11.5.
    ASSERT_EQ(fromClicks.size(), 4u);
    EXPECT_TRUE(director.autoSegments(markers).empty()) << "automatic mode: markers make no shot";

    director.manualZoom = true;
    EXPECT_TRUE(director.autoSegments(clicks).empty()) << "manual mode: clicks make no shot";
    for (const auto* events : {&markers, &mixed}) {
        const std::vector<ZoomSegment> fromMarkers = director.autoSegments(*events);
        ASSERT_EQ(fromMarkers.size(), fromClicks.size());
        for (size_t i = 0; i < fromClicks.size(); ++i) {
            // Ids are random in each plan, so the id is copied across before the whole segment is
            // compared.
            ZoomSegment sameId = fromMarkers[i];
            sameId.id = fromClicks[i].id;
            EXPECT_EQ(sameId, fromClicks[i]) << i;
        }
    }
}

TEST(ZoomDirectorAutoSegments, UnsortedClicksPlanAsSortedWithFreshIds)
{
    const ZoomDirector director = retinaDirector(12);
    const std::vector<MouseEvent> sorted = {down(2.0, 1000, 500), down(3.0, 2500, 1500), down(4.0, 2550, 1500),
                                            down(9.0, 100, 100)};
    const std::vector<ZoomSegment> a = director.autoSegments(sorted);
    // The same clicks, shuffled; the plan must still match position by position.
    const std::vector<ZoomSegment> b = director.autoSegments({sorted[3], sorted[1], sorted[0], sorted[2]});
    ASSERT_EQ(a.size(), b.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < a.size(); ++i) {
        ZoomSegment withSameId = b[i];
        withSameId.id = a[i].id;
        EXPECT_EQ(withSameId, a[i]) << i;
        ids.insert(a[i].id.text());
        ids.insert(b[i].id.text());
    }
    // The set reaches twice the count only if every id in both plans is distinct, so each call
    // draws new ids.
    EXPECT_EQ(ids.size(), 2 * a.size());
}

// Expected keys are given as a time and a curve name; the loop works out the zoom each one should
// have.
struct KeyCase {
    const char* name;
    std::vector<ZoomSegment> segments;
    // Times and curves of the keys after the first (0, frame centre, 1, linear).
    std::vector<std::pair<double, const char*>> keys;
};

TEST(ZoomDirectorKeyframes, HoldsChainsAndReturns)
{
    const ZoomDirector director{RenderParams(), 1000, 500, 20};
    // Shots of 0.1 s or less, of zero length, or ending before they start give no keys. For
    // shot(2, 2.125), arrival falls 60 % of the way in (2.075), and a hold 1.15 s before the end
    // would come earlier still, so there is none. The gaps 0.0625 and −0.5 are under 0.08 s, so
    // the camera holds until the first end at 3, then pans to arrive 0.9 s after the second start
    // (3.9625, 3.4). A 0.125 s gap instead returns to the whole frame at 3.
    const std::vector<KeyCase> cases = {
        {"no shots", {}, {}},
        {"shots of 0.1 s or less are ignored", {shot(2, 2.0625), shot(3, 3), shot(5, 4)}, {}},
        {"a short shot has no hold key", {shot(2, 2.125)}, {{2, "linear"}, {2.075, "in"}, {2.125, "out"}}},
        {"a shot from 0 needs no hold key", {shot(0, 4)}, {{1, "in"}, {2.85, "linear"}, {4, "out"}}},
        {"a gap under 0.08 s chains into a pan",
         {shot(1, 3), shot(3.0625, 6)},
         {{1, "linear"}, {2, "in"}, {3, "linear"}, {3.9625, "pan"}, {4.85, "linear"}, {6, "out"}}},
        {"an overlap chains too",
         {shot(1, 3), shot(2.5, 6)},
         {{1, "linear"}, {2, "in"}, {3, "linear"}, {3.4, "pan"}, {4.85, "linear"}, {6, "out"}}},
        {"a wider gap zooms out and in again",
         {shot(1, 3), shot(3.125, 6)},
         {{1, "linear"}, {2, "in"}, {3, "out"}, {3.125, "linear"}, {4.125, "in"}, {4.85, "linear"}, {6, "out"}}},
        {"shots in any order are taken by start",
         {shot(3.125, 6), shot(0.5, 0.55), shot(1, 3)},
         {{1, "linear"}, {2, "in"}, {3, "out"}, {3.125, "linear"}, {4.125, "in"}, {4.85, "linear"}, {6, "out"}}},
    };
    const RenderParams p;
    // Maps the table's names to the curves RenderParams supplies; any other name, "linear"
    // included, gives kLinear.
    const auto curve = [&](std::string name) {
        if (name == "in") return CubicBezier(p.easeZoomIn);
        if (name == "out") return CubicBezier(p.easeZoomOut);
        if (name == "pan") return CubicBezier(p.easePan);
        return kLinear;
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CameraKeyframe> keys = director.keyframes(c.segments);
        ASSERT_EQ(keys.size(), c.keys.size() + 1);
        // Every plan starts from the whole frame at time 0 with a straight curve.
        EXPECT_EQ(keys[0], (CameraKeyframe{0, {500, 250}, 1, kLinear}));
        for (size_t i = 0; i < c.keys.size(); ++i) {
            SCOPED_TRACE("key " + std::to_string(i + 1));
            EXPECT_NEAR(keys[i + 1].t, c.keys[i].first, kTol);
            EXPECT_EQ(keys[i + 1].ease, curve(c.keys[i].second));
            // Return and hold-before keys look at the whole frame; the others at the shot.
            const bool whole = std::string(c.keys[i].second) == "out" ||
                               (std::string(c.keys[i].second) == "linear" && keys[i].zoom == 1);
            // keys[i] is the key before keys[i + 1], so a linear key after a zoom-1 key is the
            // hold before a zoom-in; every other key that is not a return uses the shots' zoom of
            // 2.
            EXPECT_EQ(keys[i + 1].zoom, whole ? 1 : 2);
        }
    }
}

TEST(ZoomDirectorKeyframes, ShotCentresAreClampedToTheirView)
{
    const ZoomDirector director{RenderParams(), 1000, 500, 20};
    struct Case {
        double zoom, x, y;
        CameraPoint expected;
    };
    // Zoom z gives a 1000/z × 500/z view whose centre keeps half of it from each edge: zoom 4
    // limits x to 125…875 and y to 62.5…437.5. Zoom 0.5 gives a 2000 × 1000 view, so 1000 − 1000 =
    // 0 and 500 − 500 = 0. A NaN centre falls back to the frame centre.
    const Case cases[] = {
        {2, 0, 0, {250, 125}},       {2, 1000, 500, {750, 375}}, {2, 600, 300, {600, 300}},
        {1, 100, 400, {500, 250}},   {4, -50, 900, {125, 437.5}},
        {0.5, 700, 100, {0, 0}},  // a view wider than the recording: the far edge minus the half view
        {2, kNaNDirector, kNaNDirector, {500, 250}},
    };
    for (const Case& c : cases) {
        // keys[2] is the arrival key, after the start key at 0 and the hold until 1.
        const std::vector<CameraKeyframe> keys = director.keyframes({shot(1, 5, c.zoom, c.x, c.y)});
        ASSERT_GE(keys.size(), 3u);
        EXPECT_EQ(keys[2].center, c.expected) << c.zoom << " " << c.x << " " << c.y;
        EXPECT_EQ(keys[2].zoom, c.zoom);
    }
}

TEST(ZoomDirectorCamera, EmptyPlanStaysOnTheWholeFrame)
{
    const ZoomDirector director{RenderParams(), 1000, 500, 20};
    const std::vector<CameraKeyframe> keys = director.keyframes(director.autoSegments({}));
    ASSERT_EQ(keys.size(), 1u);
    // A one-key plan gives the whole frame at any time; an empty key list does too.
    for (double t : {-3.0, 0.0, 4.5, 1e6}) expectView(director.camera(keys, t), {500, 250, 1});
    expectView(director.camera({}, 2), {500, 250, 1});
}

TEST(ZoomDirectorCamera, OutsideTheKeysTheEndKeyIsReturnedUnclamped)
{
    const ZoomDirector director{RenderParams(), 1000, 500, 20};
    const std::vector<CameraKeyframe> keys = {{1, {0, 0}, 2, kLinear}, {2, {1000, 500}, 2, kLinear}};
    // At and before the first key the view is that key's own, even with a centre of (0, 0) that
    // zoom 2 would not allow between keys.
    expectView(director.camera(keys, 0.5), {0, 0, 2});
    expectView(director.camera(keys, 1), {0, 0, 2});
    expectView(director.camera(keys, 7), {1000, 500, 2});
    // Between the keys the centre is clamped to the view.
    expectView(director.camera(keys, 1.1), {250, 125, 2});
    expectView(director.camera(keys, 1.9), {750, 375, 2});
}

TEST(ZoomDirectorCamera, InterpolationBetweenKeys)
{
    const ZoomDirector director{RenderParams(), 1000, 500, 20};

    // Zoom moves evenly on a logarithmic scale: half-way from 1 to 4 is 2.
    const std::vector<CameraKeyframe> zoomKeys = {{0, {500, 250}, 1, kLinear}, {2, {500, 250}, 4, kLinear}};
    // exp of the midpoint of ln 1 and ln 4 is 2; a quarter of the way along, exp(ln 4 / 4), is √2.
    EXPECT_NEAR(director.camera(zoomKeys, 1).zoom, 2, kTol);
    EXPECT_NEAR(director.camera(zoomKeys, 0.5).zoom, std::sqrt(2.0), 1e-5);  // the curve solver stops within 1e-6

    // The destination key's curve shapes the move, not the departure key's.
    const CubicBezier arriving(0.3, 0, 0.12, 1);
    // The departure key carries a very different curve, so a result shaped by it would miss the
    // expected value; the 10-pixel check shows the arriving curve is far from linear at 0.5.
    const std::vector<CameraKeyframe> panKeys = {{0, {300, 250}, 2, CubicBezier(0.9, 0.1, 0.9, 0.1)},
                                                 {1, {700, 250}, 2, arriving}};
    const double x = director.camera(panKeys, 0.5).centerX;
    EXPECT_NEAR(x, 300 + 400 * arriving.y(0.5), kTol);
    EXPECT_GT(std::abs(x - 500), 10);

    // Keys closer than 0.0001 s: the later key's values.
    const std::vector<CameraKeyframe> sameTime = {
        {0, {500, 250}, 1, kLinear}, {1, {400, 200}, 2, kLinear}, {1.00005, {600, 300}, 4, kLinear}};
    expectView(director.camera(sameTime, 1.00002), {600, 300, 4});
}

// A view passes only if all three values are finite and its zoom is above zero.
void expectFinite(const CameraView& view, const std::string& where)
{
    EXPECT_TRUE(std::isfinite(view.centerX) && std::isfinite(view.centerY) && std::isfinite(view.zoom)) << where;
    EXPECT_GT(view.zoom, 0) << where;
}

TEST(ZoomDirectorGuards, NoNonFiniteNumbersComeOut)
{
    struct Case {
        const char* name;
        double zoom;
        double width, height, duration;
        std::vector<MouseEvent> events;
        std::vector<ZoomSegment> segments;  // planned alongside the clicks' shots
        std::vector<double> ease = {0.3, 0, 0.12, 1};
    };
    const std::vector<MouseEvent> clicks = {down(2, 100, 100), down(2.5, 900, 400), down(7, 500, 250)};
    // Each row breaks one input: a zoom of 0, below 0, so small that 1000 / zoom overflows, or
    // huge; NaN or infinite click positions and times; shots with NaN centres or infinite times; a
    // zero-sized recording; no or negative duration; or curve control points near the limits of a
    // double.
    const std::vector<Case> cases = {
        {"zoom of 1", 1, 1000, 500, 10, clicks, {}},
        {"single click", 1.5, 1000, 500, 10, {down(3, 10, 10)}, {}},
        {"clicks outside the duration", 1.5, 1000, 500, 10, {down(-5, 1, 1), down(50, 1, 1)}, {}},
        {"empty event list", 1.5, 1000, 500, 10, {}, {}},
        {"unsorted events", 1.5, 1000, 500, 10, {clicks[2], clicks[0], clicks[1]}, {}},
        {"zero zoom", 0, 1000, 500, 10, clicks, {shot(1, 4, 0)}},
        {"negative zoom", -2, 1000, 500, 10, clicks, {shot(1, 4, -2)}},
        {"zoom so small the view overflows", 1e-310, 1000, 500, 10, clicks, {shot(1, 4, 1e-310)}},
        {"huge zoom", 1e300, 1000, 500, 10, clicks, {shot(1, 4, 1e300)}},
        {"click positions that are not numbers", 1.5, 1000, 500, 10,
         {down(2, kNaNDirector, 5), down(3, 5, kInfDirector), down(kNaNDirector, 5, 5)}, {}},
        {"shot with a centre that is not a number", 1.5, 1000, 500, 10, {}, {shot(1, 4, 2, kNaNDirector, kNaNDirector)}},
        {"shots with infinite or undefined times", 1.5, 1000, 500, 10, {},
         {shot(-kInfDirector, 2), shot(3, kInfDirector), shot(kNaNDirector, 5), shot(6, kNaNDirector)}},
        {"zero-sized recording", 1.5, 0, 0, 10, clicks, {}},
        {"no duration", 1.5, 1000, 500, 0, clicks, {}},
        {"negative duration", 1.5, 1000, 500, -4, clicks, {}},
        {"extreme curve control points", 1.5, 1000, 500, 10, clicks, {},
         {1e308, -1e308, -1e308, 1e308}},
    };
    // The sample times include both infinities, NaN, and points before, inside and after the
    // plans.
    const std::vector<double> times = {-kInfDirector, -1, 0, 0.3, 1, 1.7, 2.2, 2.9, 3.5, 4.4, 6, 8, 9.9, 10, 40, kInfDirector, kNaNDirector};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderParams p;
        p.zoom = c.zoom;
        // All three curves take the row's control points, so the extreme row exercises each of
        // them.
        p.easeZoomIn = p.easeZoomOut = p.easePan = c.ease;
        const ZoomDirector director{p, c.width, c.height, c.duration};

        std::vector<ZoomSegment> segments = director.autoSegments(c.events);
        for (const ZoomSegment& s : segments) {
            EXPECT_TRUE(std::isfinite(s.start) && std::isfinite(s.end) && std::isfinite(s.centerX) &&
                        std::isfinite(s.centerY));
            EXPECT_TRUE(std::isfinite(s.zoom) && s.zoom > 0);
        }
        // Hand-made shots join the planned ones, so keyframes receives both at once.
        segments.insert(segments.end(), c.segments.begin(), c.segments.end());

        const std::vector<CameraKeyframe> keys = director.keyframes(segments);
        ASSERT_FALSE(keys.empty());
        for (const CameraKeyframe& k : keys) {
            // Key times are only required not to be NaN, while centres and zooms must be finite
            // and the zoom positive.
            EXPECT_FALSE(std::isnan(k.t));
            EXPECT_TRUE(std::isfinite(k.center.x) && std::isfinite(k.center.y) && std::isfinite(k.zoom) && k.zoom > 0);
        }
        for (double t : times) expectFinite(director.camera(keys, t), "t=" + std::to_string(t));
    }
}

TEST(ZoomDirectorGuards, AnUnusableZoomPlansShotsOfTheWholeFrame)
{
    // 1e-310 is below the smallest normal double, so 1000 / 1e-310 overflows just as a zero zoom
    // fails; each of these zooms falls back to a zoom-1 shot on the frame centre.
    for (double zoom : {0.0, -1.5, 1e-310}) {
        RenderParams p;
        p.zoom = zoom;
        const ZoomDirector director{p, 1000, 500, 10};
        const std::vector<ZoomSegment> segments = director.autoSegments({down(2, 100, 50)});
        ASSERT_EQ(segments.size(), 1u) << zoom;
        EXPECT_EQ(segments[0].zoom, 1) << zoom;
        EXPECT_EQ(segments[0].centerX, 500) << zoom;
        EXPECT_EQ(segments[0].centerY, 250) << zoom;
    }
}

TEST(ZoomDirectorConcurrency, ManyFrameWorkersReadOnePlan)
{
    const ZoomDirector director = retinaDirector(12);
    const std::vector<CameraKeyframe> keys = director.keyframes(director.autoSegments(
        {down(2.0, 1000, 500), down(3.0, 2500, 1500), down(4.0, 2550, 1500), down(9.0, 100, 100)}));

    std::vector<CameraView> expected;
    // Reference views for 0…11.99 s in 0.01 s steps, taken on one thread before any worker starts.
    for (int i = 0; i < 1200; ++i) expected.push_back(director.camera(keys, i / 100.0));

    // One counter per worker, so no two threads ever write the same int.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            // Workers walk the times in reverse order from the reference pass and compare with ==
            // rather than a tolerance, so concurrent reads must give identical views.
            for (int i = 1199; i >= 0; --i)
                if (!(director.camera(keys, i / 100.0) == expected[i])) ++mismatches[w];
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zv
