// The inspector on a project opened through the state: which content it shows, what its
// controls write, and that a drag refreshes its form in place instead of rebuilding it.

#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "inspector_harness.h"
#include "model/overlay_layer.h"
#include "model/zoom_segment.h"
#include "ui/inspector/overlay_panel.h"
#include "ui/inspector/params_view.h"
#include "ui/inspector/selection_panels.h"
#include "ui/inspector/settings_tabs.h"
#include "ui/kit/theme.h"

namespace zv {
namespace {

using namespace zv::testing;

// Tests drive a ParamsView built over an InspectorProject's state, steering it by setting state
// fields and clicking its tab buttons and panel controls, then checking which InspectorContent it
// shows, what the state holds and what the project folder's files contain. The colour and image
// dialogs are replaced by lambdas that return chosenColor and chosenImage, so a test sets those
// optionals before a click, and an empty one stands for a cancelled chooser. Slider drags go
// through trackPoint, which turns a value into a pixel on a FilledSliderTrack. savedZoom reads the
// zoom file back from disk, so checks see what was written rather than what is in memory.
class ParamsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambdas capture this and read the optionals when they are called, not during SetUp,
        // so later assignments in a test (the red colour, the wall image) take effect on the next
        // click.
        dialogs.chooseColor = [this](const QColor&, QWidget*) { return chosenColor; };
        dialogs.chooseImage = [this](QWidget*) { return chosenImage; };
        Theme::attach(&state());
        view = std::make_unique<ParamsView>(state(), nullptr, dialogs);
        // A shown, sized view gives the slider tracks a real width for trackPoint, and gives
        // grab() a laid-out button to render for the dot check.
        view->resize(340, 900);
        view->show();
    }

    QuietAppState& state() { return *project.state; }
    // dynamic_cast yields nullptr when the current page is a different type, so the ASSERT_NE
    // checks after it also confirm which panel is in front.
    template <class Page>
    Page* page()
    {
        return dynamic_cast<Page*>(view->page());
    }
    // Returns -1 when the file is missing or has no entry i, so a failed write makes EXPECT_NEAR
    // fail instead of reading past the end.
    double savedZoom(std::size_t i)
    {
        auto saved = readZoomFile(project.folder);
        return saved && saved->size() > i ? (*saved)[i].zoom : -1;
    }
    // Maps a value linearly onto the track: x = inset + trackWidth·(value − lower)/(upper −
    // lower), with y fixed at 8; for example lower 1, upper 5, trackWidth 200 and value 2 give
    // inset + 50. The range must have upper above lower.
    static QPointF trackPoint(FilledSliderTrack* track, double value)
    {
        const SliderRange r = track->range();
        return {FilledSliderTrack::inset + track->trackWidth() * (value - r.lower) / (r.upper - r.lower), 8};
    }

    InspectorProject project;
    InspectorDialogs dialogs;
    std::optional<QColor> chosenColor;
    std::optional<std::filesystem::path> chosenImage;
    std::unique_ptr<ParamsView> view;
};

TEST_F(ParamsViewTest, OpensOnStudioWithTheFirstTabMarked)
{
    // Fixture preconditions that the later tests rely on: two segments, two overlays and two
    // slices.
    ASSERT_EQ(state().segments().size(), 2u);
    ASSERT_EQ(state().overlays().size(), 2u);
    ASSERT_EQ(state().slices().size(), 2u);
    EXPECT_EQ(view->shownContent(), InspectorContent::studio);
    EXPECT_NE(page<StudioTab>(), nullptr);
    EXPECT_TRUE(view->inspectorTabButton(0)->chosen());
    EXPECT_EQ(view->inspectorTabButton(1)->toolTip(), "Zoom");

    // The accent dot under the chosen tab, none under the others.
    const QColor accent = Theme::color(ColorRole::accent);
    // Samples the single pixel at the centre of the dot's rect in a rendered image of the button.
    auto dotColour = [](InspectorTabButton* b) {
        const QImage image = b->grab().toImage();
        const QPointF c = b->dotRect().center();
        return image.pixelColor(static_cast<int>(c.x()), static_cast<int>(c.y()));
    };
    const QColor chosen = dotColour(view->inspectorTabButton(0));
    // Only the red and blue channels are compared, and their summed difference has to stay under
    // 60, which is a tolerance rather than exact equality with the accent colour.
    EXPECT_LT(std::abs(chosen.red() - accent.red()) + std::abs(chosen.blue() - accent.blue()), 60);
    EXPECT_NE(dotColour(view->inspectorTabButton(2)), chosen);

    // An unknown tab shows the studio content with no tab marked.
    state().inspectorTab = "effects";
    EXPECT_EQ(view->shownContent(), InspectorContent::studio);
    // Checks all four tab buttons, indices 0 to 3.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(view->inspectorTabButton(i)->chosen());
}

