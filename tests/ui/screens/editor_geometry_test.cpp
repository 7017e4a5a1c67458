// The editor's layout arithmetic and texts as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "l10n/l10n.h"
#include "support/temp_dir.h"
#include "ui/screens/editor_geometry.h"
#include "ui/screens/editor_texts.h"

namespace zv {
namespace {

// Each case compares all four sides to 1e-9. For "taller", the area is 400 × 1000 and the aspect
// is 16/9, so the fit is full width 400 and height 400 / (16/9) = 225, centred at y = (1000 − 225)
// / 2 = 387.5. An empty area gives a zero rectangle. A NaN or zero aspect fills the whole area.
TEST(FittedCanvasRect, CentresTheOutputAspectInTheArea)
{
    struct Case {
        const char* name;
        double w, h, aspect;
        FittedRect expected;
    };
    const Case cases[] = {
        // Wider than the aspect: full height, centred horizontally.
        {"wider", 1000, 400, 16.0 / 9.0, {(1000 - 400 * 16.0 / 9.0) / 2, 0, 400 * 16.0 / 9.0, 400}},
        // Taller than the aspect: full width, centred vertically.
        {"taller", 400, 1000, 16.0 / 9.0, {0, 387.5, 400, 225}},
        {"equal", 320, 180, 16.0 / 9.0, {0, 0, 320, 180}},
        {"portrait in landscape", 900, 480, 9.0 / 16.0, {(900 - 270) / 2, 0, 270, 480}},
        {"empty area", 0, 300, 1.0, {0, 0, 0, 0}},
        {"aspect not a number", 300, 200, std::numeric_limits<double>::quiet_NaN(), {0, 0, 300, 200}},
        {"zero aspect", 300, 200, 0, {0, 0, 300, 200}},
    };
    for (const Case& c : cases) {
        const FittedRect r = fittedCanvasRect(c.w, c.h, c.aspect);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-9) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-9) << c.name;
    }
    // The 400 × 225 fit from the "taller" case has 225 as its shorter side.
    EXPECT_DOUBLE_EQ(fittedCanvasRect(400, 1000, 16.0 / 9.0).shorterSide(), 225);
}

// "source" takes the recording's pixel ratio. Named aspects use fixed output sizes such as 1080 ×
// 1920, so 4:5 needs no recording metadata at all.
TEST(OutputAspect, FollowsTheCanvasAspectAndTheRecording)
{
    RecordingMeta meta;
    meta.pixelWidth = 1280;
    meta.pixelHeight = 720;
    RenderParams params;
    params.canvasAspect = "source";
    EXPECT_DOUBLE_EQ(outputAspect(params, meta), 1280.0 / 720.0);
    params.canvasAspect = "9:16";
    EXPECT_DOUBLE_EQ(outputAspect(params, meta), 1080.0 / 1920.0);
    params.canvasAspect = "4:5";
    EXPECT_DOUBLE_EQ(outputAspect(params, std::nullopt), 1080.0 / 1350.0);
    // A recording without a height still gives a usable aspect (no division by zero).
    meta.pixelHeight = 0;
    // Only finiteness and sign are checked here, not a particular value.
    params.canvasAspect = "source";
    const double broken = outputAspect(params, meta);
    EXPECT_TRUE(std::isfinite(broken));
    EXPECT_GT(broken, 0);
}

// Values outside 280 … 560 snap to the nearer bound, the bounds themselves are kept, and NaN falls
// back to 340.
TEST(InspectorWidth, ClampedTo280Through560)
{
    struct Case {
        double stored, drawn;
    };
    for (const Case& c : {Case{100, 280}, Case{900, 560}, Case{340, 340}, Case{280, 280}, Case{560, 560},
                          Case{std::numeric_limits<double>::quiet_NaN(), 340}})
        EXPECT_EQ(clampedInspectorWidth(c.stored), c.drawn) << c.stored;
}

