// The text check over the whole timeline with every track kind, at the compact and the tallest
// lane heights, unzoomed and zoomed, with and without the blade line, in both themes and the six
// interface languages. With ZV_SCREENSHOT_DIR set, each case is also saved there as a PNG.
#include <cstdlib>

#include "app/theme_palette.h"
#include "support/text_check.h"
#include "timeline_harness.h"
#include "ui/timeline/track_rail_rules.h"

namespace zv {
namespace {

using testing::TimelineHarness;

// One case per theme, so that the runner spreads them.
class TimelineTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(TimelineTexts, EveryKindHeightZoomToolThemeAndLanguagePasses)
{
    TimelineHarness h;
    ASSERT_TRUE(h.open());
    for (TimelineV3TrackKind kind : addableTrackKinds(visibleTracks(h.state->timelineV3())))
        if (kind != TimelineV3TrackKind::translation) h.state->addTrack(kind, trackKindLabel(kind).newName);
    AudioSettings audio = h.state->audioSettings();
    audio.musicPath = "/nowhere/music.mp3";
    h.state->audioSettings = audio;
    h.makeView(1182);
    ASSERT_EQ(h.snapshot().tracks.size(), 8u);

    const char* shots = std::getenv("ZV_SCREENSHOT_DIR");
    const char* theme = GetParam();
    h.state->theme = std::string(theme);
    // The window the editor gives the timeline: the scheme's palette, filled.
    h.window->setPalette(paletteFor(h.state->colorScheme()));
    h.window->setAutoFillBackground(true);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zh, AppLanguage::ja, AppLanguage::es,
                                 AppLanguage::pt, AppLanguage::ko}) {
        ASSERT_TRUE(h.loc->setLanguage(language).has_value());
        for (double heights : {0.7, 1.9}) {
            h.state->timelineHeightScale = heights;
            for (double zoom : {1.0, 8.0}) {
                h.state->timelineScale = zoom;
                for (bool blade : {false, true}) {
                    h.state->setTimelineTool(blade ? "blade" : "select");
                    if (blade) QTest::mouseMove(h.lanesViewport(), h.at(300, 60));
                    QApplication::processEvents();
                    h.window->resize(h.window->width(), h.view->height());
                    QApplication::processEvents();
                    const auto problems = testing::checkTexts(h.window.get());
                    const std::string name = std::string("timeline-") + theme + "-" +
                                             std::string(rawValue(language)) + "-h" + std::to_string(heights).substr(0, 3) +
                                             "-z" + std::to_string(static_cast<int>(zoom)) + (blade ? "-blade" : "");
                    EXPECT_TRUE(problems.empty()) << name << "\n" << testing::describe(problems);
                    if (shots && *shots && language == AppLanguage::en)
                        h.window->grab().save(QString::fromStdString(std::string(shots) + "/" + name + ".png"));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, TimelineTexts, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zv
