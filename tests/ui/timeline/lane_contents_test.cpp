// The lanes' contents over a project with camera, a cut, stickers, music and a Spanish dub:
// thumbnails once loaded, the gain lines and what they store, the audio lane's scrub, the music
// chip's drag, sticker selection, dubbed clips and their stale colour, with pixel samples.
#include <cmath>
#include <functional>
#include <map>

#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QThread>

#include "lane_fixture.h"
#include "ui/timeline/gain_line.h"
#include "ui/timeline/lane_placement.h"
#include "ui/timeline/timeline_lanes.h"
#include "ui/timeline/track_rail.h"

namespace zv {
namespace {

using testing::TimelineHarness;
using testing::waitUntil;
using K = TimelineV3TrackKind;

constexpr double kFrame = 1.0 / 600;

class LaneContentsTest : public ::testing::Test {
protected:
    LaneContentsTest() : h(testing::laneFixture()) {}
    void SetUp() override { ASSERT_TRUE(h.open()); }

    QWidget* vp() const { return h.lanesViewport(); }
    // A copy: every state change replaces the snapshot.
    TimelineRow row(K kind) const
    {
        const TimelineRow* r = h.laneOf(kind);
        EXPECT_TRUE(r) << rawValue(kind);
        return r ? *r : TimelineRow{};
    }
    const LaneContents& lane(K kind) const
    {
        return h.snapshot().lanes[static_cast<std::size_t>(h.snapshot().trackOf(kind))];
    }
    // Drags from (x, y) by (dx, dy) in steps, then releases; returns the vertical distance the
    // pointer really moved (events carry whole pixels).
    int drag(double x, double y, double dx, double dy)
    {
        const QPoint from = h.at(x, y);
        QTest::mousePress(vp(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(vp(), h.at(x + dx * i / 4, y + dy * i / 4));
        const QPoint to = h.at(x + dx, y + dy);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, to);
        return to.y() - from.y();
    }
    // The pixel row of the strongest ink in column x between y0 and y1.
    int inkRow(const QImage& image, double x, double y0, double y1) const
    {
        int best = -1, bestAlpha = -1;
        for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y) {
            const int alpha = qAlpha(image.pixel(h.at(x, y).x(), y));
            if (alpha > bestAlpha) best = y, bestAlpha = alpha;
        }
        return best;
    }
    double lineY(K kind, double value) const { return row(kind).y + gainLineY(value, row(kind).height); }
    AudioSettings audioOnDisk() const { return loadAudioSettings(h.project); }
    // Plays Spanish: its units, waveform and preview loaded.
    void playSpanish()
    {
        h.state->setAudioLanguage("es");
        ASSERT_EQ(h.state->audioLanguage(), "es");
        ASSERT_TRUE(waitUntil([&] { return !h.state->waveformSamples().peaks.empty() && !h.state->dubUnits().empty(); }));
        // The preview is built on a worker and every newer request drops the older build, so on
        // a slow machine the player may still have no item here: a seek would then wait for it.
        ASSERT_TRUE(waitUntil([&] { return h.state->player->currentItem() != nullptr; }));
        QApplication::processEvents();
    }

