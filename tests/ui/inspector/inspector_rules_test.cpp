// The inspector's rules apart from its widgets: the content choice, slider maths, the
// selection panels' texts and targets, the sticker times and the Studio tab's choices.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "l10n/l10n.h"
#include "support/temp_dir.h"
#include "ui/kit/hex_color.h"
#include "ui/inspector/inspector_content.h"
#include "ui/inspector/overlay_times.h"
#include "ui/inspector/selection_texts.h"
#include "ui/inspector/slider_math.h"
#include "ui/inspector/studio_rules.h"

namespace zv {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Rows are checked in the order given: the segment flag beats the slice flag, the slice flag beats
// the overlay flag, the overlay flag beats a camera or screen track kind, and only with all three
// flags off and another track kind does the tab id decide.
TEST(InspectorContentTest, FirstApplyingSelectionWinsElseTheTab)
{
    using K = TimelineV3TrackKind;
    using C = InspectorContent;
    struct Row {
        // Braces fill this aggregate in field order: three flags, an optional track kind, then the
        // tab id.
        InspectorSelection selection;
        C expected;
    };
    const Row rows[] = {
        {{false, false, false, std::nullopt, "studio"}, C::studio},
        {{true, true, true, K::cameraVideo, "zoom"}, C::segment},  // segment and slice: segment
        {{false, true, true, K::screenVideo, "zoom"}, C::slice},
        {{false, false, true, K::cameraVideo, "audio"}, C::overlay},
        {{false, false, false, K::cameraVideo, "zoom"}, C::cameraTrack},
        {{false, false, false, K::screenVideo, "zoom"}, C::screenTrack},
        // Other track kinds leave the tab in place.
        {{false, false, false, K::audio, "zoom"}, C::zoom},
        {{false, false, false, K::captions, "languages"}, C::languages},
        {{false, false, false, K::cameraMotion, "audio"}, C::audio},
        {{false, false, false, K::overlay, "studio"}, C::studio},
        // An unknown tab id is the studio tab.
        {{false, false, false, std::nullopt, "effects"}, C::studio},
        {{false, false, false, std::nullopt, ""}, C::studio},
    };
    // Streaming the tab id into the failure message names the row that failed.
    for (const auto& row : rows) EXPECT_EQ(inspectorContent(row.selection), row.expected) << row.selection.tab;
}

// Ids match exactly and by case, so the label "Studio" finds no tab.
TEST(InspectorContentTest, ChosenTabIsNoneForAnUnknownId)
{
    const auto& tabs = defaultInspectorTabs();
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[0], (InspectorTab{"studio", "rectangle.inset.filled", "Studio"}));
    EXPECT_EQ(tabs[3], (InspectorTab{"audio", "waveform", "Audio"}));
    EXPECT_EQ(chosenTabIndex(tabs, "studio"), 0u);
    EXPECT_EQ(chosenTabIndex(tabs, "languages"), 2u);
    EXPECT_EQ(chosenTabIndex(tabs, "Studio"), std::nullopt);
}

TEST(SliderMathTest, DragValueAndDisplayFraction)
{
    // A range of 0.45 to 1.0 is 0.55 wide, which is the factor in the expected values below.
    const SliderRange r{0.45, 1.0};
    // 50 of 200 pixels is 0.25, so the value is 0.45 + 0.1375 = 0.5875.
    EXPECT_DOUBLE_EQ(dragValue(50, 200, r), 0.45 + 0.25 * 0.55);  // a click at a quarter
    EXPECT_EQ(dragValue(-3, 200, r), 0.45);                        // left of the track: exactly lower
    EXPECT_EQ(dragValue(500, 200, r), 1.0);                        // past the end: exactly upper
    EXPECT_EQ(dragValue(200, 200, {0.15, 0.45}), 0.45);            // not 0.15 + 0.3 (0.44999...)
    EXPECT_EQ(dragValue(nan, 200, r), 0.45);                       // a NaN pointer counts as 0
    // A pointer at 0.5 over a width taken as 1 is a fraction of 0.5, so 0.45 + 0.275 = 0.725.
    EXPECT_EQ(dragValue(0.5, 0, r), 0.45 + 0.5 * 0.55);            // width below 1 counts as 1

    EXPECT_EQ(displayFraction(0.2, r), 0);    // below the range: at the start
    EXPECT_EQ(displayFraction(4, r), 1);      // above: at the end
    EXPECT_EQ(displayFraction(1, {2, 2}), 0);  // empty range
    EXPECT_EQ(displayFraction(1, {3, 2}), 0);  // reversed range
    // NaN taken as 0 sits halfway along -1 to 1: (0 - (-1)) / 2 = 0.5.
    EXPECT_EQ(displayFraction(nan, {-1, 1}), 0.5);  // a NaN value counts as 0
    // An infinite upper end puts any finite value at the start.
    EXPECT_EQ(displayFraction(0.5, {0, inf}), 0);
    EXPECT_DOUBLE_EQ(displayFraction(0.725, r), 0.5);
}