TEST_F(ParamsViewTest, TabsSelectionPanelsAndTheBackButton)
{
    QTest::mouseClick(view->inspectorTabButton(1), Qt::LeftButton);
    EXPECT_EQ(state().inspectorTab(), "zoom");
    EXPECT_EQ(view->shownContent(), InspectorContent::zoom);

    state().selectSegment(state().segments()[0].id);
    EXPECT_EQ(view->shownContent(), InspectorContent::segment);
    state().selectedSliceID = state().slices()[0].id;  // both: the segment wins
    EXPECT_EQ(view->shownContent(), InspectorContent::segment);
    state().selectedSliceID = std::nullopt;

    // A tab click keeps the panel in front; the back button clears the selection and the
    // timeline clip, and the chosen tab shows.
    QTest::mouseClick(view->inspectorTabButton(2), Qt::LeftButton);
    EXPECT_EQ(view->shownContent(), InspectorContent::segment);
    // The back button is found by its object name on the current page; the ASSERT stops the test
    // if the panel has none.
    auto* back = view->page()->findChild<QAbstractButton*>("backButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(state().selectedSegmentID(), std::nullopt);
    EXPECT_EQ(state().selectedV3ClipID(), std::nullopt);
    // With the selection cleared, the tab clicked earlier shows, so tab button 2 leads to the
    // languages content.
    EXPECT_EQ(view->shownContent(), InspectorContent::languages);

    // The screen and camera tracks bring their panels; other tracks leave the tab; the track
    // panels' back action clears the track.
    auto trackOf = [&](TimelineV3TrackKind kind) {
        for (const auto& t : state().timelineV3()->tracks)
            if (t.kind == kind) return std::optional<Uuid>(t.id);
        return std::optional<Uuid>();
    };
    // trackOf dereferences timelineV3(), so the timeline has to exist before the track lookups
    // below run.
    ASSERT_TRUE(state().timelineV3().has_value());
    state().selectedV3TrackID = trackOf(TimelineV3TrackKind::screenVideo);
    EXPECT_EQ(view->shownContent(), InspectorContent::screenTrack);
    state().selectedV3TrackID = trackOf(TimelineV3TrackKind::audio);
    EXPECT_EQ(view->shownContent(), InspectorContent::languages);
    state().selectedV3TrackID = trackOf(TimelineV3TrackKind::cameraVideo);
    // Without a camera track the id would be empty, and the following check would only test the
    // no-selection case.
    ASSERT_TRUE(state().selectedV3TrackID().has_value());
    EXPECT_EQ(view->shownContent(), InspectorContent::cameraTrack);
    clearTrackSelectionAction(state());
    EXPECT_EQ(view->shownContent(), InspectorContent::languages);

    // A stale id falls through; the audio tab is usable with a project.
    state().selectedOverlayID = Uuid::random();
    // A random id matches no overlay, so the view falls back to the chosen tab instead of an
    // overlay panel.
    EXPECT_EQ(view->shownContent(), InspectorContent::languages);
    state().inspectorTab = "audio";
    EXPECT_EQ(view->shownContent(), InspectorContent::audio);
    // The enabled page here contrasts with the project-less test, where the same tab is disabled.
    EXPECT_TRUE(view->page()->isEnabled());
}

TEST_F(ParamsViewTest, ZoomLevelDragSavesEachStepWithoutRebuildingThePanel)
{
    // Segment 0 of the fixture has zoom 2.0 and spans 0.5 s to 1.5 s, as the readout and times
    // label show.
    state().selectSegment(state().segments()[0].id);
    auto* panel = page<SegmentPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->zoomSlider()->readoutText(), "2.0×");
    // The format is start → end (duration), and here 1.5 − 0.5 = 1.0.
    EXPECT_EQ(panel->timesLabel()->text(), "0.5s → 1.5s  (1.0s)");
    FilledSliderTrack* track = panel->zoomSlider()->track();
    // The press lands on the current value 2.0, so only the moves change the zoom.
    press(track, trackPoint(track, 2.0));
    for (double v : {2.2, 2.4, 2.6}) {
        moveHeld(track, trackPoint(track, v));
        EXPECT_NEAR(savedZoom(0), v, 1e-9);  // "zoom.json" written at every step
    }
    release(track, trackPoint(track, 2.6));
    // Pointer equality shows that the same panel object survived the drag and was not rebuilt.
    EXPECT_EQ(view->page(), panel);  // refreshed in place
    EXPECT_NEAR(state().segments()[0].zoom, 2.6, 1e-9);
    EXPECT_EQ(panel->zoomSlider()->readoutText(), "2.6×");
    // Segment 1 still holds 1.5, so the drag wrote only the selected segment.
    EXPECT_NEAR(savedZoom(1), 1.5, 1e-12);

    // "Center" on this 320 × 180 recording, then Delete closes the panel.
    QTest::mouseClick(panel->positionButton(4), Qt::LeftButton);
    // Position button 4 centres on the 320 × 180 recording: 320/2 = 160 and 180/2 = 90.
    EXPECT_EQ(state().segments()[0].centerX, 160);
    EXPECT_EQ(state().segments()[0].centerY, 90);
    QTest::mouseClick(panel->positionButton(0), Qt::LeftButton);
    // Button 0 puts centerX at one sixth of the width, 320/6 ≈ 53.33.
    EXPECT_DOUBLE_EQ(state().segments()[0].centerX, 320.0 / 6);
    QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(state().segments().size(), 1u);
    // Deleting the selected segment drops the panel, and the studio tab shows again.
    EXPECT_EQ(view->shownContent(), InspectorContent::studio);
}

