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
