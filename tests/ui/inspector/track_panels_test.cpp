// The camera and screen track panels in the inspector, on a fixture project opened by the state.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "inspector_harness.h"
#include "support/media_fixtures.h"
#include "ui/inspector/camera_track_panel.h"
#include "ui/inspector/params_view.h"
#include "ui/inspector/screen_track_panel.h"
#include "ui/inspector/audio_tab.h"
#include "ui/inspector/languages_tab.h"
#include "ui/inspector/settings_tabs.h"
#include "app/theme_palette.h"
#include "ui/kit/theme.h"

namespace zv {
namespace {

using namespace zv::testing;

// Each test gets a fresh fixture project, a ParamsView 340 px wide that is already shown, and an
// image chooser replaced by a counter that returns chosenImage.
class TrackPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Returns whatever chosenImage holds at the moment of the click, so a test sets it before
        // clicking; std::nullopt plays a cancelled chooser.
        dialogs.chooseImage = [this](QWidget*) {
            ++chooserOpened;
            return chosenImage;
        };
        // The theme is attached before the view is built, and dialogs is filled before it is
        // handed to the view.
        Theme::attach(&state());
        view = std::make_unique<ParamsView>(state(), nullptr, dialogs);
        view->resize(340, 1000);
        view->show();
    }

    QuietAppState& state() { return *project.state; }
    // If several tracks share the kind, the loop leaves the last one selected. The timeline must
    // exist, or the test stops.
    void selectTrack(TimelineV3TrackKind kind)
    {
        ASSERT_TRUE(state().timelineV3().has_value());
        for (const auto& t : state().timelineV3()->tracks)
            if (t.kind == kind) state().selectedV3TrackID = t.id;
        ASSERT_TRUE(state().selectedV3TrackID().has_value());
    }
    // Returns null when the view shows a page of another type, which the tests catch with
    // ASSERT_NE. Comparing two results also shows whether a page was rebuilt.
    template <class Page>
    Page* page()
    {
        return dynamic_cast<Page*>(view->page());
    }

    // Members are destroyed in reverse order, so the view goes before the project whose state it
    // reads.
    InspectorProject project;
    InspectorDialogs dialogs;
    std::optional<std::filesystem::path> chosenImage;
    int chooserOpened = 0;
    std::unique_ptr<ParamsView> view;
};

TEST_F(TrackPanelsTest, ScreenPanelCursorSizeRangeAndTheBackButton)
{
    // The readouts checked first are the fixture project's defaults.
    selectTrack(TimelineV3TrackKind::screenVideo);
    auto* panel = page<ScreenTrackPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->cursorSizeSlider()->readoutText(), "1.0×");
    EXPECT_EQ(panel->cursorOpacitySlider()->readoutText(), "100%");
    EXPECT_EQ(panel->originalVolumeSlider()->readoutText(), "100%");
    EXPECT_TRUE(panel->rippleSwitch()->isOn());

    FilledSliderTrack* track = panel->cursorSizeSlider()->track();
    // A press left of the track sets the minimum at once (0.5×), and a drag past the right end
    // sets the maximum (3.0×); the stored value and the readout change together.
    press(track, {-20, 8});
    EXPECT_DOUBLE_EQ(state().params().cursorScale, 0.5);
    EXPECT_EQ(panel->cursorSizeSlider()->readoutText(), "0.5×");
    moveHeld(track, {track->width() + 40.0, 8});
    release(track, {track->width() + 40.0, 8});
    EXPECT_DOUBLE_EQ(state().params().cursorScale, 3.0);
    EXPECT_EQ(panel->cursorSizeSlider()->readoutText(), "3.0×");
    EXPECT_EQ(page<ScreenTrackPanel>(), panel);  // refreshed in place, never rebuilt by a drag

    // Opacity stops at 20%; ripples off here are off for the studio tab too.
    track = panel->cursorOpacitySlider()->track();
    // Press and release at the far left give the opacity minimum, shown as 20%.
    press(track, {-20, 8});
    release(track, {-20, 8});
    EXPECT_EQ(panel->cursorOpacitySlider()->readoutText(), "20%");
    // The switch writes clickRipple into the shared render params, which is how turning it off
    // here also turns it off on the studio tab.
    QTest::mouseClick(panel->rippleSwitch()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(state().params().clickRipple);

    // Back: no track is selected any more and the chosen tab shows.
    QTest::mouseClick(panel->back(), Qt::LeftButton);
    // Back clears the track selection, so the view falls back to its tab content, studio in this
    // fixture.
    EXPECT_EQ(state().selectedV3TrackID(), std::nullopt);
    EXPECT_EQ(view->shownContent(), InspectorContent::studio);
}

