/*
 * Checks how render settings are read from JSON, saved to and loaded from a settings store,
 * compared, and reshaped by ease presets. It also checks the cubic-bezier timing curve and the
 * background preset table that these settings rely on. Decoding clamps numbers into fixed ranges,
 * takes the camera anchor keys only as a pair, and rejects the whole record if any key has the
 * wrong type. Loading falls back to defaults whenever stored text can't be decoded. Saving writes
 * compact JSON under one key and refuses non-finite numbers, leaving the earlier value in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/settings_store.h"
#include "model/bg_preset.h"
#include "model/cubic_bezier.h"
#include "model/ease_preset.h"
#include "model/render_params.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Replaces a failed decode with default-constructed params, as load does with unusable stored
// text, so table tests can read a field without checking for an error first.
RenderParams decodeOrDefault(std::string_view text)
{
    auto decoded = decodeJson<RenderParams>(text);
    return decoded ? *decoded : RenderParams();
}

TEST(RenderParamsDecode, NumbersAreKeptInTheRangesTheControlsOffer)
{
    struct Case {
        const char* json;
        // A pointer-to-member lets one table check different double fields; the loop reads the
        // chosen field from the decoded record with .*.
        double RenderParams::*field;
        double value;
    };
    // Each row pushes one key past a bound on either side and expects that bound back: camSizePct
    // 100 lands on 0.45, camSizePct 0.01 on 0.15, and shadowBlur -3 on 0. Even 1e308 clamps to
    // 200. The last two rows lie inside their ranges and pass through unchanged.
    const Case cases[] = {
        {R"({"camSizePct":100})", &RenderParams::camSizePct, 0.45},  // 11 GB of camera box before
        {R"({"camSizePct":0.01})", &RenderParams::camSizePct, 0.15},
        {R"({"shadowBlur":100000})", &RenderParams::shadowBlur, 200},
        {R"({"shadowBlur":1e308})", &RenderParams::shadowBlur, 200},
        {R"({"shadowBlur":-3})", &RenderParams::shadowBlur, 0},
        {R"({"camBorderWidth":1e9})", &RenderParams::camBorderWidth, 12},
        {R"({"paddingPct":5})", &RenderParams::paddingPct, 0.2},
        {R"({"cursorScale":-1e300})", &RenderParams::cursorScale, 0.5},
        {R"({"camSizePct":0.3})", &RenderParams::camSizePct, 0.3},  // inside: kept
        {R"({"shadowBlur":46})", &RenderParams::shadowBlur, 46},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeOrDefault(c.json).*c.field, c.value) << c.json;
}

TEST(RenderParamsDecode, LenientKeysAndCameraAnchorPairing)
{
    struct Case {
        const char* json;
        double camFX;
        double camFY;
    };
    // With no usable keys the anchor is (1, 1). For camPosition, left gives X 0, right gives X 1,
    // top gives Y 0 and bottom gives Y 1. camFX and camFY count only as a pair. When the pair is
    // incomplete, camPosition decides, and without camFX even a string camFY is accepted unread.
    const Case cases[] = {
        {R"({})", 1, 1},
        {R"({"camPosition":"topLeft"})", 0, 0},
        {R"({"camPosition":"topRight"})", 1, 0},
        {R"({"camPosition":"bottomLeft"})", 0, 1},
        {R"({"camPosition":"TopLeft"})", 1, 1},                    // exact text only
        {R"({"camFX":0.3})", 1, 1},                                // a lone camFX is dropped
        {R"({"camFX":0.3,"camFY":0.7})", 0.3, 0.7},
        {R"({"camFX":0.3,"camFY":null,"camPosition":"topLeft"})", 0, 0},
        {R"({"camFY":0.7,"camPosition":"bottomLeft"})", 0, 1},     // camFY without camFX
        {R"({"camFY":"not read without camFX"})", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto decoded = decodeJson<RenderParams>(c.json);
        // The assert stops this row before decoded is dereferenced, and prints the decode error.
        ASSERT_TRUE(decoded.has_value()) << decoded.error().description;
        EXPECT_EQ(decoded->camFX, c.camFX);
        EXPECT_EQ(decoded->camFY, c.camFY);
    }
}

TEST(RenderParamsDecode, OneWrongTypeDiscardsEverything)
{
    // Each object has a valid leadInSeconds plus one key of the wrong type, or is an array at top
    // level. A null bgMode is accepted elsewhere, so subFont 7 alone fails its row. Comparing
    // against defaults shows that leadInSeconds 2 is not kept either.
    for (const char* json : {R"({"leadInSeconds":2,"zoom":"2"})", R"({"leadInSeconds":2,"camFX":0.3,"camFY":"x"})",
                             R"({"leadInSeconds":2,"easePan":[0.1,"a"]})", R"({"leadInSeconds":2,"clickRipple":1})",
                             R"({"leadInSeconds":2,"bgMode":null,"subFont":7})", R"([])"}) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(decodeJson<RenderParams>(json).has_value());
        EXPECT_EQ(decodeOrDefault(json), RenderParams());
    }
}

TEST(RenderParamsDecode, KeepsValuesNullsAndOddLists)
{
    // A null bgMode leaves the default in place, short or empty ease lists are stored exactly as
    // given, and the nested unknown object is ignored.
    auto p = decodeJson<RenderParams>(
        R"({"zoom":2,"easeZoomIn":[0.2],"easePan":[],"bgMode":null,"subFont":"Menlo","unknown":{"a":1}})");
    ASSERT_TRUE(p.has_value());
    RenderParams expected;
    expected.zoom = 2;
    expected.easeZoomIn = {0.2};
    expected.easePan = {};
    expected.subFont = "Menlo";
    EXPECT_EQ(*p, expected);
    // A one-value list sets only the first control point; CubicBezier fills the other three from
    // its default curve.
    EXPECT_EQ(CubicBezier(p->easeZoomIn), CubicBezier(0.2, 0.1, 0.25, 1.0));
}

TEST(RenderParamsDecode, NonPositiveZoomReadsAsNoMagnification)
{
    // Zero and negative zoom become 1 instead of being clamped to a small positive bound.
    EXPECT_EQ(decodeOrDefault(R"({"zoom":0})").zoom, 1);
    EXPECT_EQ(decodeOrDefault(R"({"zoom":-2.5})").zoom, 1);
    EXPECT_EQ(decodeOrDefault(R"({"zoom":0.5})").zoom, 0.5);  // small but meaningful: kept
}

// Each test gets a fresh temporary directory and a store on a file inside it. dir is declared
// before store because store's initialiser reads it.
class RenderParamsStore : public ::testing::Test {
protected:
    testing::TempDir dir;
    SettingsStore store{dir / "settings.json"};
};

TEST_F(RenderParamsStore, MissingOrUnusableStoredValueGivesDefaults)
{
    EXPECT_EQ(RenderParams::load(store), RenderParams());
    // Each bad text is stored as data under the params key. Text that is empty, truncated, null,
    // or has a wrongly typed key all load as defaults.
    for (std::string bad : {"", "{", "{}", R"({"zoom":"big"})", "null"}) {
        ASSERT_TRUE(store.set("zorvella.params", SettingsData{bad}).has_value());
        EXPECT_EQ(RenderParams::load(store), RenderParams()) << bad;
    }
    // The same text stored as a text value rather than data is not the settings.
    ASSERT_TRUE(store.set("zorvella.params", std::string(R"({"zoom":3})")).has_value());
    EXPECT_EQ(RenderParams::load(store), RenderParams());
}

TEST_F(RenderParamsStore, SaveWritesCompactJsonOfAllKeysAndLoadsBackEqual)
{
    RenderParams p;
    p.zoom = 2.25;
    p.easeZoomOut = {0.1, 0.2, 0.3, 0.4, 0.5};
    p.bgMode = "wallpaper";
    // The space and the quotes in the path exercise JSON string escaping on save.
    p.bgImagePath = "/tmp/wall \"paper\".png";
    p.clickRipple = false;
    p.camFX = 0.25;
    p.camFY = 0.75;
    p.camPosition = "topLeft";
    p.subFont = "Noto Sans CJK";
    p.bitrateMbps = 12;
    ASSERT_TRUE(p.save(store).has_value());

    const auto stored = store.dataValue("zorvella.params");
    ASSERT_TRUE(stored.has_value());
    // Compact layout means the saved text contains no line breaks.
    EXPECT_EQ(stored->find('\n'), std::string::npos);
    // Keys follow the field order starting with zoom. Fields left at their defaults, such as
    // leadInSeconds 0.35, are still written.
    EXPECT_TRUE(stored->starts_with(R"({"zoom":2.25,"leadInSeconds":0.35,)")) << *stored;
    EXPECT_TRUE(stored->ends_with(R"("exportPreset":"highest"})")) << *stored;
    // Every field is written as a top-level key: 49 keys.
    EXPECT_EQ(parseJson(*stored)->size(), 49u);

    EXPECT_EQ(RenderParams::load(store), p);
    // A second store opened on the same file reads the same record, so save reached the file.
    EXPECT_EQ(RenderParams::load(SettingsStore(dir / "settings.json")), p);  // persisted
}

TEST_F(RenderParamsStore, NonFiniteValueIsNotSavedAndOldValueStays)
{
    RenderParams old;
    old.zoom = 3;
    ASSERT_TRUE(old.save(store).has_value());
    // A non-finite number inside an ease list makes save fail. Load still returns the earlier
    // record with zoom 3, so a failed save does not overwrite what was stored.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        RenderParams p;
        p.easePan = {0.4, bad, 0.15, 1};
        EXPECT_FALSE(p.save(store).has_value());
        EXPECT_EQ(RenderParams::load(store), old);
    }
}

TEST(RenderParamsEquality, ComparesEveryFieldAndListsByLengthAndValue)
{
    RenderParams a;
    RenderParams b;
    EXPECT_EQ(a, b);
    // An extra element alone makes the lists, and so the records, unequal.
    b.easeZoomIn.push_back(0);
    EXPECT_NE(a, b);
    // Resetting b to a before each change leaves exactly one differing field.
    b = a;
    b.exportPreset = "hevc";  // the last field
    EXPECT_NE(a, b);
    b = a;
    b.shadowBlur = std::numeric_limits<double>::quiet_NaN();
    RenderParams c = b;
    EXPECT_NE(b, c);  // NaN never compares equal, so such a record always counts as changed
}

TEST(EasePreset, RawValuesAndApply)
{
    EXPECT_EQ(easePresetFromRawValue("punchy"), EasePreset::punchy);
    EXPECT_EQ(easePresetFromRawValue("cinematic"), EasePreset::cinematic);
    // Raw values match only the exact text; a capital letter or a trailing space gives nullopt.
    EXPECT_EQ(easePresetFromRawValue("Punchy"), std::nullopt);
    EXPECT_EQ(easePresetFromRawValue("standard "), std::nullopt);
    EXPECT_EQ(rawValue(EasePreset::standard), "standard");

    RenderParams p;
    p.apply(EasePreset::standard);
    EXPECT_EQ(p, RenderParams());  // the standard feel is the default: nothing to save

    RenderParams custom;
    custom.zoom = 2;
    custom.panDuration = 0.5;
    custom.easeZoomIn = {0.9};
    // Punchy overwrites the two zoom durations and all three ease lists, replacing the one-element
    // easeZoomIn entirely. zoom and panDuration keep their custom values.
    custom.apply(EasePreset::punchy);
    RenderParams expected;
    expected.zoom = 2;
    expected.panDuration = 0.5;
    expected.zoomInDuration = 0.65;
    expected.zoomOutDuration = 0.85;
    expected.easeZoomIn = {0.5, 0, 0.1, 1};
    expected.easeZoomOut = {0.45, 0, 0.2, 1};
    expected.easePan = {0.5, 0, 0.12, 1};
    EXPECT_EQ(custom, expected);

    // Applying a second preset overwrites the first preset's durations and curves.
    custom.apply(EasePreset::cinematic);
    EXPECT_EQ(custom.zoomInDuration, 1.35);
    EXPECT_EQ(custom.zoomOutDuration, 1.5);
    EXPECT_EQ(custom.easeZoomOut, (std::vector<double>{0.38, 0, 0.22, 1}));
    EXPECT_EQ(custom.easePan, (std::vector<double>{0.38, 0, 0.2, 1}));
}

TEST(CubicBezier, ListConstructorFillsMissingPositions)
{
    // Missing positions come from the default curve 0.25, 0.1, 0.25, 1.0. Positions past the
    // fourth are ignored.
    EXPECT_EQ(CubicBezier(std::vector<double>{}), CubicBezier(0.25, 0.1, 0.25, 1.0));
    EXPECT_EQ(CubicBezier(std::vector<double>{0.5, 0.2}), CubicBezier(0.5, 0.2, 0.25, 1.0));
    EXPECT_EQ(CubicBezier(std::vector<double>{1, 2, 3, 4, 5, 6}), CubicBezier(1, 2, 3, 4));
}

TEST(CubicBezier, EdgesLinearCurveAndKnownValues)
{
    const CubicBezier ease;  // the style-sheet "ease" curve
    const CubicBezier steep(0.3, 0, 0.12, 1);
    // Inputs at or below 0 give exactly 0 and inputs at or above 1 give exactly 1, down to -1e-300
    // and up to 1e300, for both curves.
    for (double x : {-0.5, 0.0, -1e-300}) {
        EXPECT_EQ(ease.y(x), 0);
        EXPECT_EQ(steep.y(x), 0);
    }
    for (double x : {1.0, 1.5, 1e300}) {
        EXPECT_EQ(ease.y(x), 1);
        EXPECT_EQ(steep.y(x), 1);
    }

    const CubicBezier linear(0, 0, 1, 1);
    // With control points on the diagonal, y must equal x within 1e-6 across the open interval.
    for (int i = 1; i < 100; ++i) EXPECT_NEAR(linear.y(i / 100.0), i / 100.0, 1e-6) << i;

    // Reference values of the "ease" and "ease-in-out" timing functions.
    EXPECT_NEAR(ease.y(0.5), 0.8024033877, 1e-5);
    // The symmetric ease-in-out curve passes through its midpoint at 0.5.
    EXPECT_NEAR(CubicBezier(0.42, 0, 0.58, 1).y(0.5), 0.5, 1e-6);
    EXPECT_NEAR(CubicBezier(0.42, 0, 0.58, 1).y(0.25), 0.1291543, 1e-5);

    // Over the interior the steep curve never decreases from one sample to the next.
    double previous = 0;
    for (int i = 1; i < 100; ++i) {
        const double y = steep.y(i / 100.0);
        EXPECT_GE(y, previous);
        previous = y;
    }
}

TEST(BgPreset, TableOrderAndDefaultRow)
{
    const auto& all = BgPreset::all();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], (BgPreset{L10nKey::bgPurple, "#3E1E68", "#0F1B4C"}));
    EXPECT_EQ(all[1], (BgPreset{L10nKey::bgOcean, "#1B3A5C", "#081526"}));
    EXPECT_EQ(all[2], (BgPreset{L10nKey::bgSand, "#F2E8DC", "#D8C6AC"}));
    EXPECT_EQ(all[3], (BgPreset{L10nKey::bgGraphite, "#2E2E33", "#111114"}));
    // The first row supplies the default background colours of RenderParams.
    EXPECT_EQ(all[0].top, RenderParams().bgTop);
    EXPECT_EQ(all[0].bottom, RenderParams().bgBottom);
    // A preset's id is its top colour text.
    EXPECT_EQ(all[2].id(), "#F2E8DC");
}

}  // namespace
}  // namespace zv