    QImage lanesImage() const
    {
        QImage image(vp()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        vp()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QRgb at(const QImage& image, double x, double y) const { return qUnpremultiply(image.pixel(h.at(x, y))); }

    TimelineHarness h;
};

TEST_F(LaneContentsTest, CameraBlocksStandUnderTheSliceChipsAndShowThumbnailsOnceLoaded)
{
    h.makeView();
    const auto& snap = h.snapshot();
    ASSERT_NEAR(snap.d, 3.5, 1e-9);
    // Slices 0–1.5 and 2–4 s: blocks at 0 and 1.5 s, under the slice chips.
    const LaneContents& camera = lane(K::cameraVideo);
    ASSERT_EQ(camera.items.size(), 2u);
    const auto slices = h.state->slices();
    for (std::size_t i = 0; i < 2; ++i) {
        const ChipPlace chip = sliceChipAt(slices[i], h.state->effectiveSlices(), 1000, snap.d);
        EXPECT_NEAR(camera.items[i].x(1000, snap.d), chip.x, 1e-9);
        EXPECT_NEAR(camera.items[i].width(1000, snap.d), chip.width, 1e-9);
    }
    ASSERT_TRUE(waitUntil([&] { return !h.state->camThumbnails().empty(); })) << "no camera thumbnails";
    QApplication::processEvents();
    // 10 thumbnails over 4 s (0.2, 0.6, … 3.8 s): the second slice (2–4 s) holds five.
    EXPECT_EQ(lane(K::cameraVideo).items[1].thumbnails, (std::vector<int>{5, 6, 7, 8, 9}));

    // Drawn: the thumbnails cover the block; without them the block is the green fill.
    const TimelineRow r = row(K::cameraVideo);
    const double x = 2.75 / 3.5 * 1000, y = r.y + r.height / 2;
    const QRgb withThumbs = at(lanesImage(), x, y);
    h.state->camThumbnails = {};
    QApplication::processEvents();
    const QImage plain = lanesImage();
    const QRgb green = at(plain, x, y);
    EXPECT_NEAR(qRed(green), 0x3E, 3);
    EXPECT_NEAR(qGreen(green), 0x5C, 3);
    EXPECT_NEAR(qBlue(green), 0x3A, 3);
    const double overGround = 0.72 + 0.035 * (1 - 0.72);
    EXPECT_NEAR(qAlpha(green), overGround * 255, 3);
    EXPECT_NE(withThumbs, green);
    // The blocks' rounded corners meet at the cut: the corner pixel there is not filled.
    const double cutX = 1.5 / 3.5 * 1000;
    EXPECT_LT(qAlpha(at(plain, cutX + 0.5, r.y + 0.5)), 0.3 * 255);
    EXPECT_NEAR(qAlpha(at(plain, cutX + 10, r.y + 10)), overGround * 255, 3);
}

TEST_F(LaneContentsTest, ScreenLineDraggedToOnePointFiveStoresOnlyTheOriginalVolume)
{
    h.state->timelineHeightScale = 1.0;  // a 56-point screen lane: 14 points up is +50%
    h.makeView();
    const AudioSettings before = h.state->audioSettings();
    const TimelineRow r = row(K::screenVideo);
    ASSERT_EQ(r.height, 56);
    ASSERT_EQ(drag(300, lineY(K::screenVideo, 1.0), 0, -14), -14);
    AudioSettings expected = before;
    expected.origVolume = 1.5;
    EXPECT_EQ(h.state->audioSettings(), expected);
    EXPECT_EQ(audioOnDisk(), expected);

    // A double click on the line gives 100%.
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, h.at(500, lineY(K::screenVideo, 1.5)));
    EXPECT_EQ(h.state->audioSettings().origVolume, 1.0);
    EXPECT_EQ(audioOnDisk().origVolume, 1.0);

    // Pixel: the line lies at (1 − v/2) × h, white; at 0.5 a quarter lower. The slice chips
    // under it are drawn alike at both values, so the line is where the two pictures differ:
    // brighter at its own place.
    std::map<double, QImage> images;
    for (double v : {1.0, 0.5}) {
        h.state->audioSettings = [&] {
            AudioSettings audio = h.state->audioSettings();
            audio.origVolume = v;
            return audio;
        }();
        images[v] = lanesImage();
    }
    const auto brightness = [&](double v, int y) {
        const QRgb c = qUnpremultiply(images[v].pixel(h.at(700, y).x(), y));
        return qRed(c) + qGreen(c) + qBlue(c);
    };
    for (double v : {1.0, 0.5}) {
        const double other = v == 1.0 ? 0.5 : 1.0;
        const double y = r.y + (1 - v / 2) * r.height;
        int best = -1, bestGain = 0;
        for (int row = static_cast<int>(r.y) + 2; row <= static_cast<int>(r.y + r.height) - 2; ++row) {
            const int gain = brightness(v, row) - brightness(other, row);
            if (gain > bestGain) best = row, bestGain = gain;
        }
        EXPECT_NEAR(best, y, 1) << v;
        EXPECT_GT(bestGain, 60) << v;  // a 0.6-point white line over the chip
    }
}

// The union of the regions painted in a widget.
class PaintedRegion final : public QObject {
public:
    explicit PaintedRegion(QWidget* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion region;
};

TEST_F(LaneContentsTest, AGainStepRepaintsOnlyTheLinesAndKeepsTheRailsHeaders)
{
    h.state->timelineHeightScale = 1.0;
    h.makeView();
    // What the opening loads after the view is up (thumbnails, the waveform) repaints the lanes
    // when it arrives, late on a busy machine: wait for a quiet half second first, so that only
    // the gain step can paint below.
    {
        PaintedRegion settling(vp());
        QElapsedTimer quiet, total;
        quiet.start();
        total.start();
        while (quiet.elapsed() < 500 && total.elapsed() < 30000) {
            settling.region = QRegion();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
            if (!settling.region.isEmpty()) quiet.restart();
        }
    }
    const std::vector<TrackHeader*> headers = h.view->rail()->headers();
    const TimelineRow camera = row(K::cameraVideo);
    PaintedRegion painted(vp());
    h.state->audioSettings = [&] {
        AudioSettings audio = h.state->audioSettings();
        audio.origVolume = 1.5;
        return audio;
    }();
    QApplication::processEvents();
    // The screen lane's line and the audio lane's (which shows the original sound's gain while
    // no dub plays) at their old and new places; nothing of the lanes between.
    for (K kind : {K::screenVideo, K::audio})
        for (double v : {1.0, 1.5}) EXPECT_TRUE(painted.region.contains(h.at(700, lineY(kind, v)))) << rawValue(kind) << v;
    EXPECT_FALSE(painted.region.contains(h.at(700, camera.y + camera.height / 2)));
    EXPECT_FALSE(painted.region.contains(h.at(700, row(K::screenVideo).y + 3)));
    EXPECT_EQ(h.view->rail()->headers(), headers);

    // A track hidden: its header is made again.
    // Toggling replaces the document: the ids are taken before the first toggle.
    std::vector<Uuid> ids;
    for (const auto& t : h.state->timelineV3()->tracks)
        if (t.kind == K::cameraVideo) ids.push_back(t.id);
    for (const Uuid& id : ids) h.state->toggleTrackHidden(id, "Hide Track");
    QApplication::processEvents();
    EXPECT_NE(h.view->rail()->headers(), headers);
}

TEST_F(LaneContentsTest, AudioLaneLineFollowsTheLanguageAndPressesSeek)
{
    h.makeView();
    const TimelineRow r = row(K::audio);
    // "original": the line is the recording's own volume.
    const int down = drag(200, lineY(K::audio, 1.0), 0, 8);
    const double lowered = dragGain(1.0, down, r.height);
    ASSERT_LT(lowered, 0.7);
    EXPECT_DOUBLE_EQ(h.state->audioSettings().origVolume, lowered);
    EXPECT_EQ(h.state->audioSettings().dubVolume, 1.0);

    playSpanish();
    const TimelineRow dubRow = row(K::audio);
    EXPECT_EQ(lane(K::audio).gainValue, 1.0) << "the line shows dubVolume now";
    const double raised = dragGain(1.0, drag(200, lineY(K::audio, 1.0), 0, -8), dubRow.height);
    ASSERT_GT(raised, 1.3);
    EXPECT_DOUBLE_EQ(h.state->audioSettings().dubVolume, raised);
    EXPECT_DOUBLE_EQ(h.state->audioSettings().origVolume, lowered);
    EXPECT_DOUBLE_EQ(audioOnDisk().dubVolume, raised);

    // A press anywhere off the line seeks there at once, the player too; a drag scrubs.
    h.state->currentTime = 0;
    const double y = dubRow.y + dubRow.height - 3;  // below the raised line's band
    QTest::mousePress(vp(), Qt::LeftButton, {}, h.at(600, y));
    EXPECT_NEAR(h.state->currentTime(), 2.1, kFrame);
    EXPECT_NEAR(h.state->player->currentTime().seconds(), 2.1, 0.01);
    QTest::mouseMove(vp(), h.at(800, y));
    EXPECT_NEAR(h.state->currentTime(), 2.8, kFrame);
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, h.at(800, y));
    EXPECT_FALSE(h.state->selectedV3TrackID()) << "the scrub selects no track";
}

TEST_F(LaneContentsTest, WaveformIsBrightUpToThePlayheadAndDimAfter)
{
    h.makeView();
    playSpanish();  // the dubbed track's waveform
    ASSERT_FALSE(lane(K::audio).items.empty());
    h.state->currentTime = 2.0;  // x ≈ 571
    const QImage image = lanesImage();
    const TimelineRow r = row(K::audio);
    // The brightest alpha in a column near the middle line, before and after the playhead.
    auto peak = [&](double x) {
        int best = 0;
        for (double y = r.y + 2; y < r.y + r.height - 2; y += 1) best = std::max(best, qAlpha(image.pixel(h.at(x, y))));
        return best;
    };
    int before = 0, after = 0;
    for (double x = 450; x < 540; x += 1) before = std::max(before, peak(x));
    for (double x = 600; x < 690; x += 1) after = std::max(after, peak(x));
    EXPECT_GT(before, after + 60) << "bright " << before << " dim " << after;
    EXPECT_GT(after, 60) << "the dim part is drawn";
}

TEST_F(LaneContentsTest, WaveformAfterAnEditIsDrawnAsByAFreshView)
{
    // The blocks' bars are kept as one picture across the lane between paints: after an edit
    // that moves or resizes the blocks, the lane must show what a view that never drew the
    // earlier blocks shows.
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"the first slice removed",
         [&] {
             auto slices = h.state->slices();
             slices.erase(slices.begin());
             h.state->slices = slices;
         }},
        {"zoomed in", [&] { h.state->timelineScale = 2.5; }},
    };
    const auto slices = h.state->slices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.state->slices = slices;
        h.state->timelineScale = 1.0;
        h.makeView();
        playSpanish();
        ASSERT_GT(lane(K::audio).items.size(), 1u);
        (void)lanesImage();  // the picture of the blocks before the edit
        c.edit();
        QApplication::processEvents();
        const QImage edited = lanesImage();
        h.makeView();
        const QImage fresh = lanesImage();
        const TimelineRow r = row(K::audio);
        int differing = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = 0; x < fresh.width(); ++x) differing += edited.pixel(x, y) != fresh.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(LaneContentsTest, MusicChipDraggedLeftOfTheStartStoresZero)
{
    h.makeView();
    ASSERT_TRUE(h.snapshot().musicRow());
    const TimelineRow row = *h.snapshot().musicRow();
    const TimelineRow* music = &row;
    // Pixel: the teal chip starts at start / d × w.
    const double x = testing::kMusicStart / 3.5 * 1000;
    const QImage image = lanesImage();
    auto teal = [](QRgb c) {
        return std::abs(qRed(c) - 0x1F) <= 6 && std::abs(qGreen(c) - 0x5A) <= 6 && std::abs(qBlue(c) - 0x4D) <= 6 &&
               qAlpha(c) > 200;
    };
    EXPECT_TRUE(teal(at(image, x + 3, music->y + 3))) << std::hex << at(image, x + 3, music->y + 3);
    EXPECT_FALSE(teal(at(image, x - 3, music->y + 3))) << "nothing teal before the start";

    // A 1-point move is no drag.
    drag(x + 30, music->y + 3, 1, 0);
    EXPECT_EQ(h.state->audioSettings().musicStart, testing::kMusicStart);
    const AudioSettings before = h.state->audioSettings();
    drag(x + 30, music->y + 3, -400, 0);
    AudioSettings expected = before;
    expected.musicStart = 0;
    EXPECT_EQ(h.state->audioSettings(), expected);
    EXPECT_EQ(audioOnDisk().musicStart, 0);
}

TEST_F(LaneContentsTest, ClickingAStickerChipSelectsItAndNothingElse)
{
    h.makeView();
    const auto sliceID = h.state->slices().front().id;
    h.state->selectSlice(sliceID);
    const auto overlays = h.state->overlays();
    ASSERT_EQ(overlays.size(), 3u);
    const TimelineRow r = row(K::overlay);
    // The emoji sticker: 2.2–3.0 s of the recording = 1.7–2.5 s edited.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, h.at(2.0 / 3.5 * 1000, r.y + r.height / 2));
    EXPECT_EQ(h.state->selectedOverlayID(), overlays[1].id);
    EXPECT_EQ(h.state->selectedSliceID(), sliceID);
    EXPECT_FALSE(h.state->selectedV3TrackID());
}

TEST_F(LaneContentsTest, DubbedClipsShowWhileOriginalPlaysAndStaleOnesTurnOrange)
{
    h.makeView();
    playSpanish();
    EXPECT_EQ(h.snapshot().plans[static_cast<std::size_t>(h.snapshot().trackOf(K::dubbing))].content,
              LaneContentKind::subtitles);
    h.state->setAudioLanguage("original");
    ASSERT_EQ(h.state->audioLanguage(), "original");
    QApplication::processEvents();
    ASSERT_GE(h.snapshot().trackOf(K::dubbing), 0);
    const LaneContents& dub = lane(K::dubbing);
    ASSERT_EQ(dub.items.size(), 4u);
    EXPECT_EQ(h.snapshot().plans[static_cast<std::size_t>(h.snapshot().trackOf(K::dubbing))].content,
              LaneContentKind::dubClips);

    // Unit 3's chip: at 2.8 s of the microphone, 3.05 s of the screen, 2.55 s after the cut
    // (1.5–2 s); 0.6 s long.
    const TimelineRow r = row(K::dubbing);
    const double x = (2.55 + 0.3) / 3.5 * 1000, y = r.y + 3;
    auto orange = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 190 && qBlue(c) < 80; };
    auto cyan = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 140; };
    EXPECT_TRUE(cyan(at(lanesImage(), x, y)));
    h.state->staleUnitIDs = {3};
    QApplication::processEvents();
    const QImage image = lanesImage();
    EXPECT_TRUE(orange(at(image, x, y))) << std::hex << at(image, x, y);
    EXPECT_TRUE(cyan(at(image, (1.75 + 0.3) / 3.5 * 1000, y))) << "unit 2 stays cyan";
}

