// The editor's pieces on the offscreen platform over a state without preview work: the two
// resize drags, the banners, the export status area and the tool bar's export area.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>

#include "app_state_fixture.h"
#include "l10n/l10n.h"
#include "ui/screens/centre_column.h"
#include "ui/screens/editor_banners.h"
#include "ui/screens/editor_view.h"
#include "ui/screens/resize_handles.h"
#include "ui/kit/sheet_host.h"
#include "ui/screens/wrapped_text.h"

namespace zv {
namespace {

using Phase = AppState::Phase;

// Returns true as soon as `done` holds and false once more than `timeout` has passed. Between
// checks it runs pending events for at most 20 ms, so timers, fades and queued signals can move
// the predicate along.
template <class Pred>
bool waitFor(Pred done, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Gives each test a fresh harness state plus an L10n over that harness's settings, whose
// system-language callback yields "en".
class EditorWidgets : public ::testing::Test {
protected:
    EditorWidgets()
    {
        harness_.make();
        // L10n reads `*harness_.settings`, so it is built only after `make()` has filled the
        // harness.
        loc_ = std::make_unique<L10n>(*harness_.settings, [] { return std::vector<std::string>{"en"}; });
    }
    AppState& state() { return *harness_.state; }

    // A press at `from`, moves by `steps` (each relative to the press), a release; global
    // positions, as the handles read them.
    static void drag(QWidget* widget, const std::vector<QPoint>& steps)
    {
        // The press lands at the widget's centre. Every move adds its step to both the local and
        // the global point, so a step is an offset from the press, not from the previous move.
        const QPoint local = widget->rect().center();
        const QPoint from = widget->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, from, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &press);
        for (const QPoint& step : steps) {
            // The move carries no button of its own but reports the left button as held, which is
            // what a real drag sends.
            QMouseEvent move(QEvent::MouseMove, local + step, from + step, Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(widget, &move);
        }
        // With no steps, the release lands back on the press point.
        const QPoint end = steps.empty() ? QPoint() : steps.back();
        QMouseEvent release(QEvent::MouseButtonRelease, local + end, from + end, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(widget, &release);
    }

    testing::AppStateHarness harness_;
    std::unique_ptr<L10n> loc_;
};

// Leftward travel widens the inspector. From 340, steps of −20 then −60 end at 400 (340 + 60), not
// at 420 (340 + 20 + 60), because each step is measured from the value at the press.
TEST_F(EditorWidgets, SidebarDragsFromTheirBaseAndStoreEveryStep)
{
    SidebarResizeHandle handle(state());
    // A 7×400 handle gives the drag a centre to press on.
    handle.resize(7, 400);
    EXPECT_EQ(handle.cursor().shape(), Qt::SizeHorCursor);
    state().inspectorWidth = 340;
    // Within a drag every step is base − travel, not the previous step − travel.
    drag(&handle, {{-20, 0}, {-60, 0}});
    EXPECT_EQ(state().inspectorWidth(), 400);
    // The settings store receives the same value as the state field.
    EXPECT_EQ(harness_.settings->doubleValue("zorvella.inspectorWidth"), 400);
    // Once the release has come, no drag base is left.
    EXPECT_FALSE(handle.base());
    // A second drag starts from the value now.
    drag(&handle, {{30, 0}});
    // The second drag starts from 400, so +30 gives 370.
    EXPECT_EQ(state().inspectorWidth(), 370);
    drag(&handle, {{-500, 0}});
    // 370 + 500 would be 870; the expectation caps it at 560.
    EXPECT_EQ(state().inspectorWidth(), 560);
    state().inspectorWidth = 340;
    drag(&handle, {{500, 0}});
    // 340 − 500 would fall below zero; the expectation stops it at 280.
    EXPECT_EQ(state().inspectorWidth(), 280);
    // Under one point of travel nothing changes (and nothing is written).
    testing::FieldSpy spy(state(), StateField::inspectorWidth);
    drag(&handle, {{0, 0}});
    EXPECT_EQ(spy.count, 0);
}

TEST_F(EditorWidgets, TimelineDragsScaleByTravelOver200)
{
    TimelineResizeHandle handle(state());
    handle.resize(600, 14);
    EXPECT_EQ(handle.cursor().shape(), Qt::SizeVerCursor);
    state().timelineHeightScale = 0.7;
    // Upward travel raises the scale by travel/200: 100 points up adds 0.5, so 0.7 becomes 1.2.
    drag(&handle, {{0, -100}});
    EXPECT_NEAR(state().timelineHeightScale(), 1.2, 1e-12);
    EXPECT_NEAR(*harness_.settings->doubleValue("zorvella.timelineScaleY"), 1.2, 1e-12);
    state().timelineHeightScale = 1.5;
    // 1.5 + 300/200 would be 3.0; the expectation holds it at 1.9.
    drag(&handle, {{0, -300}});
    EXPECT_NEAR(state().timelineHeightScale(), 1.9, 1e-12);
    state().timelineHeightScale = 0.7;
    drag(&handle, {{0, 80}});
    // 0.7 − 80/200 would be 0.3; the scale stays at 0.7.
    EXPECT_NEAR(state().timelineHeightScale(), 0.7, 1e-12);
}

TEST_F(EditorWidgets, ErrorBannerIsPlainTextCutToTwoLinesAParagraph)
{
    EditorErrorBanner banner(state());
    banner.resize(400, 60);
    // At the start the banner is either hidden or has no message to show.
    EXPECT_FALSE(banner.isVisibleTo(nullptr) && state().errorMessage());
    state().errorMessage = std::string("<b>Render failed</b> & more");
    banner.refresh();
    // Markup and the ampersand come through unchanged, so the text is not read as rich text.
    EXPECT_EQ(banner.message(), "<b>Render failed</b> & more");

    std::string longText;
    // Sixty numbered words run far past two lines at 300 pixels.
    for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + " ";
    state().errorMessage = longText;
    banner.refresh();
    auto* text = banner.findChild<WrappedText*>();
    ASSERT_TRUE(text);
    // shownLines is read at this width, so the wrap depends on the resize coming first.
    text->resize(300, 40);
    const QStringList lines = text->shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The second line ends with an ellipsis, the mark of a cut paragraph.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The height for that width is exactly two line spacings, whatever the full text would need.
    EXPECT_EQ(text->heightForWidth(300), 2 * text->fontMetrics().lineSpacing());

    // A take's warning and a failure after it: each paragraph keeps its two lines, so the second
    // is seen too.
    state().errorMessage = longText + "\nThe edits cannot be saved until the disk has room.";
    banner.refresh();
    const QStringList both = text->shownLines();
    // The newline starts a second paragraph. The first keeps its two cut lines and the rest belong
    // to the second.
    ASSERT_GE(both.size(), 3);
    EXPECT_TRUE(both[0].startsWith("word0 "));
    EXPECT_TRUE(both[1].endsWith(QChar(0x2026)));
    // Joining every line after the first two gives back the whole short paragraph.
    EXPECT_EQ(both.mid(2).join(' '), "The edits cannot be saved until the disk has room.");
    state().errorMessage = std::nullopt;
    banner.refresh();
    // With no message the banner hides.
    EXPECT_TRUE(banner.isHidden());
}

TEST_F(EditorWidgets, HintBannerFadesInTranslatedAndOut)
{
    HintBanner banner(state(), *loc_);
    banner.resize(500, 30);
    EXPECT_TRUE(banner.isHidden());
    // setLanguage's result must hold a value, or the rest of the test would run in English.
    ASSERT_TRUE(loc_->setLanguage(AppLanguage::es).has_value());
    state().hintMessage = std::string("Untitled Recording");
    banner.refresh();
    // The message passes through tr, so the shown text is the Spanish form of the phrase.
    EXPECT_EQ(banner.message().toStdString(), loc_->tr("Untitled Recording"));
    EXPECT_FALSE(banner.isHidden());
    // Just after refresh the opacity is still below 1 because the fade-in is running.
    EXPECT_LT(banner.opacity(), 1.0);  // fading in
    // The fade finishes on the event loop, so this pumps events for up to 10 s.
    ASSERT_TRUE(waitFor([&] { return banner.opacity() == 1.0; }, std::chrono::seconds(10)));
    // A phrase without a translation shows in English.
    state().hintMessage = std::string("No such phrase here");
    banner.refresh();
    EXPECT_EQ(banner.message(), "No such phrase here");
    state().hintMessage = std::nullopt;
    banner.refresh();
    // Clearing the hint does not hide the banner at once; it stays shown while it fades out.
    EXPECT_FALSE(banner.isHidden());  // fading out
    ASSERT_TRUE(waitFor([&] { return banner.isHidden(); }, std::chrono::seconds(10)));
}

TEST_F(EditorWidgets, EditorPresentsTheNarrationAndDubReviewSheets)
{
    EditorView view(state(), *loc_);
    view.show();
    state().showNarrationSheet = true;
    // Setting the flag creates the sheet during the assignment, without a trip through the event
    // loop.
    ASSERT_NE(view.narrationSheet()->sheet(), nullptr);
    EXPECT_EQ(view.narrationSheet()->sheet()->objectName(), "narrationSheet");
    view.narrationSheet()->sheet()->reject();  // closed by the window's means
    // Rejecting the dialog writes the flag back to false.
    EXPECT_FALSE(state().showNarrationSheet());
    state().showDubReview = true;
    ASSERT_NE(view.dubReviewSheet()->sheet(), nullptr);
    state().showDubReview = false;
    // Clearing the flag removes the sheet later on the event loop, hence the wait.
    EXPECT_TRUE(waitFor([&] { return view.dubReviewSheet()->sheet() == nullptr; }, std::chrono::seconds(10)));
}

TEST_F(EditorWidgets, ExportStatusAreaFollowsPhaseProgressAndLastOutput)
{
    ExportStatusArea area(state(), *loc_);
    area.resize(700, 40);
    EXPECT_TRUE(area.isHidden());

    state().phase = Phase::rendering;
    struct Case {
        double progress;
        const char* text;
    };
    // 0.999 reads 99%, not 100%, so the percentage is not rounded up. A NaN progress reads 0%.
    for (const Case& c : {Case{0.999, "Rendering… 99%"}, Case{1.0, "Rendering… 100%"}, Case{0.0, "Rendering… 0%"},
                          Case{std::numeric_limits<double>::quiet_NaN(), "Rendering… 0%"}}) {
        state().renderProgress = c.progress;
        area.refresh();
        EXPECT_TRUE(area.showsProgress());
        EXPECT_EQ(area.percentText(), QString::fromUtf8(c.text)) << c.progress;
    }
    state().renderProgress = 0.5;
    area.refresh();
    // The bar counts in thousandths: 0.5 reads 500.
    EXPECT_EQ(area.progressBar()->value(), 500);
    // With no batch status the batch text is empty.
    EXPECT_EQ(area.batchText(), "");
    state().exportBatchStatus = "2/4 · 9:16 · original";
    area.refresh();
    EXPECT_EQ(area.batchText(), "2/4 · 9:16 · original");

    // While rendering the progress replaces the done banner; after it, the banner shows.
    state().lastOutput = harness_.dir / "final.mp4";
    area.refresh();
    // A last output does not replace the progress bar while rendering is still going.
    EXPECT_TRUE(area.showsProgress());
    state().phase = Phase::done;
    area.refresh();
    // In the done phase the banner takes the place of the progress.
    EXPECT_TRUE(area.showsDoneBanner());
    state().lastOutput = std::nullopt;
    area.refresh();
    // Done, but with no last output, leaves nothing to show, so the area hides.
    EXPECT_TRUE(area.isHidden());
}

TEST_F(EditorWidgets, ToolbarFollowsThePhaseAndTheTitleTheProject)
{
    EditorView view(state(), *loc_);
    view.resize(1000, 700);
    view.show();
    // With no project open, the title is the untitled placeholder.
    EXPECT_EQ(view.windowTitle(), "Untitled Recording");
    harness_.openProject(*harness_.state, "rec_20250101_093000");
    // Opening a project sets the title to the project's folder name.
    EXPECT_EQ(view.windowTitle(), "rec_20250101_093000");
    state().phase = Phase::recorded;
    EXPECT_EQ(view.exportButton()->text(), "Export MP4");
    EXPECT_TRUE(view.exportButton()->isVisible());
    EXPECT_EQ(view.exportButton()->toolTip(), "One-click export · every layout you edited, or the current canvas");
    EXPECT_EQ(view.chevronButton()->toolTip(), "Export options · multiple formats at once");

    state().phase = Phase::rendering;
    state().renderProgress = 0.25;
    // During rendering the export button and chevron give way to a bar that is 96 pixels wide. The
    // bar counts in thousandths, so 0.25 reads 250.
    EXPECT_FALSE(view.exportButton()->isVisible());
    EXPECT_FALSE(view.chevronButton()->isVisible());
    EXPECT_TRUE(view.exportProgressBar()->isVisible());
    EXPECT_EQ(view.exportProgressBar()->width(), 96);
    EXPECT_EQ(view.exportProgressBar()->value(), 250);
    // A new recording cannot be started while rendering.
    EXPECT_FALSE(view.newRecordingButton()->isEnabled());
    // The inspector toggle still works.
    view.inspectorToggleButton()->click();
    // The inspector can still be shown and hidden during a render.
    EXPECT_FALSE(view.inspectorShown());

    state().phase = Phase::done;
    // After a finished export the button offers to export again, and going back to recorded
    // restores its first label.
    EXPECT_EQ(view.exportButton()->text(), "Re-export");
    EXPECT_TRUE(view.newRecordingButton()->isEnabled());
    state().phase = Phase::recorded;
    EXPECT_EQ(view.exportButton()->text(), "Export MP4");

    // Texts follow the interface language at once; "Inspector" has no Japanese text.
    ASSERT_TRUE(loc_->setLanguage(AppLanguage::ja).has_value());
    // The button text follows the new language at once, through the same key lookup.
    EXPECT_EQ(view.newRecordingButton()->text().toStdString(), loc_->t(L10nKey::newRecording));
    // This tooltip has no Japanese entry, so it stays in English.
    EXPECT_EQ(view.inspectorToggleButton()->toolTip(), "Inspector");
    state().currentProject = std::nullopt;
    // Closing the project brings back the placeholder title in the current language.
    EXPECT_EQ(view.windowTitle().toStdString(), loc_->tr("Untitled Recording"));
}

}  // namespace
}  // namespace zv
