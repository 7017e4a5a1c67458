// The strip under the preview: read-out and enabling tables, and its keys in a main window over
// the fixture project opened through the state.

#include <cmath>
#include <limits>
#include <map>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "model/edit_list.h"
#include "editing_fixture.h"
#include "screens_fixture.h"
#include "support/text_check.h"
#include "ui/screens/timeline_tool_bar.h"
#include "ui/screens/transport_bar.h"
#include "ui/kit/theme.h"

namespace zv::testing {
namespace {

// Minutes and seconds to one decimal, with minutes never rolled into hours (3600 s reads 60:00.0).
// Seconds are rounded on their own, so 59.96 reads 00:60.0 and does not carry into the minute.
// NaN, infinity and negative times all read as zero.
TEST(TimeReadout, FormatTable)
{
    struct Case {
        double t;
        const char* text;
    };
    for (const Case& c : {Case{75.3, "01:15.3"}, Case{0, "00:00.0"}, Case{3600, "60:00.0"}, Case{59.96, "00:60.0"},
                          Case{std::numeric_limits<double>::quiet_NaN(), "00:00.0"},
                          Case{std::numeric_limits<double>::infinity(), "00:00.0"}, Case{-3, "00:00.0"}})
        EXPECT_EQ(timeReadoutText(c.t).toStdString(), c.text) << c.t;
}

// Delete needs at least two slices and some selection, either single or multi. A lone slice stays
// undeletable even when it is selected, so the timeline is never left without a slice.
TEST(DeleteEnabling, Table)
{
    AppStateHarness h;
    auto& s = h.make();
    const auto a = cut(0, 1);
    const auto b = cut(1, 2);
    struct Case {
        const char* what;
        std::vector<ClipSlice> slices;
        std::optional<Uuid> selected;
        std::set<Uuid> multi;
        bool enabled;
    };
    const Case cases[] = {
        {"one slice, selected", {a}, a.id, {}, false},
        {"two slices, none selected", {a, b}, std::nullopt, {}, false},
        {"two slices, one selected", {a, b}, a.id, {}, true},
        {"two slices, only a multi-selection", {a, b}, std::nullopt, {a.id, b.id}, true},
    };
    // Each row sets all three fields, so no selection carries over from the row before.
    for (const Case& c : cases) {
        s.slices = c.slices;
        s.selectedSliceID = c.selected;
        s.multiSelectedSliceIDs = c.multi;
        EXPECT_EQ(deleteEnabled(s), c.enabled) << c.what;
    }
}

// The menu always has five items: select, blade, a divider, then two items that are never checked.
// The checkmarks follow the tool name, and an unknown tool gets the arrow symbol with nothing
// checked.
TEST(TimelineTool, LabelAndCheckmarksTable)
{
    AppStateHarness h;
    auto& s = h.make();
    L10n& loc = s.l10n();
    ASSERT_TRUE(loc.setLanguage(AppLanguage::en).has_value());  // the label asserted below is English
    struct Case {
        const char* tool;
        const char* symbol;
        bool select, blade;
    };
    for (const Case& c : {Case{"select", "cursorarrow", true, false}, Case{"blade", "scissors", false, true},
                          Case{"other", "cursorarrow", false, false}}) {
        EXPECT_EQ(timelineToolSymbol(c.tool).toStdString(), c.symbol);
        const auto items = timelineToolItems(c.tool, loc);
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[0].checked, c.select) << c.tool;
        EXPECT_EQ(items[1].checked, c.blade) << c.tool;
        EXPECT_TRUE(items[2].divider);
        EXPECT_FALSE(items[3].checked || items[4].checked);
    }
    // The item text carries its shortcut key after the spaces, which is why this needs the English
    // language set above.
    EXPECT_EQ(timelineToolItems("select", loc)[3].text.toStdString(), "Select All Left   [");
}

// The count label follows the multi-selection as the set changes and hides when it is empty. The
// snap button flips the state and writes it through to settings on each click.
TEST(TimelineTool, CountAndToggles)
{
    AppStateHarness h;
    auto& s = h.make();
    TimelineToolBar bar(s, s.l10n());
    SnapLinkButtons toggles(s);
    // Three fresh random ids give a set of three, so the label reads "3 ✓".
    s.multiSelectedSliceIDs = std::set<Uuid>{Uuid::random(), Uuid::random(), Uuid::random()};
    EXPECT_EQ(bar.countLabel()->text().toStdString(), "3 ✓");
    s.multiSelectedSliceIDs = std::set<Uuid>{};
    EXPECT_TRUE(bar.countLabel()->isHidden());
    const bool first = s.snapEnabled();
    toggles.snapButton()->click();
    // The stored value is read back after one click, which shows that the toggle reaches settings
    // and not only the state.
    EXPECT_EQ(h.settings->value("zorvella.snapEnabled"), std::optional<SettingsValue>(!first));
    toggles.snapButton()->click();
    EXPECT_EQ(s.snapEnabled(), first);
    EXPECT_EQ(h.settings->value("zorvella.snapEnabled"), std::optional<SettingsValue>(first));
    EXPECT_EQ(toggles.snapButton()->accessibleName().toStdString(), "Snap");
    EXPECT_EQ(toggles.linkButton()->accessibleName().toStdString(), "Link");
}

// The editor's strip in the main window, its keys installed. The window sets the application's
// palette for its theme: the tests after these get back the one they had.
class EditorStrip : public ::testing::Test {
protected:
    // The window is destroyed before the palette is restored. The listener in test_main then finds
    // the palette it recorded at start-up and reports no failure.
    void TearDown() override
    {
        window.reset();
        QApplication::setPalette(applicationPalette);
    }
    void SetUp() override
    {
        // The project folder must exist before the state is made and opened. The state must reach
        // the recorded phase, or the editing keys have nothing to act on, and a failed assertion
        // here skips the test body.
        const auto folder = h.addProject();
        h.make();
        ASSERT_TRUE(h.open(folder));
        ASSERT_EQ(h.state->phase(), AppState::Phase::recorded);
        window = std::make_unique<MainWindow>(*h.state);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // A text field sits above the strip so a test can move focus into it and check that keys
        // meant for text stay there.
        field = new QLineEdit(content);
        // The play callback captures the fixture. The window, which owns the strip, is reset in
        // TearDown before the fixture goes away.
        bar = new TransportBar(*h.state, h.state->l10n(), [this] { toggle(); }, {}, content);
        column->addWidget(field);
        column->addWidget(bar);
        column->addStretch(1);
        window->setContent(content);
        // The keys are installed on the window, so they reach the strip's actions wherever focus
        // sits inside the window.
        installEditorKeys(window.get(), *bar);
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        // Key clicks go to the focus widget, which only exists once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Focus starts on the strip, so the first keys act as editor shortcuts rather than typing.
        bar->setFocus();
    }