// The dubbed clips shown while the original or the narration plays stand where their lines
// stood while the dub played: through the cut, not at their uncut times.
TEST_F(LaneContentsTest, DubbedClipsStandThroughTheCutsInEveryPreview)
{
    h.makeView();
    playSpanish();
    std::vector<double> lines;
    for (const LaneItem& item : lane(K::dubbing).items) lines.push_back(item.start);
    // Units at 0.2, 1.0, 2.0 and 2.8 s of the microphone, 0.25 s later on the screen; the cut
    // 1.5–2 s moves the last two half a second earlier.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(lines[1], 1.25, 1e-9);
    EXPECT_NEAR(lines[2], 1.75, 1e-9);
    EXPECT_NEAR(lines[3], 2.55, 1e-9);
    std::filesystem::copy_file(h.project / "dub_es_fx.m4a", h.project / "dub_narration.m4a");
    for (const char* language : {"original", "narration"}) {
        SCOPED_TRACE(language);
        h.state->setAudioLanguage(language);
        ASSERT_EQ(h.state->audioLanguage(), language);
        QApplication::processEvents();
        ASSERT_EQ(h.snapshot().plans[static_cast<std::size_t>(h.snapshot().trackOf(K::dubbing))].content,
                  LaneContentKind::dubClips);
        const LaneContents& dub = lane(K::dubbing);
        ASSERT_EQ(dub.items.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(dub.items[i].start, lines[i], 1e-9) << i;
    }
}

TEST_F(LaneContentsTest, EffectsLaneInksItsClipCount)
{
    h.makeView();
    h.state->addTrack(K::effects, "Effects");
    h.state->timelineV3.modify([](auto& document) {
        for (auto& track : document->tracks)
            if (track.kind == K::effects) track.clips.resize(3);
    });
    QApplication::processEvents();
    const TimelineRow r = row(K::effects);
    const QImage image = lanesImage();
    int ink = 0;
    for (double x = 20; x < 60; x += 1) ink = std::max(ink, qAlpha(at(image, x, r.y + r.height / 2)));
    EXPECT_GT(ink, 120) << "the text is inked";
    EXPECT_LT(qAlpha(at(image, 400, r.y + r.height / 2)), 20) << "ground only beyond it";
}

}  // namespace
}  // namespace zv