TEST_F(ParamsViewTest, SlicePanelKeepsTheLastSlice)
{
    state().selectSlice(state().slices()[0].id);
    auto* panel = page<SlicePanel>();
    ASSERT_NE(panel, nullptr);
    // The first slice runs 0.0 s to 2.0 s, so its duration is 2.0 s.
    EXPECT_EQ(panel->timesLabel()->text(), "0.0s → 2.0s  (2.0s)");
    EXPECT_TRUE(panel->deleteButton()->isEnabled());
    EXPECT_TRUE(panel->keepOneHint()->isHidden());
    // With two slices, deletion is allowed and leaves one.
    QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(state().slices().size(), 1u);
    EXPECT_EQ(view->shownContent(), InspectorContent::studio);

    state().selectSlice(state().slices()[0].id);
    panel = page<SlicePanel>();
    ASSERT_NE(panel, nullptr);
    // With a single slice left, delete is disabled and the hint appears instead.
    EXPECT_FALSE(panel->deleteButton()->isEnabled());
    EXPECT_FALSE(panel->keepOneHint()->isHidden());
    EXPECT_EQ(panel->keepOneHint()->text(), "At least one slice must remain.");
}

TEST_F(ParamsViewTest, ZoomTabAddsZoomAndAppliesTheCameraFeel)
{
    state().inspectorTab = "zoom";
    auto* tab = page<ZoomTab>();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->feelPicker()->chosen(), 1);  // Standard
    EXPECT_EQ(tab->defaultZoomSlider()->readoutText(), "1.5×");
    EXPECT_EQ(tab->zoomInSlider()->readoutText(), "1.00s");

    // Segment 2 of the feel picker is Cinematic, which also rewrites zoomInDuration to 1.35 and
    // refreshes the slider readout.
    QTest::mouseClick(tab->feelPicker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(state().easePreset(), EasePreset::cinematic);
    EXPECT_EQ(state().params().zoomInDuration, 1.35);
    EXPECT_EQ(tab->zoomInSlider()->readoutText(), "1.35s");
    FilledSliderTrack* track = tab->zoomInSlider()->track();
    press(track, trackPoint(track, 0.8));
    release(track, trackPoint(track, 0.8));
    EXPECT_NEAR(state().params().zoomInDuration, 0.8, 1e-9);
    // A manual duration change does not move the picker off the preset it was on.
    EXPECT_EQ(tab->feelPicker()->chosen(), 2);  // still Cinematic

    QTest::mouseClick(tab->keyframeEditorButton(), Qt::LeftButton);
    EXPECT_TRUE(state().showV3KeyframeEditor());

    // Playhead at 3.5 s of the edit (= of the recording): the new shot opens its panel.
    state().currentTime = 3.5;
    QTest::mouseClick(tab->addZoomButton(), Qt::LeftButton);
    ASSERT_EQ(state().segments().size(), 3u);
    // The new shot is appended at index 2 and becomes the selection, which brings its panel to the
    // front.
    EXPECT_EQ(state().selectedSegmentID(), state().segments()[2].id);
    EXPECT_EQ(view->shownContent(), InspectorContent::segment);
    // The 0.05 tolerance lets the new shot start near the playhead rather than exactly on it.
    EXPECT_NEAR(state().segments()[2].start, 3.5, 0.05);
}