TEST_F(TrackPanelsTest, BothOriginalVolumeReadouts)
{
    selectTrack(TimelineV3TrackKind::screenVideo);
    auto* panel = page<ScreenTrackPanel>();
    ASSERT_NE(panel, nullptr);
    FilledSliderTrack* track = panel->originalVolumeSlider()->track();
    // Past the right end the original volume is 2.0. This panel reads it as an absolute 200%,
    // while the audio tab's volume slider reads the same 2.0 relative to unity as +100%.
    press(track, {track->width() + 40.0, 8});
    release(track, {track->width() + 40.0, 8});
    EXPECT_DOUBLE_EQ(state().audioSettings().origVolume, 2.0);
    EXPECT_EQ(panel->originalVolumeSlider()->readoutText(), "200%");
    // The change is also written to the project's audio.json, found by a plain text search.
    EXPECT_NE(project.file("audio.json").find("\"origVolume\": 2"), std::string::npos) << project.file("audio.json");

    // Clears the track selection through the app action so the view shows tabs again before the
    // audio tab is chosen.
    clearTrackSelectionAction(state());
    state().inspectorTab = "audio";
    auto* audio = page<AudioTab>();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->originalVolumeSlider()->readoutText(), "+100%");
}

TEST_F(TrackPanelsTest, CameraPanelRowsSwatchesAndTheirPixels)
{
    selectTrack(TimelineV3TrackKind::cameraVideo);
    auto* panel = page<CameraTrackPanel>();
    ASSERT_NE(panel, nullptr);
    // Defaults: the first swatch is chosen, which shows no width slider, and the circle switch is
    // visible while the corner slider is hidden.
    CamBorderRow* border = panel->borderRow();
    EXPECT_TRUE(border->swatch(0)->chosen());
    EXPECT_TRUE(border->widthSlider()->isHidden());
    EXPECT_TRUE(panel->cutoutHint()->isHidden());
    EXPECT_FALSE(panel->circleSwitch()->isHidden());
    EXPECT_TRUE(panel->cornerSlider()->isHidden());
    EXPECT_EQ(border->swatch(2)->toolTip(), "Border: purple");
    EXPECT_EQ(panel->sizeSlider()->readoutText(), "15%");
    EXPECT_EQ(panel->marginSlider()->readoutText(), "4%");  // 0.035 x 100, no decimals

    // Cut-out on, then the gradient swatch: the hint and the width slider appear.
    QTest::mouseClick(panel->removeBackgroundSwitch()->toggle(), Qt::LeftButton);
    EXPECT_TRUE(panel->cutoutHint()->isHidden());
    QTest::mouseClick(border->swatch(4), Qt::LeftButton);
    EXPECT_EQ(state().params().camBorderStyle, "gradient");
    // The same panel object remains, so the swatch click refreshed the panel in place.
    EXPECT_EQ(page<CameraTrackPanel>(), panel);
    EXPECT_FALSE(panel->cutoutHint()->isHidden());
    EXPECT_FALSE(border->widthSlider()->isHidden());
    EXPECT_TRUE(border->swatch(4)->chosen());
    EXPECT_FALSE(border->swatch(0)->chosen());

    // The chosen swatch's ring is the accent colour; an unchosen swatch has none.
    const QColor accent = Theme::color(ColorRole::accent);
    // Two colours are near when every channel differs by at most the tolerance, which is 40 here.
    auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    const QImage chosen = border->swatch(4)->grab().toImage();
    const QImage other = border->swatch(1)->grab().toImage();
    // Grabs are in device pixels, so logical points are scaled by the ratio before sampling.
    const int dpr = static_cast<int>(chosen.devicePixelRatio());
    // The same logical point is sampled on both swatches: it is accent-coloured on the chosen one
    // and not on an unchosen one.
    EXPECT_TRUE(near(chosen.pixelColor(21 * dpr, 0), accent, 40)) << chosen.pixelColor(21 * dpr, 0).name().toStdString();
    EXPECT_FALSE(near(other.pixelColor(21 * dpr, 0), accent, 40));
    // Gradient corners: pink at the top-leading end, sky blue at the bottom-trailing one.
    const QRectF frame = border->swatch(4)->frameRect();
    // Both colours are sampled a few logical pixels inside the frame's corners, then checked
    // loosely: red > 200 and blue < 220 at the start, red < 140 and blue > 200 at the end.
    const QColor start = chosen.pixelColor(int((frame.left() + 6) * dpr), int((frame.top() + 1) * dpr));
    const QColor end = chosen.pixelColor(int((frame.right() - 6) * dpr), int((frame.bottom() - 1.5) * dpr));
    EXPECT_GT(start.red(), 200) << start.name().toStdString();
    EXPECT_LT(start.blue(), 220);
    EXPECT_LT(end.red(), 140) << end.name().toStdString();
    EXPECT_GT(end.blue(), 200);

    // Shapes: wide has no circle switch and shows the corner; an unknown shape marks no segment.
    QTest::mouseClick(panel->shapePicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(state().params().camShape, "horizontal");
    EXPECT_TRUE(panel->circleSwitch()->isHidden());
    EXPECT_FALSE(panel->cornerSlider()->isHidden());
    // Values the controls do not offer, written straight to params: the picker then marks no
    // segment (-1) and none of the five swatches is chosen, yet the width slider stays visible.
    RenderParams p = state().params();
    p.camShape = "round";
    p.camBorderStyle = "neon";
    state().params = p;
    EXPECT_EQ(panel->shapePicker()->chosen(), -1);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(border->swatch(i)->chosen());
    EXPECT_FALSE(border->widthSlider()->isHidden());
}

TEST_F(TrackPanelsTest, AvatarChosenCancelledAndLiveAgain)
{
    // A long file name exercises the elided file-name label. The image is solid red, so inside and
    // outside the circular thumbnail can be told apart.
    const auto picture = project.dir / "pictures" / "a very long avatar file name for the middle.png";
    std::filesystem::create_directories(picture.parent_path());
    QImage red(120, 60, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));

    selectTrack(TimelineV3TrackKind::cameraVideo);
    auto* panel = page<CameraTrackPanel>();
    ASSERT_NE(panel, nullptr);
    AvatarPickerRow* avatar = panel->avatarRow();
    EXPECT_FALSE(avatar->hint()->isHidden());
    EXPECT_TRUE(avatar->chosenRows()->isHidden());

    // Set before the click, because the chooser hook reads chosenImage when it runs.
    chosenImage = picture;
    QTest::mouseClick(avatar->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().camAvatarPath, picture.string());
    EXPECT_TRUE(avatar->hint()->isHidden());
    EXPECT_EQ(avatar->fileName()->fullText().toStdString(), picture.filename().string());
    // Decoded off the interface thread, then drawn as a circle.
    ASSERT_TRUE(waitFor([&] { return !avatar->thumbnail()->image().isNull(); }, std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(avatar->thumbnail()->isHidden());
    const QImage thumb = avatar->thumbnail()->grab().toImage();
    const int dpr = static_cast<int>(thumb.devicePixelRatio());
    // Logical (20, 20) lies inside the circle and shows the exact red; (1, 1) is a corner outside
    // it.
    EXPECT_EQ(thumb.pixelColor(20 * dpr, 20 * dpr).red(), 220);
    EXPECT_NE(thumb.pixelColor(1 * dpr, 1 * dpr).rgb(), QColor(220, 20, 20).rgb());  // outside the circle

    // A cancelled chooser keeps the first image.
    chosenImage = std::nullopt;
    QTest::mouseClick(avatar->chooseDifferentButton(), Qt::LeftButton);
    // Two openings, the first choice plus this cancelled one; a null return leaves the stored path
    // as it was.
    EXPECT_EQ(chooserOpened, 2);
    EXPECT_EQ(state().params().camAvatarPath, picture.string());

    // Live camera clears the path to an empty string and brings back the hint and the first choose
    // button.
    QTest::mouseClick(avatar->liveCameraButton(), Qt::LeftButton);
    EXPECT_EQ(state().params().camAvatarPath, "");
    EXPECT_FALSE(avatar->hint()->isHidden());
    EXPECT_FALSE(avatar->chooseButton()->isHidden());

    // A file that is no picture: the name and buttons, no thumbnail.
    const auto text = project.dir / "pictures" / "notes.png";
    ASSERT_TRUE(writeFileAtomically(text, "not a picture").has_value());
    // The thumbnail is cleared at once and again when the decoding thread reports back.
    QSignalSpy thumbnailChanged(avatar->thumbnail(), &AvatarThumbnail::imageChanged);
    RenderParams p = state().params();
    p.camAvatarPath = text.string();
    state().params = p;
    EXPECT_EQ(avatar->fileName()->fullText(), "notes.png");
    // Two signals mean the decoder has answered; only then is the thumbnail expected to stay
    // hidden while the name and buttons remain.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnailChanged.count() >= 2; }, 60000));
    EXPECT_TRUE(avatar->thumbnail()->isHidden());
    EXPECT_FALSE(avatar->liveCameraButton()->isHidden());
}

// Every segmented control of the inspector (Aspect, Camera Feel, Preview Audio, camera Shape)
// shows its chosen option as a clearly lighter, raised face in both schemes, sampled on the
// painted column beside the text.
TEST_F(TrackPanelsTest, SegmentedControlsMarkTheChosenOptionClearlyInBothSchemes)
{
    struct Picker {
        const char* name;
        std::function<FittingSegmentedPicker*()> show;
    };
    // The track selection is cleared first, because with a track selected the view shows that
    // track's panel instead of the tab.
    const auto tab = [this](const char* name) {
        state().selectedV3TrackID = std::nullopt;
        state().inspectorTab = name;
    };
    // Each entry switches the view to its page and returns the control, or null if the expected
    // page is not showing.
    const std::vector<Picker> pickers = {
        {"Aspect", [&] { tab("studio"); auto* p = page<StudioTab>(); return p ? p->aspectPicker() : nullptr; }},
        {"Camera Feel", [&] { tab("zoom"); auto* p = page<ZoomTab>(); return p ? p->feelPicker() : nullptr; }},
        {"Preview Audio",
         [&] { tab("languages"); auto* p = page<LanguagesTab>(); return p ? p->previewAudioPicker() : nullptr; }},
        {"Shape", [&] {
             selectTrack(TimelineV3TrackKind::cameraVideo);
             auto* p = page<CameraTrackPanel>();
             return p ? p->shapePicker() : nullptr;
         }},
    };
    // The mean of the three channels, in integer steps from 0 to 255.
    const auto lightness = [](QColor c) { return (c.red() + c.green() + c.blue()) / 3; };
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        state().theme = scheme == ColorScheme::light ? "light" : "dark";
        QApplication::setPalette(paletteFor(scheme));
        for (const Picker& picker : pickers) {
            // Each failure is labelled with the picker and the scheme, since all eight
            // combinations run in one test.
            SCOPED_TRACE(std::string(picker.name) + (scheme == ColorScheme::light ? " light" : " dark"));
            FittingSegmentedPicker* control = picker.show();
            ASSERT_NE(control, nullptr);
            // At least two segments are needed to compare a chosen face with an unchosen one.
            ASSERT_GE(control->count(), 2);
            QCoreApplication::processEvents();
            const int chosen = control->chosen();
            ASSERT_GE(chosen, 0);
            // Compared with segment 0, or with segment 1 when 0 is the chosen one.
            const int other = chosen == 0 ? 1 : 0;
            // The whole view is grabbed so each face is sampled as painted over its parents'
            // backdrop.
            const QImage shot = view->grab().toImage();
            // Inside the face's left edge, clear of the centred text and the rounded corners.
            const auto face = [&](int index) {
                QWidget* segment = control->segment(index);
                const QPoint at = segment->mapTo(view.get(), QPoint(5, segment->height() / 2));
                return shot.pixelColor(at * shot.devicePixelRatio());
            };
            const QColor chosenFace = face(chosen);
            const QColor otherFace = face(other);
            // The chosen face must be at least 30 levels lighter on average; in the light scheme
            // it must also be nearly white, at least 245.
            EXPECT_GE(lightness(chosenFace) - lightness(otherFace), 30)
                << "chosen " << chosenFace.name().toStdString() << " other " << otherFace.name().toStdString();
            if (scheme == ColorScheme::light) {
                EXPECT_GE(lightness(chosenFace), 245) << chosenFace.name().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace zv