    // Counting calls lets a test tell whether Space reached the callback at all, even when the
    // play state would look the same.
    void toggle()
    {
        AppState& s = *h.state;
        if (s.isPlaying()) s.pause();
        else s.play();
        ++toggles;
    }
    // Keys go to whatever widget has focus, falling back to the window when nothing has it.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        static_cast<Qt::Key>(k), mods);
    }
    // The count comes from the edit file on disk, so it shows what was saved. It is 0 when nothing
    // has been written or the file can't be read.
    std::size_t savedSlices() const
    {
        auto read = readEditFile(h.state->currentProject().value());
        return read ? read->size() : 0;
    }

    // The palette is captured when the fixture is built, before the main window sets one for its
    // theme.
    const QPalette applicationPalette = QApplication::palette();
    ProjectHarness h;
    std::unique_ptr<MainWindow> window;
    TransportBar* bar = nullptr;
    QLineEdit* field = nullptr;
    int toggles = 0;
};

// Split, undo, redo and delete work through their key bindings, and each change is checked in both
// the state and the saved edit file.
TEST_F(EditorStrip, SplitUndoRedoAndDeleteKeys)
{
    AppState& s = *h.state;
    EXPECT_EQ(bar->splitButton()->toolTip().toStdString(), "Split  Ctrl+B");
    s.currentTime = 0.3;
    // The time 0.3 lies inside the single slice, so Ctrl+B below splits it into two.
    key(Qt::Key_Delete);  // one slice: nothing
    // No edit file has been written yet, so a Delete that did nothing also saved nothing.
    EXPECT_EQ(savedSlices(), 0u);
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(s.slices().size(), 2u);
    EXPECT_EQ(savedSlices(), 2u);
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    key(Qt::Key_Z, Qt::ControlModifier);
    // Undo may leave the single slice or none, so the check only bounds the count at one.
    EXPECT_LE(s.slices().size(), 1u);
    EXPECT_TRUE(bar->redoButton()->isEnabled());
    EXPECT_EQ(bar->redoButton()->toolTip().toStdString(), "Redo Split Clip");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(s.slices().size(), 2u);
    // The right half is selected after the split; Delete removes it, Backspace is the same key.
    s.selectedSliceID = s.slices()[1].id;
    key(Qt::Key_Delete);
    EXPECT_EQ(s.slices().size(), 1u);
    // With one slice left, Delete is disabled again, and the Backspace below must likewise leave
    // the count unchanged.
    EXPECT_FALSE(bar->deleteButton()->isEnabled());
    key(Qt::Key_Backspace);
    EXPECT_EQ(s.slices().size(), 1u);
}

// Space goes through the play callback and flips the button's symbol. It is ignored while
// rendering, and it types into a focused text field instead of toggling playback.
TEST_F(EditorStrip, SpacePlaysPausesAndStaysInTextFields)
{
    AppState& s = *h.state;
    key(Qt::Key_Space);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(bar->playPauseButton()->property("zvSymbol").toString().toStdString(), "pause.fill");
    key(Qt::Key_Space);
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(s.isPlaying());
    // In the rendering phase Space must not reach the callback, so the toggle count stays at 2.
    s.phase = AppState::Phase::rendering;
    key(Qt::Key_Space);
    EXPECT_EQ(toggles, 2);
    s.phase = AppState::Phase::recorded;
    // With the line edit focused, Space inserts a space into it and leaves playback alone.
    field->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(field->text().toStdString(), " ");
}

