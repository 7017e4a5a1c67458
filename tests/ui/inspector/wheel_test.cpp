// A wheel turn over the inspector scrolls the page: over a pop-up picker, slider or segmented
// picker that the user has not focused it changes neither the control, the render settings nor
// the settings file. Once the user has focused a picker (a click or the Tab key) the wheel
// steps it. The controls are found by walking every page's widgets, so that a control added
// later is in the table too.

#include <set>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "inspector_harness.h"
#include "support/wheel_turn.h"
#include "ui/inspector/filled_slider_track.h"
#include "ui/inspector/form_parts.h"
#include "ui/inspector/languages_tab.h"
#include "ui/inspector/params_view.h"

namespace zv {
namespace {

using namespace zv::testing;

// The kit's value controls of a page and the inspector's own: its slider tracks and segmented
// pickers.
std::vector<ValueControl> pageControls(QWidget* page)
{
    std::vector<ValueControl> controls = valueControls(page);
    for (auto* track : page->findChildren<FilledSliderTrack*>())
        if (track->isVisibleTo(page)) controls.push_back({track, [track] { return QString::number(track->value()); }});
    for (auto* picker : page->findChildren<FittingSegmentedPicker*>())
        if (picker->isVisibleTo(page)) controls.push_back({picker, [picker] { return QString::number(picker->chosen()); }});
    return controls;
}

class InspectorWheelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.hasCameraTrack = true;
        // Short enough that every page scrolls.
        view.resize(340, 360);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    void TearDown() override { InspectorProject::waitForKeyStoreWork(); }

    // The settings file as it is on disk once every write of the dubbing rows has ended.
    std::string settingsFile()
    {
        InspectorProject::waitForKeyStoreWork();
        EXPECT_TRUE(project.settings->flush().has_value());
        auto bytes = readFileBytes(project.settings->file());
        return bytes ? *bytes : std::string("<none>");
    }

    void showLanguages()
    {
        state.inspectorTab = "languages";
        auto* tab = dynamic_cast<LanguagesTab*>(view.page());
        ASSERT_TRUE(tab);
        tab->dubEngineRows()->refreshStatus();
        ASSERT_TRUE(waitFor([&] { return pendingDubEngineWork() == 0 && tab->dubEngineRows()->hasKey().has_value(); }));
    }

