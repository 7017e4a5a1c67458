// The text check over lanes with contents: every lane kind (sticker chips with a long file name
// and emoji, dubbed clips, the camera placeholder, the effects lane's count, the music chip),
// in both themes and the six interface languages, unzoomed and zoomed. With ZV_SCREENSHOT_DIR
// set, each case is also saved there as a PNG.
#include <cstdlib>

#include "app/theme_palette.h"
#include "lane_fixture.h"
#include "support/text_check.h"
#include "ui/timeline/track_rail_rules.h"

namespace zv {
namespace {

using testing::TimelineHarness;

// One case per theme, so that the runner spreads them.
class LaneTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(LaneTexts, EveryLaneKindThemeAndLanguagePasses)
{
    TimelineHarness h(testing::laneFixture());
    ASSERT_TRUE(h.open());
    // The dubbing track gets its clips from a dub; then "original" shows them as clips.
    h.state->setAudioLanguage("es");
    ASSERT_TRUE(testing::waitUntil([&] { return !h.state->dubUnits().empty(); }));
    h.state->setAudioLanguage("original");
    for (TimelineV3TrackKind kind : addableTrackKinds(visibleTracks(h.state->timelineV3())))
        if (kind != TimelineV3TrackKind::translation) h.state->addTrack(kind, trackKindLabel(kind).newName);
    h.state->timelineV3.modify([](auto& document) {
        for (auto& track : document->tracks)
            if (track.kind == TimelineV3TrackKind::effects) track.clips.resize(2);
    });
    h.state->staleUnitIDs = {1};
    ASSERT_TRUE(testing::waitUntil([&] { return !h.state->camThumbnails().empty(); }));
    const std::vector<QImage> thumbnails = h.state->camThumbnails();
    h.makeView(1182);
    ASSERT_EQ(h.snapshot().tracks.size(), 8u);

    const char* shots = std::getenv("ZV_SCREENSHOT_DIR");
    const char* theme = GetParam();
    h.state->theme = std::string(theme);
    h.window->setPalette(paletteFor(h.state->colorScheme()));
    h.window->setAutoFillBackground(true);
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zh, AppLanguage::ja, AppLanguage::es,
                                 AppLanguage::pt, AppLanguage::ko}) {
        ASSERT_TRUE(h.loc->setLanguage(language).has_value());
        for (bool thumbs : {false, true}) {
            // The camera placeholder, then the thumbnails (none: as before they are loaded).
            h.state->camThumbnails = thumbs ? thumbnails : std::vector<QImage>{};
            for (double zoom : {1.0, 4.0}) {
                h.state->timelineScale = zoom;
                QApplication::processEvents();
                h.window->resize(h.window->width(), h.view->height());
                QApplication::processEvents();
                const auto problems = testing::checkTexts(h.window.get());
                const std::string name = std::string("lanes-") + theme + "-" + std::string(rawValue(language)) +
                                         (thumbs ? "-thumbs" : "-placeholder") + "-z" +
                                         std::to_string(static_cast<int>(zoom));
                EXPECT_TRUE(problems.empty()) << name << "\n" << testing::describe(problems);
                if (shots && *shots)
                    h.window->grab().save(QString::fromStdString(std::string(shots) + "/" + name + ".png"));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, LaneTexts, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zv