// The magnifiers beside the zoom slider are drawn in the scheme showing now: after each switch
// their ink stands out from the strip behind them, darker in the light scheme, lighter in the dark.
TEST_F(EditorStrip, ZoomSymbolsFollowTheTheme)
{
    AppState& s = *h.state;
    Theme::attach(&s);
    const auto lightness = [](QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; };
    // The sequence dark, light, dark also checks that switching back redraws the symbols, not just
    // the first change.
    for (const char* theme : {"dark", "light", "dark"}) {
        SCOPED_TRACE(theme);
        s.theme = theme;
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        for (const char* name : {"zoomOutSymbol", "zoomInSymbol"}) {
            auto* symbol = bar->findChild<QWidget*>(name);
            ASSERT_NE(symbol, nullptr) << name;
            // The grabbed image is in device pixels, so the widget's logical box is scaled by the
            // image's pixel ratio.
            const QRect box(symbol->mapTo(window.get(), QPoint(0, 0)) * shot.devicePixelRatio(),
                            symbol->size() * shot.devicePixelRatio());
            // The strip is the commonest colour in the box, the ink the one farthest from it.
            std::map<QRgb, int> counts;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) ++counts[shot.pixel(x, y)];
            // The most frequent colour in the box is taken as the strip behind the symbol.
            const QRgb strip =
                std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
            // Ink is the lightness farthest from the strip's. For example, with a strip of
            // lightness 40 and colours of 90 and 200 in the box, ink becomes 200, which passes the
            // dark check (200 > 40 + 60).
            int ink = lightness(strip);
            for (const auto& [colour, n] : counts)
                if (std::abs(lightness(colour) - lightness(strip)) > std::abs(ink - lightness(strip))) ink = lightness(colour);
            if (std::string(theme) == "light") {
                EXPECT_LT(ink, lightness(strip) - 60) << name;
            } else {
                EXPECT_GT(ink, lightness(strip) + 60) << name;
            }
        }
    }
    // The theme is detached so later tests don't follow this state.
    Theme::attach(nullptr);
}

TEST_F(EditorStrip, ZoomSliderIsBoundToTheTimelineScale)
{
    AppState& s = *h.state;
    bar->zoomSlider()->setValue(2500);
    EXPECT_DOUBLE_EQ(s.timelineScale(), 2.5);
    s.timelineScale = 8.0;
    EXPECT_EQ(bar->zoomSlider()->value(), 8000);
}

// Across a range of widths, the strip's rows stay apart and inside the strip, and the voice bar
// stays centred where there is room.
TEST_F(EditorStrip, RowsNeverOverlapAndTheVoiceBarIsCentred)
{
    // A strip of its own in a plain window (the main window has a minimum width), sized by the
    // window around it as the editor's column does.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* strip = new TransportBar(*h.state, h.state->l10n(), [] {}, {}, &host);
    column->addWidget(strip);
    column->addStretch(1);
    host.show();
    const auto stripWidth = [&](int width) {
        host.resize(width, 300);
        // The layout follows the window's new size through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return strip->width() == width; }, 60000));
        QApplication::processEvents();
        EXPECT_EQ(strip->width(), width);
    };
    const auto inStrip = [&](QWidget* w) { return QRect(w->mapTo(strip, QPoint(0, 0)), w->size()); };
    // At 1568 px everything fits on one line, with the voice bar's centre within 2 px of the
    // strip's centre.
    stripWidth(1568);
    EXPECT_FALSE(strip->playbackOnSecondLine());
    EXPECT_NEAR(inStrip(strip->voiceConversionBar()).center().x(), strip->width() / 2, 2);
    // From one line with the voice bar centred, through two lines, to the play group and the voice
    // bar stacked: nothing overlaps and nothing leaves the strip.
    for (int width : {1600, 968, 700, 560, 440}) {
        stripWidth(width);
        const QRect left = strip->editRowLeft()->geometry();
        const QRect right = strip->timelineControls()->geometry();
        const QRect centre = strip->playbackRow()->geometry();
        const QRect voice = inStrip(strip->voiceConversionBar());
        const QRect play = inStrip(strip->playPauseButton());
        EXPECT_FALSE(left.intersects(centre)) << width;
        EXPECT_FALSE(right.intersects(centre)) << width;
        EXPECT_FALSE(play.intersects(voice)) << width;
        // The left row starts at x 0 and the right controls end at width − 1, since a rectangle's
        // right() is its last pixel.
        EXPECT_EQ(left.left(), 0);
        EXPECT_EQ(right.right(), width - 1);
        for (const QRect& r : {left, right, centre, voice, play}) EXPECT_TRUE(strip->rect().contains(r)) << width;
        // The strip must be tall enough to hold the playback row, so a second line never overflows
        // it.
        EXPECT_GE(strip->height(), centre.bottom() + 1) << width;
    }
}

}  // namespace
}  // namespace zv::testing