    InspectorProject project;
    AppState& state = *project.state;
    ParamsView view{state, nullptr, {}};
};

TEST_F(InspectorWheelTest, AWheelTurnOverAnUnfocusedControlScrollsThePageAndChangesNothing)
{
    const auto trackOf = [&](TimelineV3TrackKind kind) {
        for (const auto& t : state.timelineV3()->tracks)
            if (t.kind == kind) return std::optional<Uuid>(t.id);
        return std::optional<Uuid>();
    };
    const auto clear = [&] {
        state.selectSegment(std::nullopt);
        state.selectSlice(std::nullopt);
        state.selectedOverlayID = std::nullopt;
        state.selectedV3TrackID = std::nullopt;
    };
    const auto bgMode = [&](const char* mode) {
        RenderParams p = state.params();
        p.bgMode = mode;
        state.params = p;
    };
    struct Page {
        const char* name;
        std::function<void()> show;
    };
    const Page pages[] = {
        {"studio-gradient", [&] { clear(), bgMode("gradient"), state.inspectorTab = "studio"; }},
        {"studio-image", [&] { clear(), bgMode("wallpaper"), state.inspectorTab = "studio"; }},
        {"zoom", [&] { clear(), state.inspectorTab = "zoom"; }},
        {"languages", [&] { clear(), showLanguages(); }},
        {"audio", [&] { clear(), state.inspectorTab = "audio"; }},
        {"camera-track", [&] { clear(), state.selectedV3TrackID = trackOf(TimelineV3TrackKind::cameraVideo); }},
        {"screen-track", [&] { clear(), state.selectedV3TrackID = trackOf(TimelineV3TrackKind::screenVideo); }},
        {"segment", [&] { clear(), state.selectSegment(state.segments()[0].id); }},
        {"slice", [&] { clear(), state.selectSlice(state.slices()[0].id); }},
        {"sticker-text", [&] { clear(), state.selectedOverlayID = state.overlays()[0].id; }},
        {"sticker-image", [&] { clear(), state.selectedOverlayID = state.overlays()[1].id; }},
    };

    std::set<std::string> kinds;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        page.show();
        QCoreApplication::processEvents();
        InspectorPage* shown = view.page();
        ASSERT_TRUE(shown);
        const std::vector<ValueControl> controls = pageControls(shown->widget());
        QScrollBar* bar = shown->verticalScrollBar();
        for (const ValueControl& control : controls) {
            SCOPED_TRACE(controlName(control.widget));
            kinds.insert(control.widget->metaObject()->className());
            shown->ensureWidgetVisible(control.widget, 0, 0);
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            const std::string values = valuesOf(controls);
            const RenderParams params = state.params();
            const std::string settings = settingsFile();
            const QPoint centre = control.widget->rect().center();
            const QPoint inViewport = control.widget->mapTo(shown->viewport(), centre);
            ASSERT_TRUE(shown->viewport()->rect().contains(inViewport)) << "not scrolled into view";

            // Down where there is room below, else up: the page moves by the turn.
            const int scrolled = bar->value();
            const int notches = scrolled < bar->maximum() ? -1 : 1;
            turnWheel(shown->viewport(), inViewport, notches);
            QCoreApplication::processEvents();

            EXPECT_FALSE(control.widget->hasFocus()) << "the wheel focused it";
            EXPECT_EQ(valuesOf(controls), values);
            EXPECT_TRUE(state.params() == params) << "the render settings changed";
            EXPECT_EQ(settingsFile(), settings);
            if (bar->maximum() > 0) {
                EXPECT_NE(bar->value(), scrolled) << "the page did not scroll";
            }
        }
    }
    // The table holds every kind of control the inspector has.
    for (const char* kind : {"QComboBox", "zv::FilledSliderTrack", "zv::FittingSegmentedPicker"})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
}

// The speech provider and the target language: stepped by the wheel once the user has clicked
// into the picker (or tabbed to it), and only then.
TEST_F(InspectorWheelTest, AFocusedPickerStepsWithTheWheel)
{
    showLanguages();
    auto* tab = dynamic_cast<LanguagesTab*>(view.page());
    ASSERT_TRUE(tab);
    for (const char* name : {"ttsProviderPicker", "targetLanguagePicker"}) {
        SCOPED_TRACE(name);
        auto* picker = tab->widget()->findChild<QComboBox*>(name);
        ASSERT_TRUE(picker);
        const int before = picker->currentIndex();
        const int notches = before + 1 < picker->count() ? -1 : 1;  // down the list where there is room
        // The turn over the picker, wherever the page has scrolled it.
        const auto turnOverPicker = [&] {
            tab->ensureWidgetVisible(picker, 0, 0);
            turnWheel(tab->viewport(), picker->mapTo(tab->viewport(), picker->rect().center()), notches);
        };

        turnOverPicker();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->currentIndex(), before) << "unfocused";

        picker->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(picker->hasFocus());
        turnOverPicker();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->currentIndex(), before - notches);
        picker->clearFocus();
    }
    // The provider's choice is the user's now, and it is saved as such.
    auto* provider = tab->widget()->findChild<QComboBox*>("ttsProviderPicker");
    const std::string chosen = provider->currentData().toString().toStdString();
    EXPECT_NE(settingsFile().find("\"" + chosen + "\""), std::string::npos) << "saved in the file";
    EXPECT_EQ(project.settings->stringValue("zorvella.ttsProvider"), std::optional<std::string>(chosen));
}

}  // namespace
}  // namespace zv