TEST_F(ParamsViewTest, StudioControlsWriteTheRenderSettings)
{
    auto* tab = page<StudioTab>();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->cameraGroup()->isHidden());  // no camera track in the preview yet
    state().hasCameraTrack = true;
    EXPECT_FALSE(tab->cameraGroup()->isHidden());
    EXPECT_EQ(tab->aspectCaptionLabel()->text(), "Landscape master — exports at source resolution");
    EXPECT_EQ(tab->aspectPicker()->chosen(), 0);

    // Backdrop: gradient swatches write the top, then the bottom colour.
    tab->bgModePicker()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand to run the
    // tab's handler.
    emit tab->bgModePicker()->activated(0);
    EXPECT_EQ(state().params().bgMode, "gradient");
    EXPECT_FALSE(tab->swatchRow()->isHidden());
    int paramsWrites = 0;
    // Connected after the mode switch, so only the swatch click's params writes are counted.
    QObject::connect(&state(), &AppState::changed, view.get(), [&](StateField f) {
        if (f == StateField::params) ++paramsWrites;
    });
    QTest::mouseClick(tab->swatch(1), Qt::LeftButton);
    // One swatch click writes params twice, first the top colour and then the bottom colour.
    EXPECT_EQ(paramsWrites, 2);
    EXPECT_EQ(state().params().bgTop, "#1B3A5C");
    EXPECT_EQ(state().params().bgBottom, "#081526");
    EXPECT_EQ(tab->swatch(1)->toolTip(), "Deep Sea");

    // Padding at its right end, then "none" hides it and back shows the kept value.
    FilledSliderTrack* padding = tab->paddingSlider()->track();
    // Pressing 20 px past the right end clamps to the slider maximum, 0.2, shown as 20%.
    press(padding, {padding->width() + 20.0, 8});
    release(padding, {padding->width() + 20.0, 8});
    EXPECT_EQ(state().params().paddingPct, 0.2);
    EXPECT_EQ(tab->paddingSlider()->readoutText(), "20%");
    // Mode 3 hides the padding slider and the ripple switch; mode 1 shows them again with the 20%
    // value kept.
    emit tab->bgModePicker()->activated(3);
    EXPECT_TRUE(tab->paddingSlider()->isHidden());
    EXPECT_TRUE(tab->rippleSwitch()->isHidden());
    emit tab->bgModePicker()->activated(1);
    EXPECT_FALSE(tab->paddingSlider()->isHidden());
    EXPECT_EQ(tab->paddingSlider()->readoutText(), "20%");

    // The colour well stores upper-case hex; a cancelled image chooser changes nothing.
    chosenColor = QColor(255, 0, 0);
    // The stub returns pure red, stored as upper-case hex "#FF0000".
    QTest::mouseClick(tab->colorWell(), Qt::LeftButton);
    EXPECT_EQ(state().params().bgSolid, "#FF0000");
    emit tab->bgModePicker()->activated(2);
    // chosenImage is still empty here, so the next click plays a cancelled chooser.
    const std::string before = state().params().bgImagePath;
    QTest::mouseClick(tab->imageButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().bgImagePath, before);
    chosenImage = "/pictures/wall.png";
    QTest::mouseClick(tab->imageButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().bgImagePath, "/pictures/wall.png");

    // An unknown mode: no backdrop row, no option chosen, the sliders still shown.
    RenderParams odd = state().params();
    odd.bgMode = "plaid";
    // Assigning a whole params value with an unknown mode tests how the tab reads state it did not
    // write itself.
    state().params = odd;
    EXPECT_EQ(tab->bgModePicker()->currentIndex(), -1);
    EXPECT_TRUE(tab->swatchRow()->isHidden() && tab->colorRow()->isHidden() && tab->imageButton()->isHidden());
    EXPECT_FALSE(tab->cornerSlider()->isHidden());

    // Screen Size at its left end; the 9:16 caption.
    FilledSliderTrack* size = tab->screenSizeSlider()->track();
    // A press left of the track clamps to the slider minimum, 0.45.
    press(size, {-5, 8});
    release(size, {-5, 8});
    EXPECT_EQ(state().params().scrSizePct, 0.45);
    EXPECT_EQ(tab->screenSizeSlider()->readoutText(), "45%");
    // Aspect segment 1 is 9:16, which also swaps the caption text.
    QTest::mouseClick(tab->aspectPicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(state().params().canvasAspect, "9:16");
    EXPECT_EQ(tab->aspectCaptionLabel()->text(), "YouTube Shorts · IG Reels · TikTok — 1080×1920");
    EXPECT_EQ(view->page(), tab);
}

