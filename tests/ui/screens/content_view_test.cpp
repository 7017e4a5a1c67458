// The root view: one screen per branch of phases, rebuilt only when the branch changes; the
// sheets over any screen.

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "screen_harness.h"
#include "ui/kit/sheet_host.h"
#include "ui/screens/home_view.h"
#include "ui/screens/recording_view.h"

namespace zv::testing {
namespace {

using Phase = AppState::Phase;
using Branch = ContentView::Branch;

TEST(ContentView, EachPhaseShowsItsScreenAndKeepsItWithinTheBranch)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    struct Step {
        Phase phase;
        Branch branch;
        const char* page;
        bool samePage;
    };
    const Step steps[] = {
        {Phase::countdown, Branch::home, "homeView", true},
        {Phase::recording, Branch::recording, "recordingView", false},
        {Phase::finishing, Branch::recording, "recordingView", true},
        {Phase::recorded, Branch::editor, "editorPage", false},
        {Phase::rendering, Branch::editor, "editorPage", true},
        {Phase::done, Branch::editor, "editorPage", true},
        {Phase::idle, Branch::home, "homeView", false},
    };
    QPointer<QWidget> previous = view.page();
    for (const Step& step : steps) {
        s.phase = step.phase;
        EXPECT_EQ(view.branch(), step.branch);
        ASSERT_NE(view.page(), nullptr);
        EXPECT_EQ(view.page()->objectName(), QString::fromLatin1(step.page));
        EXPECT_EQ(view.page() == previous.data(), step.samePage) << step.page;
        ScreenHarness::settle();
        // The old screen is gone once it was replaced.
        if (!step.samePage) {
            EXPECT_TRUE(previous.isNull());
        }
        EXPECT_EQ(view.findChildren<HomeView*>().size() + view.findChildren<RecordingView*>().size() +
                      view.findChildren<QWidget*>(QStringLiteral("editorPage")).size(),
                  1u);
        previous = view.page();
    }
}

// New Recording closes the project: the home screen shows the program's own title, not the
// closed project's, and a multi-selection of the closed project's slices is gone, so that the
// next project's Delete acts on its own selection.
TEST(ContentView, ClosingAProjectResetsTheTitleAndTheMultiSelection)
{
    ScreenHarness h;
    const auto first = h.project.addProject();
    const auto second = h.project.addProject("rec_20240102_090000");
    auto& s = h.make();
    ContentView& view = h.show();
    EXPECT_EQ(h.window->windowTitle(), "Zorvella");
    ASSERT_TRUE(h.project.open(first));
    ScreenHarness::settle();
    EXPECT_EQ(view.branch(), Branch::editor);
    EXPECT_EQ(h.window->windowTitle().toStdString(), first.filename().string());

    s.currentTime = 0.3;
    s.splitClip();
    ASSERT_EQ(s.slices().size(), 2u);
    s.multiSelectedSliceIDs = std::set<Uuid>{s.slices()[0].id, s.slices()[1].id};

    s.closeProject();
    ScreenHarness::settle();
    EXPECT_EQ(view.branch(), Branch::home);
    EXPECT_EQ(h.window->windowTitle(), "Zorvella");
    EXPECT_TRUE(s.multiSelectedSliceIDs().empty());

    ASSERT_TRUE(h.project.open(second));
    ScreenHarness::settle();
    EXPECT_EQ(h.window->windowTitle().toStdString(), second.filename().string());
    s.currentTime = 0.3;
    s.splitClip();
    ASSERT_EQ(s.slices().size(), 2u);
    s.selectedSliceID = s.slices()[1].id;
    s.deleteClips();
    EXPECT_EQ(s.slices().size(), 1u);
}

TEST(ContentView, SheetsShowOverAnyScreenAndEscapeLowersTheirFlag)
{
    ScreenHarness h;
    auto& s = h.make();
    ContentView& view = h.show();
    s.phase = Phase::recorded;
    s.showVoiceSampleSheet = true;
    ASSERT_NE(view.voiceSampleSheet()->sheet(), nullptr);
    EXPECT_EQ(view.voiceSampleSheet()->sheet()->objectName(), QStringLiteral("voiceSampleSheet"));
    QTest::keyClick(view.voiceSampleSheet()->sheet(), Qt::Key_Escape);
    EXPECT_FALSE(s.showVoiceSampleSheet());
    s.showVoiceSampleSheet = true;
    EXPECT_NE(view.voiceSampleSheet()->sheet(), nullptr);
    s.showVoiceSampleSheet = false;

    s.showV3KeyframeEditor = true;
    ASSERT_NE(view.keyframeSheet()->sheet(), nullptr);
    s.phase = Phase::idle;  // the sheet stays over the new screen
    EXPECT_NE(view.keyframeSheet()->sheet(), nullptr);
    s.showV3KeyframeEditor = false;
    EXPECT_EQ(view.keyframeSheet()->sheet(), nullptr);
}

}  // namespace
}  // namespace zv::testing