// The sidebar width is base − translation, clamped. For example, 340 − (−60) = 400, 340 + 500 =
// 840 is cut to 560, and 340 − 500 is raised to 280.
TEST(ResizeDrags, EachStepFromTheDragBaseWithinTheLimits)
{
    struct Case {
        const char* name;
        double base, translation, expected;
    };
    // Sidebar: dragging left (negative x) widens.
    const Case sidebar[] = {
        {"500 left from 340", 340, -500, 560},
        {"500 right from 340", 340, 500, 280},
        {"60 left from 340", 340, -60, 400},
        {"second drag starts from the value then", 400, 30, 370},
    };
    for (const Case& c : sidebar) EXPECT_DOUBLE_EQ(resizeInspector(c.base, c.translation), c.expected) << c.name;
    // Timeline: dragging up (negative y) by 200 adds 1.0.
    const Case timeline[] = {
        {"100 up from 0.7", 0.7, -100, 1.2},
        {"300 up from 1.5", 1.5, -300, 1.9},
        {"down from 0.7", 0.7, 40, 0.7},
        {"second drag from 1.2", 1.2, 20, 1.1},
    };
    // A tolerance is used because dividing by 200 leaves floating-point error, for example 0.7 +
    // 0.5.
    for (const Case& c : timeline) EXPECT_NEAR(resizeTimeline(c.base, c.translation), c.expected, 1e-12) << c.name;
}

// The fraction is truncated, not rounded: 0.999 gives 99. Values are clamped, so 1.7 gives 100 and
// −0.2 gives 0. Infinity gives 0, the same as NaN.
TEST(RenderPercent, FractionDroppedAndNeverUndefined)
{
    struct Case {
        double progress;
        int pct;
    };
    for (const Case& c : {Case{0.999, 99}, Case{1.0, 100}, Case{0, 0}, Case{0.5, 50}, Case{1.7, 100}, Case{-0.2, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0},
                          Case{std::numeric_limits<double>::infinity(), 0}})
        EXPECT_EQ(renderPercent(c.progress), c.pct) << c.progress;
}

// The settings live in a fresh temporary folder and the preferred-language list is only "en", so
// each test starts with English texts.
class EditorTexts : public ::testing::Test {
protected:
    testing::TempDir dir_;
    SettingsStore settings_{dir_ / "settings.json"};
    L10n loc_{settings_, [] { return std::vector<std::string>{"en"}; }};
};

TEST_F(EditorTexts, ChipLabels)
{
    struct Case {
        std::string aspect, expectedAspect;
        std::string audio, expectedAudio;
    };
    // Aspect strings other than "source" pass through unchanged. Known audio values get words,
    // language codes get language names, and an unknown code such as "xx" is shown in capitals.
    const Case cases[] = {
        {"source", "Source", "original", "Original"},
        {"4:5", "4:5", "narration", "Narration"},
        {"9:16", "9:16", "es", "Español"},
        {"1:1", "1:1", "xx", "XX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aspectChipLabel(loc_, c.aspect), c.expectedAspect);
        EXPECT_EQ(audioChipLabel(loc_, c.audio), c.expectedAudio);
    }
    // In Spanish the fixed words are translated; aspect texts and language names are not.
    ASSERT_TRUE(loc_.setLanguage(AppLanguage::es).has_value());
    // The expected text is read from the catalogue rather than written out, so the test holds for
    // any Spanish wording.
    EXPECT_EQ(aspectChipLabel(loc_, "source"), loc_.tr("Source"));
    EXPECT_NE(aspectChipLabel(loc_, "source"), "Source");
    EXPECT_EQ(audioChipLabel(loc_, "narration"), loc_.t(L10nKey::narration));
    EXPECT_EQ(aspectChipLabel(loc_, "9:16"), "9:16");
    EXPECT_EQ(audioChipLabel(loc_, "es"), "Español");
}

TEST_F(EditorTexts, WindowTitle)
{
    // The title is the folder's last component, and the second case shows a trailing slash makes
    // no difference.
    EXPECT_EQ(editorWindowTitle(loc_, std::filesystem::path("/home/u/Videos/Zorvella/rec_20250101_093000")),
              "rec_20250101_093000");
    EXPECT_EQ(editorWindowTitle(loc_, std::filesystem::path("/home/u/Videos/Zorvella/rec_20250101_093000/")),
              "rec_20250101_093000");
    EXPECT_EQ(editorWindowTitle(loc_, std::nullopt), "Untitled Recording");
    ASSERT_TRUE(loc_.setLanguage(AppLanguage::ja).has_value());
    EXPECT_EQ(editorWindowTitle(loc_, std::nullopt), loc_.tr("Untitled Recording"));
    // A folder name is shown as it is, also where Qt would read a marker.
    EXPECT_EQ(literalWindowTitle("rec_[*]_x"), "rec_[*][*]_x");
    EXPECT_EQ(literalWindowTitle("<b>rec</b>"), "<b>rec</b>");
}

}  // namespace
}  // namespace zv