// The quick looks move the screen card (checked on the settings the canvas draws from).
TEST_F(ParamsViewTest, QuickLooksLayOutTheScreenCard)
{
    auto* tab = page<StudioTab>();
    ASSERT_NE(tab, nullptr);
    // The card look sets screen size, vertical screen position and camera size together.
    QTest::mouseClick(tab->cardButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().scrSizePct, 0.88);
    EXPECT_EQ(state().params().scrFY, 0.3);
    EXPECT_EQ(state().params().camSizePct, 0.24);
    EXPECT_EQ(tab->screenSizeSlider()->readoutText(), "88%");
    // The focus look fills the screen and moves the camera toward the lower right.
    QTest::mouseClick(tab->focusButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().scrSizePct, 1.0);
    EXPECT_EQ(state().params().camFX, 0.97);
    EXPECT_EQ(state().params().camFY, 0.94);
    // Reset restores the defaults checked here: screen centred vertically at 0.5, camera at 1.0
    // horizontally and 15% in size.
    QTest::mouseClick(tab->resetButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().scrFY, 0.5);
    EXPECT_EQ(state().params().camFX, 1.0);
    EXPECT_EQ(state().params().camSizePct, 0.15);
    EXPECT_EQ(tab->focusButton()->toolTip(), "Focus");
}

