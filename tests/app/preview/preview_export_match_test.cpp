// The preview shows what the export writes: a project with a keyframe added at the playhead,
// hidden effects and overlay tracks and a slice reaching past the recording's end, edited
// through the state's own commands while the preview is open, gives at several edited times
// a preview frame that matches the exported frame within the encoder's noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app_state_fixture.h"
#include "composition/playback_engine.h"
#include "export/export_renderer.h"
#include "media/video_decoder.h"
#include "model/timeline/timeline_store.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::pumpUntil;
using Kind = TimelineV3TrackKind;

// Keeps the newest frame the player showed.
class NewestFrame final : public FrameSink {
public:
    void presentFrame(const PresentedFrame& frame) override
    {
        std::lock_guard lock(mutex_);
        newest_ = frame;
    }
    std::optional<PresentedFrame> newest() const
    {
        std::lock_guard lock(mutex_);
        return newest_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<PresentedFrame> newest_;
};

struct FrameDifference {
    double meanAbs = 0;         // mean over every channel of every pixel
    double farFraction = 0;     // pixels with some channel off by more than 40
    bool sameSize = false;
};

FrameDifference difference(const RgbaBuffer& a, const RgbaBuffer& b)
{
    FrameDifference d;
    d.sameSize = a.width() == b.width() && a.height() == b.height() && !a.empty();
    if (!d.sameSize) return d;
    double total = 0;
    long far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* p = a.row(y);
        const uint8_t* q = b.row(y);
        for (int x = 0; x < a.width(); ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int e = std::abs(int(p[4 * x + c]) - int(q[4 * x + c]));
                total += e;
                worst = std::max(worst, e);
            }
            if (worst > 40) ++far;
        }
    }
    const double pixels = double(a.width()) * a.height();
    d.meanAbs = total / (3 * pixels);
    d.farFraction = far / pixels;
    return d;
}

TEST(PreviewMatchesExport, KeyframeHiddenTracksAndASlicePastTheEnd)
{
    testing::TempDir dir;
    const fs::path folder = dir / "rec_match";
    testing::ProjectFixtureRecipe recipe;
    recipe.seconds = 2;
    recipe.aux = false;
    recipe.clicks = {{0.5, 80, 45}};
    recipe.stickers = {testing::FixtureSticker{"text", "Hi", 0.3, 0.3, 0.35, 0, 2}};
    ASSERT_TRUE(testing::makeProjectFixture(folder, recipe));

    testing::AppStateHarness h;
    testing::CountingAppState& s = h.make();
    s.realPreview = true;
    s.currentProject = folder;
    auto meta = readMetaFile(folder);
    ASSERT_TRUE(meta);
    s.meta = *meta;
    s.sourceDuration = 2.0;
    s.allEvents = loadEventsOrEmpty(folder);
    s.overlays = loadOverlays(folder);
    // The first slice runs 0.6 s past the recording's end: the composition plays 1.2–2.0
    // and then 0.1–0.9, so from 0.8 s on the raw slice list and the placed one disagree.
    s.slices = {ClipSlice{Uuid::random(), 1.2, 2.6}, ClipSlice{Uuid::random(), 0.1, 0.9}};
    s.segments = {ZoomSegment{Uuid::random(), 1.3, 1.9, 1.6, 60, 40}};
    s.phase = AppState::Phase::recorded;

    TimelineV3Document document;
    document.id = Uuid::random();
    document.frameRate = 30;
    document.ensureStandardTracks(false);
    document.syncScreen(s.slices(), 2.0);
    document.syncCameraMotion(s.segments(), s.effectiveSlices());
    document.syncOverlays(s.overlays(), s.effectiveSlices(), 2.0);
    TimelineV3Clip monochrome;
    monochrome.id = Uuid::random();
    monochrome.kind = TimelineV3ClipKind::effect;
    monochrome.text = "monochrome";
    monochrome.start = 0;
    monochrome.duration = 5;
    document.tracks.push_back(TimelineV3Track{Uuid::random(), Kind::effects, "Effects", false, false, false, {monochrome}});
    s.timelineV3 = document;

    s.reloadPreview();
    ASSERT_TRUE(pumpUntil([&] { return s.reloadsEnded == 1; }, 60000));
    const auto item = s.player->currentItem();
    ASSERT_TRUE(item) << s.errorMessage().value_or("");
    ASSERT_FALSE(s.placedSlices.empty());

    // The edits, through the commands, with the preview open.
    const auto trackOf = [&](Kind kind) {
        for (const auto& t : s.timelineV3()->tracks)
            if (t.kind == kind) return t;
        return TimelineV3Track{};
    };
    const TimelineV3Track motion = trackOf(Kind::cameraMotion);
    ASSERT_EQ(motion.clips.size(), 1u);
    s.currentTime = 0.3;
    s.addKeyframe(motion.clips[0].id, TimelineV3KeyframeProperty::zoom, TimelineV3Interpolation::hold, 2.4);
    s.toggleTrackHidden(trackOf(Kind::effects).id, "Hide Track");
    s.toggleTrackHidden(trackOf(Kind::overlay).id, "Hide Track");
    const auto lookBefore = item->videoComposition();
    h.clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(s.reloads, 1);  // nothing here changes the sound
    ASSERT_EQ(s.refreshes, 1) << "the edits scheduled no refresh";
    s.AppState::refreshComposition();  // what the counting state stands in for
    ASSERT_TRUE(pumpUntil([&] { return item->videoComposition() != lookBefore; }, 60000));
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto saved = TimelineV3Store::load(folder);
            return saved && *saved == *s.timelineV3();
        },
        30000));

    auto exported = render(folder, s.params(), s.segments(), s.slices(), "original", "", {}, {});
    ASSERT_TRUE(exported) << exported.error().description;
    auto decoder = VideoDecoder::open(*exported);
    ASSERT_TRUE(decoder);

    auto sink = std::make_shared<NewestFrame>();
    s.player->setFrameSink(sink);
    // Frame times of the 30 fps export: inside the keyed motion clip, then past the point
    // where the two slice lists part (1.0 s shows the recording at 0.3 s, 1.3 s at 0.6 s,
    // just after the click).
    for (const int frame : {9, 18, 30, 39, 45}) {
        SCOPED_TRACE(frame);
        const MediaTime at(frame * 20, 600);
        bool shown = false;
        s.player->seek(at, MediaTime::zero(), MediaTime::zero(), [&](bool finished) { shown = finished; });
        ASSERT_TRUE(pumpUntil([&] { return shown; }, 30000));
        const auto preview = sink->newest();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->time, at);
        auto written = (*decoder)->frameAt(MediaTime::fromSeconds(at.seconds() + 1.0 / 60));
        ASSERT_TRUE(written);
        const FrameDifference d = difference(preview->image, written->image);
        ASSERT_TRUE(d.sameSize) << preview->image.width() << "x" << preview->image.height() << " against "
                                << written->image.width() << "x" << written->image.height();
        EXPECT_LT(d.meanAbs, 4.0);
        EXPECT_LT(d.farFraction, 0.01);
        std::cout << "frame " << frame << ": mean " << d.meanAbs << " far " << d.farFraction << "\n";
    }
    s.player->setFrameSink(nullptr);
}

}  // namespace
}  // namespace zv