TEST(SliderMathTest, ReadoutsAndUnitySnap)
{
    // The value is scaled by the multiplier before formatting: 0.15 × 100 = 15, printed as "15%".
    EXPECT_EQ(paramReadout("%.0f%%", 0.15, 100), "15%");
    EXPECT_EQ(paramReadout("%.1f×", 1.5, 1), "1.5×");
    EXPECT_EQ(paramReadout("%.2fs", 1.0, 1), "1.00s");
    EXPECT_EQ(paramReadout("%.1f×", 4, 1), "4.0×");  // outside the range: shown as stored
    EXPECT_EQ(paramReadout("%.0f%%", nan, 100), "0%");
    EXPECT_EQ(paramReadout("%.1fs", -inf, 1), "0.0s");

    // Values close to 1.0 become exactly 1.0. The band's lower edge lies between 0.96 and 0.9701,
    // and its upper edge between 1.02 and 1.03.
    EXPECT_EQ(snapToUnity(1.02), 1.0);
    EXPECT_EQ(snapToUnity(0.9701), 1.0);
    EXPECT_EQ(snapToUnity(0.96), 0.96);
    EXPECT_EQ(snapToUnity(1.03), 1.03);

    struct Row {
        double value;
        const char* text;
    };
    // 1.0 reads "100%"; other values read as a signed percent away from 1 (1.5 gives +50%, 0.65
    // gives -35%), limited to 0..2 first, so 2.4 and inf give +100% and -0.1 and NaN give -100%.
    // 1.004 rounds back to "100%".
    const Row rows[] = {{1.0, "100%"}, {1.5, "+50%"}, {0.65, "-35%"}, {0, "-100%"}, {2.4, "+100%"},
                        {-0.1, "-100%"}, {1.004, "100%"}, {nan, "-100%"}, {inf, "+100%"}};
    for (const auto& row : rows) EXPECT_EQ(volumeReadout(row.value), row.text) << row.value;
    // The track value is the volume limited to 0..2, with NaN taken as 0.
    EXPECT_EQ(volumeTrackValue(-0.1), 0);
    EXPECT_EQ(volumeTrackValue(2.4), 2);
    EXPECT_EQ(volumeTrackValue(nan), 0);
}

TEST(SelectionTextsTest, TimesAndPositionTargets)
{
    // Times round to one decimal; the duration comes from the unrounded ends, 7.53 - 4.26 = 3.27,
    // shown as 3.3s.
    EXPECT_EQ(segmentTimesText(4.26, 7.53), "4.3s → 7.5s  (3.3s)");
    EXPECT_EQ(segmentTimesText(0, 10), "0.0s → 10.0s  (10.0s)");

    // Nine presets run from top left at index 0, through the centre at index 4, to bottom right at
    // index 8, at fractions 1/6, 1/2 and 5/6 of the frame.
    const auto& presets = segmentPositionPresets();
    EXPECT_EQ(presets[0].key, L10nKey::posTL);
    EXPECT_EQ(presets[4].key, L10nKey::posCenter);
    EXPECT_EQ(presets[8].key, L10nKey::posBR);
    EXPECT_EQ(presets[0].x, 0.16666666666666666);
    EXPECT_EQ(presets[8].y, 0.8333333333333334);
    // On a 2880 × 1800 recording: "Center" (1440, 900), "Top left" (480, 300).
    EXPECT_EQ(presets[4].x * 2880, 1440);
    EXPECT_EQ(presets[4].y * 1800, 900);
    // 1/6 of 2880 may not come out exact in doubles, hence the near comparison.
    EXPECT_DOUBLE_EQ(presets[0].x * 2880, 480);
    EXPECT_DOUBLE_EQ(presets[0].y * 1800, 300);
}