TEST_F(ParamsViewTest, StickerPanelEditsTheSelectedLayer)
{
    const Uuid textID = state().overlays()[0].id;
    state().selectedOverlayID = textID;
    auto* panel = page<OverlayPanel>();
    ASSERT_NE(panel, nullptr);
    // Overlay 0 of the fixture is a text sticker reading "Hi" that spans 0 s to 1 s.
    EXPECT_EQ(panel->contentLabel()->toolTip(), "Hi");
    EXPECT_FALSE(panel->textField()->isHidden());
    EXPECT_EQ(panel->sizeSlider()->readoutText(), "20%");
    EXPECT_EQ(panel->rangeLabel()->text(), "0.0s → 1.0s");

    // Every keystroke saves "overlays.json".
    panel->textField()->setFocus();
    // Moving the cursor to the end makes each typed key append to "Hi".
    panel->textField()->moveCursor(QTextCursor::End);
    QTest::keyClick(panel->textField(), Qt::Key_Exclam);
    EXPECT_EQ(readOverlaysFile(project.folder).value_or(std::vector<OverlayLayer>{})[0].content, "Hi!");
    QTest::keyClick(panel->textField(), Qt::Key_Question);
    EXPECT_EQ(readOverlaysFile(project.folder).value_or(std::vector<OverlayLayer>{})[0].content, "Hi!?");
    // Typing saves to disk but records no undo step.
    EXPECT_FALSE(state().canUndoEdit());
    EXPECT_EQ(view->page(), panel);

    // Send Back on the first layer records nothing.
    QTest::mouseClick(panel->sendBackButton(), Qt::LeftButton);
    // The first layer cannot go further back, so the order stays the same and nothing is recorded.
    EXPECT_EQ(state().overlays()[0].id, textID);
    EXPECT_FALSE(state().canUndoEdit());

    // Bring Forward, then the time buttons still edit the same sticker, now second.
    QTest::mouseClick(panel->bringForwardButton(), Qt::LeftButton);
    // Bring Forward moves the sticker to index 1, and the panel keeps editing it by id.
    EXPECT_EQ(state().overlays()[1].id, textID);
    state().currentTime = 3.0;  // after the end: start = end − 0.2
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    // With the playhead past the end, start is set to end − 0.2, so 1.0 − 0.2 = 0.8.
    EXPECT_DOUBLE_EQ(state().overlays()[1].start, 0.8);
    QTest::mouseClick(panel->fullButton(), Qt::LeftButton);
    EXPECT_EQ(state().overlays()[1].end, 4.0);
    EXPECT_EQ(panel->rangeLabel()->text(), "0.0s → 4.0s");
    EXPECT_EQ(state().overlays()[0].start, 1);  // the image sticker untouched

    // Delete closes the panel; Undo brings the layer back.
    QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(state().overlays().size(), 1u);
    EXPECT_EQ(view->shownContent(), InspectorContent::studio);
    // Undo puts the deleted sticker back at its former index, 1.
    state().undoEdit();
    ASSERT_EQ(state().overlays().size(), 2u);
    EXPECT_EQ(state().overlays()[1].id, textID);
}

TEST_F(ParamsViewTest, ImageStickerShowsItsFileNameOnly)
{
    state().selectedOverlayID = state().overlays()[1].id;
    auto* panel = page<OverlayPanel>();
    ASSERT_NE(panel, nullptr);
    // The image sticker's tooltip shows only the file name "logo.png", and it has no text field.
    EXPECT_EQ(panel->contentLabel()->toolTip(), "logo.png");
    EXPECT_TRUE(panel->textField()->isHidden());
}

// The state is built by hand with no open project, and the view gets empty dialogs.
TEST(ParamsViewNoProjectTest, AudioTabIsInertWithoutAProject)
{
    TempDir dir;
    SettingsStore settings(dir / "settings.json");
    // The language lookup returns only "en", so the view starts in English.
    L10n loc(settings, [] { return std::vector<std::string>{"en"}; });
    ManualScheduler clock;
    AppStateServices services;
    services.settings = &settings;
    services.scheduler = &clock;
    services.projectsRoot = dir / "Videos" / "Zorvella";
    services.l10n = &loc;
    QuietAppState state(std::move(services));
    ParamsView view(state, nullptr, {});
    state.inspectorTab = "audio";
    EXPECT_EQ(view.shownContent(), InspectorContent::audio);
    // Without a project the audio page shows but is disabled, while the zoom page below stays
    // enabled.
    EXPECT_FALSE(view.page()->isEnabled());
    state.inspectorTab = "zoom";
    EXPECT_TRUE(view.page()->isEnabled());

    // A language switch re-reads every text.
    ASSERT_TRUE(loc.setLanguage(AppLanguage::es).has_value());
    // Compares against loc.tr after the switch, so the test does not hard-code the translated
    // text.
    EXPECT_EQ(view.inspectorTabButton(0)->toolTip().toStdString(), loc.tr("Studio"));
}

}  // namespace
}  // namespace zv
