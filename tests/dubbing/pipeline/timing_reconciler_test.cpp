/*
 * Tests for the timing reconciler and the anchor helpers. reconcileTiming takes the units,
 * candidate anchor times, the video length and a log vector, and returns one Placement per unit
 * while appending human-readable lines to the log. The cases check the global rate, its clamp, the
 * anchor window, overruns, failed lines and the tail warning. eventAnchors gathers click times and
 * zoom starts from the project, and anchorsOnWordsClock shifts them by the recording's aux offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/file_io.h"
#include "dubbing/engine/engine_fixture.h"
#include "dubbing/pipeline/dub_outputs.h"
#include "dubbing/pipeline/timing_reconciler.h"
#include "model/recording_files.h"
#include "model/zoom_segment.h"

namespace zv::DubTimingReconciler {
// googletest finds PrintTo by argument-dependent lookup, so it must sit in Placement's own
// namespace for failed expectations to print placements readably.
inline void PrintTo(const Placement& p, std::ostream* out)
{
    *out << "{" << p.start << ", " << p.stretch << ", \"" << p.flag << "\", " << p.slot << "}";
}
}  // namespace zv::DubTimingReconciler

namespace zv::DubPipeline {
namespace {

using DubTimingReconciler::Placement;
using DubTimingReconciler::reconcileTiming;
// Used as the video length where a case should never trigger the tail warning; the test below
// shows an infinite or NaN length gives none.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a unit with only the timing fields set; its texts stay empty because reconcileTiming
// reads only timings.
DubUnit unit(int64_t i, double srcStart, double srcEnd, double gapAfter, double tgtDuration)
{
    DubUnit u;
    u.i = i;
    u.srcStart = srcStart;
    u.srcEnd = srcEnd;
    u.gapAfter = gapAfter;
    u.tgtDuration = tgtDuration;
    return u;
}

TEST(ReconcileTiming, TheWorkedExampleGivesItsPlacementsAndLogLines)
{
    const std::vector<DubUnit> units = {unit(0, 1.0, 3.0, 0.2, 2.6), unit(1, 3.2, 5.0, 1.0, 2.0)};
    std::vector<std::string> log;
    const std::vector<Placement> placements = reconcileTiming(units, {1.3, 3.25}, 10.0, log);

    ASSERT_EQ(placements.size(), 2u);
    const double rate = 4.6 / 4.5;
    EXPECT_DOUBLE_EQ(placements[0].start, 1.3);
    EXPECT_NEAR(placements[0].slot, 1.9, 1e-12);
    EXPECT_NEAR(placements[0].stretch, 1 / (1.08 * rate), 1e-12);
    EXPECT_EQ(placements[0].flag, "tooLong");
    const double cursor = 1.3 + 2.6 / (1.08 * rate);
    EXPECT_NEAR(placements[1].start, cursor, 1e-12);
    EXPECT_NEAR(placements[1].slot, 5.5 - cursor, 1e-12);
    // The slot of about 1.84 s is shorter than the 2.0 s clip, so the stretch is about 0.92
    // (logged as 1.08×) and the clip ends exactly at 5.5.
    EXPECT_NEAR(placements[1].stretch, (5.5 - cursor) / 2.0, 1e-12);
    EXPECT_EQ(placements[1].flag, "");
    EXPECT_NEAR(placements[1].start + 2.0 * placements[1].stretch, 5.5, 1e-12);

    const std::vector<std::string> expected = {
        "全局语速 1.02×(TTS 总长 4.6s / 原声可用 4.5s)—— 全片统一速率,跟随原声节奏",
        "段 1:原 1.00–3.00s|TTS 2.60s|可用 1.90s → 落 1.30s 速 1.10× ⚓锚 ⚠️超长",
        "段 2:原 3.20–5.00s|TTS 2.00s|可用 1.84s → 落 3.66s 速 1.08×",
    };
    EXPECT_EQ(log, expected);
}

TEST(ReconcileTiming, RateClampAnchorWindowAndFailedLinesFollowTheRules)
{
    struct Case {
        const char* name;
        std::vector<DubUnit> units;
        std::vector<double> anchors;
        std::vector<Placement> expected;
        bool rateLine;
    };
    // Source start for the anchor cases. The cases show that anchors up to 0.6 s away either way
    // are taken, that 0.05 s is too close to move, and that 0.08 s is not. A tie goes to the
    // earlier anchor.
    const double s = 1.0;
    const std::vector<Case> cases = {
        // T/A = 1.3: the rate stops at 1.15, the line at 1.08 × 1.15.
        {"rate clamp", {unit(0, 0, 2, 0, 2.6)}, {}, {{0, 1 / (1.08 * 1.15), "", 2}}, true},
        // A = 0.05 ≤ 0.1: rate 1 whatever T is; the slot floor 0.25 applies.
        {"tiny units", {unit(0, 0, 0.05, 0, 5)}, {}, {{0, 1 / 1.08, "tooLong", 0.25}}, false},
        {"short line", {unit(0, 0, 2, 0, 1)}, {}, {{0, 1, "", 2}}, false},
        {"anchor at -0.6", {unit(0, s, 3, 0, 1)}, {s - 0.6}, {{s - 0.6, 1, "", 3 - (s - 0.6)}}, false},
        {"anchor at +0.6", {unit(0, s, 3, 0, 1)}, {s + 0.6}, {{s + 0.6, 1, "", 3 - (s + 0.6)}}, false},
        {"anchor past -0.6", {unit(0, s, 3, 0, 1)}, {s - 0.6 - 1e-9}, {{s, 1, "", 2}}, false},
        {"anchor past +0.6", {unit(0, s, 3, 0, 1)}, {s + 0.6 + 1e-9}, {{s, 1, "", 2}}, false},
        {"anchor 0.05 away", {unit(0, s, 3, 0, 1)}, {s + 0.05}, {{s, 1, "", 2}}, false},
        {"anchor 0.08 away", {unit(0, s, 3, 0, 1)}, {s + 0.08}, {{s + 0.08, 1, "", 3 - (s + 0.08)}}, false},
        {"tie goes earlier", {unit(0, s, 3, 0, 1)}, {0.75, 1.25}, {{0.75, 1, "", 2.25}}, false},
        {"nearest wins", {unit(0, s, 3, 0, 1)}, {0.5, 1.25, 1.5}, {{1.25, 1, "", 1.75}}, false},
        // The second line overran: the third starts at the cursor with the 0.25 floor.
        {"overrun shrinks the slot",
         {unit(0, 0, 1, 0, 3), unit(1, 1, 1.2, 0, 1)},
         {},
         {{0, 1 / (1.08 * 1.15), "tooLong", 1}, {3 / (1.08 * 1.15), 1 / (1.08 * 1.15), "tooLong", 0.25}},
         true},
        // A failed line (T = 2.2, A = 2: rate 1.1) plays at the rate, is never flagged and
        // does not move the cursor beyond its start.
        {"failed line",
         {unit(0, 0, 1, 0, 2.2), unit(1, 1, 2, 0, 0)},
         {},
         {{0, 1 / (1.08 * 1.1), "tooLong", 1}, {2.2 / (1.08 * 1.1), 1 / 1.1, "", 0.25}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        const auto got = reconcileTiming(c.units, c.anchors, kInf, log);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].start, c.expected[k].start, 1e-9) << k;
            EXPECT_NEAR(got[k].stretch, c.expected[k].stretch, 1e-9) << k;
            EXPECT_EQ(got[k].flag, c.expected[k].flag) << k;
            EXPECT_NEAR(got[k].slot, c.expected[k].slot, 1e-9) << k;
        }
        // The global-rate line is logged only when the cases mark rateLine, that is, where T/A
        // exceeds 1. Otherwise the log holds one line per unit.
        EXPECT_EQ(log.size(), c.units.size() + (c.rateLine ? 1 : 0));
        if (std::string(c.name) == "rate clamp") {
            EXPECT_EQ(log[0].rfind("全局语速 1.15×", 0), 0u) << log[0];
        }
    }
}

// A 3 s clip stretched by 1 / (1.08 × 1.15) ends at 3/1.242 ≈ 2.42 s, past a 2.00 s video.
TEST(ReconcileTiming, TheTailWarningNeedsAFiniteVideoLength)
{
    const std::vector<DubUnit> units = {unit(0, 0, 2, 0, 3)};
    for (const double video : {kInf, -kInf, std::nan("")}) {
        std::vector<std::string> log;
        reconcileTiming(units, {}, video, log);
        for (const std::string& line : log) EXPECT_EQ(line.find("旁白尾端"), std::string::npos) << line;
    }
    std::vector<std::string> log;
    reconcileTiming(units, {}, 2.0, log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "⚠️ 旁白尾端 2.42s 超出视频 2.00s,超出部分播放/导出时会被裁掉");
    // Within 0.05 s of the end: nothing.
    log.clear();
    // This clip ends at 2.0, only 0.04 s past 1.96, so only the unit's own line is logged.
    reconcileTiming({unit(0, 0, 2, 0, 2.0)}, {}, 1.96, log);
    EXPECT_EQ(log.size(), 1u);

    log.clear();
    // No units yields no placements and no log lines, even with a finite video length.
    EXPECT_TRUE(reconcileTiming({}, {}, 1.0, log).empty());
    EXPECT_TRUE(log.empty());
}

class EventAnchorsTest : public testing::EngineTest {};

// Only "down" events and zoom starts count. Equal times stay as duplicates, and the result is
// sorted. The string "false" leaves anchors on, and only a boolean false turns them off.
TEST_F(EventAnchorsTest, ClicksAndZoomStartsSortedUnlessSwitchedOffByABoolean)
{
    ASSERT_TRUE(writeEventsFile(project(), {{2.0, "down", 1, 1},
                                            {0.5, "move", 1, 1},
                                            {1.0, "down", 1, 1},
                                            {1.5, "mark", 1, 1},
                                            {1.0, "down", 2, 2}}));
    ASSERT_TRUE(writeZoomFile(project(), {ZoomSegment{Uuid::random(), 1.2, 2, 1.5, 0, 0},
                                          ZoomSegment{Uuid::random(), 0.2, 1, 1.5, 0, 0}}));
    const std::vector<double> all = {0.2, 1.0, 1.0, 1.2, 2.0};
    EXPECT_EQ(eventAnchors(project()), all);

    setSetting("zorvella.eventAnchors", std::string("false"));
    EXPECT_EQ(eventAnchors(project()), all);
    setSetting("zorvella.eventAnchors", true);
    EXPECT_EQ(eventAnchors(project()), all);
    setSetting("zorvella.eventAnchors", false);
    EXPECT_TRUE(eventAnchors(project()).empty());
}

TEST_F(EventAnchorsTest, UnreadableOrMoveOnlySourcesAddNothing)
{
    ASSERT_TRUE(writeEventsFile(project(), {{0.5, "move", 1, 1}, {0.7, "mark", 1, 1}}));
    EXPECT_TRUE(eventAnchors(project()).empty());

    // This events file is truncated JSON, so it contributes nothing, while the zoom file is still
    // read.
    ASSERT_TRUE(writeFileAtomically(project() / "events.json", "[{\"t\": 1.0, \"type\": \"down\"}"));
    ASSERT_TRUE(writeZoomFile(project(), {ZoomSegment{Uuid::random(), 0.4, 1, 1.5, 0, 0}}));
    EXPECT_EQ(eventAnchors(project()), std::vector<double>{0.4});

    ASSERT_TRUE(writeEventsFile(project(), {{0.9, "down", 1, 1}}));
    ASSERT_TRUE(writeFileAtomically(project() / "zoom.json", "not json"));
    EXPECT_EQ(eventAnchors(project()), std::vector<double>{0.9});
}

TEST_F(EventAnchorsTest, AnchorsMoveOntoTheMicrophonesClock)
{
    // "aux.mov" started 0.25 s after "raw.mov": a click at 1.0 s of the screen is 0.75 s
    // into the words.
    ASSERT_TRUE(writeFileAtomically(project() / "meta.json",
                                    R"({"pointWidth":160,"pointHeight":90,"pixelWidth":320,"pixelHeight":180,)"
                                    R"("scale":2,"fps":30,"auxOffset":0.25})"));
    // Each anchor is shifted back by auxOffset: 1.0 − 0.25 = 0.75. A project without meta.json
    // gets its anchors back unchanged.
    const std::vector<double> moved = anchorsOnWordsClock(project(), {1.0, 2.5});
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_DOUBLE_EQ(moved[0], 0.75);
    EXPECT_DOUBLE_EQ(moved[1], 2.25);
    EXPECT_EQ(anchorsOnWordsClock(dir / "elsewhere", {1.0}), std::vector<double>{1.0});
}

}  // namespace
}  // namespace zv::DubPipeline