TEST(OverlayTimesTest, PlayheadFullAndRangeText)
{
    // With 9 and 4 the start lands 0.2 s before 4; a playhead within the span is used as it is.
    EXPECT_DOUBLE_EQ(layerStartFromPlayhead(9, 4), 3.8);  // playhead after the end
    EXPECT_DOUBLE_EQ(layerStartFromPlayhead(2, 4), 2);
    // With 1 and 3 the end lands 0.2 s after 3.
    EXPECT_DOUBLE_EQ(layerEndFromPlayhead(1, 3), 3.2);  // playhead before the start
    EXPECT_DOUBLE_EQ(layerEndFromPlayhead(6, 3), 6);
    EXPECT_EQ(fullLayerRange(0.6), std::make_pair(0.0, 1.0));  // under a second: one second
    EXPECT_EQ(fullLayerRange(30), std::make_pair(0.0, 30.0));
    // The end is limited to the third argument, so 99 shows as 30.0s.
    EXPECT_EQ(layerRangeText(2.0, 99, 30), "2.0s → 30.0s");
    EXPECT_EQ(layerRangeText(2.0, 5, 30), "2.0s → 5.0s");
    // Image layers show only the file name; other kinds show their text unchanged, slashes
    // included.
    EXPECT_EQ(layerContentText("image", "/home/me/Pictures/logo.png"), "logo.png");
    EXPECT_EQ(layerContentText("text", "a/b.png"), "a/b.png");
}

TEST(StudioRulesTest, BackdropRowsColourBindingAndCaptions)
{
    EXPECT_EQ(backdropRow("gradient"), BackdropRow::swatches);
    EXPECT_EQ(backdropRow("solid"), BackdropRow::colorWell);
    EXPECT_EQ(backdropRow("wallpaper"), BackdropRow::imageButton);
    EXPECT_EQ(backdropRow("none"), BackdropRow::none);
    EXPECT_EQ(backdropRow("plaid"), BackdropRow::none);  // unknown mode: no row...
    EXPECT_TRUE(showsBackdropSliders("plaid"));          // ...but the sliders show
    EXPECT_FALSE(showsBackdropSliders("none"));

    RenderParams params;
    params.bgSolid = "#00ff00";
    // The colour is written back as upper-case hex, whatever case the old value had.
    params = colorBindingSet(params, QColor(255, 0, 0));
    EXPECT_EQ(params.bgSolid, "#FF0000");
    // Fractions are scaled to 0..255 and rounded: 0.5 gives 127.5, which becomes 0x80; 0.25 gives
    // 63.75, which becomes 0x40.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.25f, 1.0f)), "#8040FF");
    params.bgSolid = "zz";
    EXPECT_EQ(colorBindingGet(params), QColor(0, 0, 0));  // no digits: black
    // A leading space is tolerated when the hex is read.
    params.bgSolid = " #1b3a5c";
    EXPECT_EQ(colorBindingGet(params), QColor(0x1B, 0x3A, 0x5C));

    // Settings live in a temporary folder, and the language list yields English.
    testing::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    L10n loc(settings, [] { return std::vector<std::string>{"en"}; });
    // Platform captions are fixed text; "source" and any unknown ratio such as 21:9 share the
    // translated master caption.
    EXPECT_EQ(aspectCaption("9:16", loc), "YouTube Shorts · IG Reels · TikTok — 1080×1920");
    EXPECT_EQ(aspectCaption("4:5", loc), "Instagram Feed — 1080×1350");
    EXPECT_EQ(aspectCaption("1:1", loc), "Instagram · LinkedIn — 1080×1080");
    EXPECT_EQ(aspectCaption("source", loc), "Landscape master — exports at source resolution");
    EXPECT_EQ(aspectCaption("21:9", loc), "Landscape master — exports at source resolution");
    ASSERT_TRUE(loc.setLanguage(AppLanguage::ja).has_value());
    EXPECT_EQ(aspectCaption("4:5", loc), "Instagram Feed — 1080×1350");  // the same in every language
    EXPECT_EQ(aspectCaption("source", loc), loc.tr("Landscape master — exports at source resolution"));
    EXPECT_NE(aspectCaption("source", loc), "Landscape master — exports at source resolution");
}

}  // namespace
}  // namespace zv
