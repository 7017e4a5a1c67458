#include <cstdlib>
#include <cstring>
#include <memory>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/theme_palette.h"
#include "app/window_placement.h"
#include "app/zorvella_app.h"
#include "app_state_fixture.h"
#include "window_test_support.h"

namespace zv {
namespace {

using testing::AppStateHarness;

// Our own connection to the test's X server, as another client (a window manager would) sees it.
class XConnection {
public:
    XConnection() : connection_(xcb_connect(testing::display->display().c_str(), nullptr)) {}
    ~XConnection()
    {
        if (symbols_) xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    // WM_NORMAL_HINTS minimum size, or none when the window does not carry one.
    std::optional<std::pair<int, int>> minimumSizeHint(xcb_window_t window) const
    {
        auto cookie = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 7 * 4) return std::nullopt;
        const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        constexpr uint32_t programMinSize = 1u << 4;
        if (!(hints[0] & programMinSize)) return std::nullopt;
        return std::pair(int(hints[5]), int(hints[6]));
    }

    // The window's content rectangle on the root window, as the server has it now.
    QRect rootGeometry(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        if (!geometry) return {};
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(connection_,
                                            xcb_translate_coordinates(connection_, window, root(), 0, 0), nullptr),
            &std::free);
        if (!at) return {};
        return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    }

    bool viewable(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

    // Hidden and let go by the window manager: unmapped and back on the root window (a window
    // shown again before that can be mapped into the frame the manager is taking down).
    bool withdrawn(xcb_window_t window) const
    {
        if (viewable(window)) return false;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &std::free);
        return tree && tree->parent == tree->root;
    }

    // Whether a window manager has announced itself on the root window (EWMH).
    bool windowManagerRunning() const
    {
        static const char name[] = "_NET_SUPPORTING_WM_CHECK";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, sizeof(name) - 1, name), nullptr),
            &std::free);
        if (!atom || atom->atom == XCB_ATOM_NONE) return false;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, root(), atom->atom, XCB_ATOM_WINDOW, 0, 1),
                                   nullptr),
            &std::free);
        return reply && xcb_get_property_value_length(reply.get()) == 4;
    }

    // The window with the window manager's frame around it: its ancestor just below the root
    // window (the window itself while it is not reparented), border included, on the root window.
    QRect framedGeometry(xcb_window_t window) const
    {
        xcb_window_t top = window;
        for (;;) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr), &std::free);
            if (!tree) return {};
            if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
            top = tree->parent;
        }
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr), &std::free);
        if (!geometry) return {};
        const int border = geometry->border_width;
        return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    }

    std::pair<int, int> size(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        return reply ? std::pair(int(reply->width), int(reply->height)) : std::pair(0, 0);
    }

    // Presses the keys in order and releases them in reverse, through the XTest extension: the
    // server delivers them to the focused window exactly like a keyboard's.
    void chord(std::initializer_list<xcb_keysym_t> keysyms)
    {
        if (!symbols_) symbols_ = xcb_key_symbols_alloc(connection_);
        std::vector<xcb_keycode_t> codes;
        for (xcb_keysym_t sym : keysyms) {
            xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, sym);
            ASSERT_NE(found, nullptr);
            codes.push_back(found[0]);
            std::free(found);
        }
        for (xcb_keycode_t code : codes) xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    xcb_atom_t atom(const char* name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // What a window manager does to a window it maximizes, one step at a time: a configure of
    // the window (redirected to openbox, which carries it out as it would its own) and the
    // _NET_WM_STATE that says why.
    void configure(xcb_window_t window, const QRect& r)
    {
        const uint32_t values[] = {uint32_t(r.x()), uint32_t(r.y()), uint32_t(r.width()), uint32_t(r.height())};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(connection_);
    }
    void setMaximizedState(xcb_window_t window)
    {
        const xcb_atom_t states[] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                            states);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_ = nullptr;
};

constexpr xcb_keysym_t keyControl = 0xffe3;
constexpr xcb_keysym_t keyShift = 0xffe1;
constexpr xcb_keysym_t keyZ = 0x007a;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::display) GTEST_SKIP() << "no private X server";
        state = &harness.make();
        window = std::make_unique<MainWindow>(*state);
        window->show();
        ASSERT_TRUE(testing::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    }

    AppStateHarness harness;
    AppState* state = nullptr;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, CannotBeMadeSmallerThan1000By700)
{
    window->resize(800, 600);
    XConnection x;
    ASSERT_TRUE(x.ok());
    const auto id = xcb_window_t(window->winId());
    ASSERT_TRUE(testing::waitUntil([&] {
        QCoreApplication::processEvents();
        return x.size(id).first >= 1000;
    }));
    EXPECT_GE(window->width(), 1000);
    EXPECT_EQ(window->centralWidget()->width(), 1000);
    EXPECT_EQ(window->centralWidget()->height(), 700);
    const auto [width, height] = x.size(id);
    EXPECT_GE(width, 1000);
    EXPECT_GE(height, 700);
    const auto hint = x.minimumSizeHint(id);
    ASSERT_TRUE(hint.has_value());
    EXPECT_GE(hint->first, 1000);
    EXPECT_GE(hint->second, 700);
}

TEST_F(MainWindowTest, CtrlZAndCtrlShiftZUndoAndRedoTheEditorHistory)
{
    // The action names asserted below are the English ones, whatever the desktop's language.
    ASSERT_TRUE(state->l10n().setLanguage(AppLanguage::en).has_value());
    EXPECT_FALSE(window->undoAction()->isEnabled());
    EXPECT_FALSE(window->redoAction()->isEnabled());

    const std::vector<ClipSlice> before = {ClipSlice{Uuid::random(), 0, 1}, ClipSlice{Uuid::random(), 1, 2}};
    state->slices = before;
    std::function<void(const std::string&, std::vector<ClipSlice>)> restore =
        [&](const std::string& name, std::vector<ClipSlice> snapshot) {
            state->restoreArray<ClipSlice>(name, &AppState::slices, std::move(snapshot), restore);
            state->refreshUndoState();
        };
    state->registerArrayUndo<ClipSlice>("Delete Clip", &AppState::slices, restore);
    state->slices = {before[1]};
    EXPECT_TRUE(window->undoAction()->isEnabled());
    EXPECT_EQ(window->undoAction()->text(), "Undo Delete Clip");

    window->activateWindow();
    window->raise();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == window.get(); }));

    XConnection x;
    ASSERT_TRUE(x.ok());
    x.chord({keyControl, keyZ});
    ASSERT_TRUE(testing::waitUntil([&] { return state->slices() == before; }));
    EXPECT_TRUE(window->redoAction()->isEnabled());
    EXPECT_FALSE(window->undoAction()->isEnabled());
    EXPECT_EQ(window->redoAction()->text(), "Redo Delete Clip");

    x.chord({keyControl, keyShift, keyZ});
    ASSERT_TRUE(testing::waitUntil([&] { return state->slices().size() == 1; }));
    EXPECT_TRUE(window->undoAction()->isEnabled());
    EXPECT_FALSE(window->redoAction()->isEnabled());
}

TEST_F(MainWindowTest, ThemeSwitchesThePaletteAtOnce)
{
    const QColor light = paletteFor(ColorScheme::light).color(QPalette::Window);
    const QColor dark = paletteFor(ColorScheme::dark).color(QPalette::Window);
    ASSERT_NE(light, dark);
    EXPECT_EQ(window->palette().color(QPalette::Window), dark);  // the default theme
    state->theme = "light";
    EXPECT_EQ(window->palette().color(QPalette::Window), light);
    EXPECT_EQ(window->centralWidget()->palette().color(QPalette::Window), light);
    state->theme = "blue";
    EXPECT_EQ(window->palette().color(QPalette::Window), dark);
}

// The menu bar's Edit menu speaks the interface language; a step's action name follows the
// command's word as the editing command registered it.
TEST_F(MainWindowTest, EditMenuIsTranslatedInEveryLanguage)
{
    struct Case {
        AppLanguage language;
        const char* edit;
        const char* undo;
        const char* redo;
    };
    const Case cases[] = {
        {AppLanguage::en, "Edit", "Undo", "Redo"},
        {AppLanguage::zh, "编辑", "撤销", "重做"},
        {AppLanguage::ja, "編集", "取り消す", "やり直す"},
        {AppLanguage::es, "Edición", "Deshacer", "Rehacer"},
        {AppLanguage::pt, "Editar", "Desfazer", "Refazer"},
        {AppLanguage::ko, "편집", "실행 취소", "실행 복귀"},
    };
    L10n& loc = state->l10n();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)));
        state->editUndoManager.removeAllActions();
        state->refreshUndoState();
        ASSERT_TRUE(loc.setLanguage(c.language).has_value());
        EXPECT_EQ(window->editMenu()->title().toStdString(), c.edit);
        EXPECT_EQ(window->undoAction()->text().toStdString(), c.undo);
        EXPECT_EQ(window->redoAction()->text().toStdString(), c.redo);

        state->editUndoManager.registerUndo([] {});
        state->editUndoManager.setActionName("Split Clip");
        state->refreshUndoState();
        EXPECT_EQ(window->undoAction()->text().toStdString(), std::string(c.undo) + " Split Clip");
        // Read again as the menu opens.
        emit window->editMenu()->aboutToShow();
        EXPECT_EQ(window->undoAction()->text().toStdString(), std::string(c.undo) + " Split Clip");
    }
    ASSERT_TRUE(loc.setLanguage(AppLanguage::en).has_value());
}

TEST(WindowPlacementRules, TextRoundTripAndRejectedTexts)
{
    for (const WindowPlacement& p : {WindowPlacement{QRect(120, 80, 1280, 800), false},
                                     WindowPlacement{QRect(-1800, -20, 1000, 700), true}}) {
        const auto read = parsePlacement(placementText(p));
        ASSERT_TRUE(read.has_value()) << placementText(p);
        EXPECT_EQ(*read, p);
    }
    EXPECT_EQ(placementText({QRect(120, 80, 1280, 800), true}), "120 80 1280 800 maximized");
    // The ends of X11's coordinates are places; beyond them (a damaged or copied settings file)
    // nothing is read, however near the int limits.
    for (const WindowPlacement& p : {WindowPlacement{QRect(-32768, -32768, 32767, 32767), false},
                                     WindowPlacement{QRect(32767, 32767, 1, 1), true}}) {
        const auto read = parsePlacement(placementText(p));
        ASSERT_TRUE(read.has_value()) << placementText(p);
        EXPECT_EQ(*read, p);
    }
    for (const char* bad : {"", "120 80 1280", "120 80 1280 800 max", "120 80 0 800", "a b c d", "120  80 1280 800",
                            "120 80 1280 800 maximized extra", "120 80 1280 -5", "2147483647 2147483647 1200 800",
                            "0 0 2147483647 2147483647", "-2147483648 -2147483648 1200 800", "32768 0 1200 800",
                            "0 -32769 1200 800", "0 0 32768 800", "0 0 1200 65535", "0 0 99999999999 800"})
        EXPECT_FALSE(parsePlacement(bad).has_value()) << bad;
}

// A saved place this program cannot have written (near the int limits: a damaged or copied
// settings file) is not read: the window starts as on a first run, where the window manager puts it.
TEST(WindowPlacementRules, AnUnreadableSavedPlaceStartsAsAFirstRun)
{
    if (!testing::display) GTEST_SKIP() << "no private X server";
    AppStateHarness harness;
    AppState& state = harness.make();
    const MainWindow firstRun(state);
    for (const char* saved :
         {"2147483647 2147483647 1200 800", "0 0 2147483647 2147483647", "-2147483648 -2147483648 1200 800"}) {
        SCOPED_TRACE(saved);
        ASSERT_TRUE(harness.settings->set("zorvella.windowGeometry", std::string(saved)).has_value());
        const MainWindow w(state);
        EXPECT_EQ(w.geometry(), firstRun.geometry());
        EXPECT_FALSE(w.testAttribute(Qt::WA_Moved)) << "a place of its own";
    }
}

TEST(WindowPlacementRules, KeptOnTheScreensThatArePresent)
{
    const QMargins frame(1, 24, 1, 1);
    const std::vector<QRect> twoScreens = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* what;
        QRect normal;
        std::vector<QRect> screens;
        QRect expected;
    };
    const Case cases[] = {
        {"wholly on the primary: unchanged", QRect(100, 100, 1200, 800), twoScreens, QRect(100, 100, 1200, 800)},
        {"wholly on the second: unchanged", QRect(2000, 100, 1100, 800), twoScreens, QRect(2000, 100, 1100, 800)},
        {"bottom below the edge: moved up", QRect(100, 400, 1200, 800), twoScreens, QRect(100, 249, 1200, 800)},
        {"title bar above the top: moved down", QRect(100, 0, 1200, 800), twoScreens, QRect(100, 24, 1200, 800)},
        {"across both, centre on the second: onto the second", QRect(1800, 100, 1100, 800), twoScreens,
         QRect(1921, 100, 1100, 800)},
        {"monitor gone: centred on the primary", QRect(2000, 100, 1100, 800), {QRect(0, 0, 1920, 1050)},
         QRect(410, 136, 1100, 800)},
        {"larger than the screen: shrunk onto it", QRect(0, 0, 1600, 1000), {QRect(0, 0, 1280, 720)},
         QRect(1, 24, 1278, 695)},
        {"no screens known: unchanged", QRect(5000, 5000, 1000, 700), {}, QRect(5000, 5000, 1000, 700)},
    };
    for (const Case& c : cases) EXPECT_EQ(keepOnScreens(c.normal, frame, c.screens), c.expected) << c.what;
}

class PlacedWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::display) GTEST_SKIP() << "no private X server";
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(testing::windowManagerStarted) << "openbox did not start";
        ASSERT_TRUE(testing::waitUntil([&] { return x.windowManagerRunning(); })) << "openbox did not take the display";
        state = &harness.make();
    }
    void TearDown() override { windows.clear(); }

    MainWindow& newWindow()
    {
        windows.push_back(std::make_unique<MainWindow>(*state));
        return *windows.back();
    }
    // Mapped and viewable as the server has it (what the window manager acts on).
    bool shown(MainWindow& w)
    {
        return testing::waitUntil([&] { return w.isVisible() && x.viewable(xcb_window_t(w.winId())); });
    }
    // Waits until the server shows the window's content at `expected`.
    bool settlesAt(MainWindow& w, const QRect& expected)
    {
        return testing::waitUntil([&] { return x.rootGeometry(xcb_window_t(w.winId())) == expected; });
    }
    QRect serverRect(MainWindow& w) { return x.rootGeometry(xcb_window_t(w.winId())); }

    testing::AppStateHarness harness;
    AppState* state = nullptr;
    XConnection x;
    std::vector<std::unique_ptr<MainWindow>> windows;
};

// A take hides the window and shows it again: it comes back where it was, also after several
// takes, and a maximized window comes back maximized.
TEST_F(PlacedWindowTest, ATakeKeepsThePlaceAndTheMaximizedState)
{
    MainWindow& w = newWindow();
    const QRect wanted(150, 120, 1100, 780);
    applyPlacement(w, {wanted, false});
    w.show();
    ASSERT_TRUE(shown(w));
    ASSERT_TRUE(settlesAt(w, wanted)) << "at " << serverRect(w).x() << "," << serverRect(w).y();
    for (int take = 0; take < 3; ++take) {
        SCOPED_TRACE(take);
        const WindowPlacement kept = hideKeepingPlacement(w);
        EXPECT_EQ(kept.normal, wanted);
        ASSERT_TRUE(testing::waitUntil([&] { return x.withdrawn(xcb_window_t(w.winId())); }));
        showWithPlacement(w, kept);
        ASSERT_TRUE(shown(w));
        EXPECT_TRUE(settlesAt(w, wanted)) << "at " << serverRect(w).x() << "," << serverRect(w).y() << " "
                                          << serverRect(w).width() << "x" << serverRect(w).height();
    }

    w.showMaximized();
    ASSERT_TRUE(testing::waitUntil([&] { return w.isMaximized() && serverRect(w).width() > wanted.width(); }));
    const WindowPlacement kept = hideKeepingPlacement(w);
    EXPECT_TRUE(kept.maximized);
    EXPECT_EQ(kept.normal, wanted);
    ASSERT_TRUE(testing::waitUntil([&] { return x.withdrawn(xcb_window_t(w.winId())); }));
    showWithPlacement(w, kept);
    ASSERT_TRUE(shown(w));
    EXPECT_TRUE(testing::waitUntil([&] { return w.isMaximized() && serverRect(w).width() > wanted.width(); }));
    w.showNormal();
    EXPECT_TRUE(settlesAt(w, wanted)) << "at " << serverRect(w).x() << "," << serverRect(w).y() << " "
                                      << serverRect(w).width() << "x" << serverRect(w).height();
}

// Closing the window saves its place under "zorvella.windowGeometry"; the next start shows the
// window there, maximized again when it was.
TEST_F(PlacedWindowTest, ThePlaceIsSavedAtCloseAndRestoredAtStart)
{
    const QRect wanted(200, 100, 1050, 760);
    {
        MainWindow& first = newWindow();
        applyPlacement(first, {wanted, false});
        first.show();
        ASSERT_TRUE(shown(first));
        ASSERT_TRUE(settlesAt(first, wanted));
        first.close();
    }
    EXPECT_EQ(harness.settings->stringValue("zorvella.windowGeometry"), std::optional<std::string>("200 100 1050 760"));

    MainWindow& second = newWindow();
    second.show();
    ASSERT_TRUE(shown(second));
    EXPECT_TRUE(settlesAt(second, wanted)) << "at " << serverRect(second).x() << "," << serverRect(second).y();
    second.showMaximized();
    ASSERT_TRUE(testing::waitUntil([&] { return second.isMaximized() && serverRect(second).width() > wanted.width(); }));
    second.close();
    EXPECT_EQ(harness.settings->stringValue("zorvella.windowGeometry"),
              std::optional<std::string>("200 100 1050 760 maximized"));

    MainWindow& third = newWindow();
    third.show();
    ASSERT_TRUE(shown(third));
    EXPECT_TRUE(testing::waitUntil([&] { return third.isMaximized() && serverRect(third).width() > wanted.width(); }));
    third.showNormal();
    EXPECT_TRUE(settlesAt(third, wanted)) << "at " << serverRect(third).x() << "," << serverRect(third).y() << " "
                                          << serverRect(third).width() << "x" << serverRect(third).height();
}

// However the window manager orders its answers to a maximize (the whole screen's rectangle
// before the state that explains it, or after), the normal place stays the one the window had,
// and that is what closing saves.
TEST_F(PlacedWindowTest, TheNormalPlaceSurvivesAMaximizeAnsweredInEitherOrder)
{
    const QRect wanted(150, 120, 1100, 780);
    const QRect whole(20, 40, 1300, 900);
    for (const bool rectangleFirst : {true, false}) {
        SCOPED_TRACE(rectangleFirst ? "rectangle before state" : "state before rectangle");
        MainWindow& w = newWindow();
        applyPlacement(w, {wanted, false});
        w.show();
        ASSERT_TRUE(shown(w));
        ASSERT_TRUE(settlesAt(w, wanted));
        const auto id = xcb_window_t(w.winId());
        // Each step waits until the program has read it, so the next one comes after it.
        auto grown = [&] {
            x.configure(id, whole);
            ASSERT_TRUE(testing::waitUntil([&] {
                const QRect at = serverRect(w);
                return at.width() > wanted.width() && w.geometry() == at;
            }));
        };
        auto stated = [&] {
            x.setMaximizedState(id);
            ASSERT_TRUE(testing::waitUntil([&] { return w.isMaximized(); }));
        };
        if (rectangleFirst) {
            ASSERT_NO_FATAL_FAILURE(grown());
            ASSERT_NO_FATAL_FAILURE(stated());
        } else {
            ASSERT_NO_FATAL_FAILURE(stated());
            ASSERT_NO_FATAL_FAILURE(grown());
        }
        EXPECT_EQ(placementText(placementOf(w)), "150 120 1100 780 maximized");
        w.close();
        EXPECT_EQ(harness.settings->stringValue("zorvella.windowGeometry"),
                  std::optional<std::string>("150 120 1100 780 maximized"));
    }
}

// A saved place on a monitor that is gone, or hanging below the screen's edge, is moved onto the
// screen that is there (1400 x 1000 here).
TEST_F(PlacedWindowTest, ASavedPlaceOffTheScreensComesBackOnOne)
{
    const QRect screen(0, 0, 1400, 1000);
    for (const char* saved : {"3000 200 1050 760", "100 600 1050 760", "-2500 -1500 1050 760"}) {
        SCOPED_TRACE(saved);
        ASSERT_TRUE(harness.settings->set("zorvella.windowGeometry", std::string(saved)).has_value());
        MainWindow& w = newWindow();
        w.show();
        ASSERT_TRUE(shown(w));
        EXPECT_TRUE(testing::waitUntil([&] {
            const QRect at = serverRect(w);
            return at.width() == 1050 && screen.contains(at) && at.top() >= 10;
        })) << "at " << serverRect(w).x() << "," << serverRect(w).y();
        w.close();
    }
}

// A saved size below the window's minimum (a hand-edited or older settings file) is placed at
// the size the window really takes, its frame included: the window opens wholly on the screen
// (1400 x 1000 here), and the place saved when it closes is on the screen too.
TEST_F(PlacedWindowTest, ASavedSizeBelowTheMinimumOpensWhollyOnTheScreen)
{
    const QRect screen(0, 0, 1400, 1000);
    // The first three from a 1600-wide screen; the last the same bottom-right corner here.
    for (const char* saved : {"1500 900 400 300", "5000 5000 400 300", "-32768 -32768 1 1", "1300 900 400 300"}) {
        SCOPED_TRACE(saved);
        ASSERT_TRUE(harness.settings->set("zorvella.windowGeometry", std::string(saved)).has_value());
        MainWindow& w = newWindow();
        const QSize minimum = w.minimumSizeHint();
        ASSERT_GE(minimum.width(), MainWindow::minimumWidth);
        ASSERT_GT(minimum.height(), MainWindow::minimumHeight) << "the menu bar comes on top of the content";
        w.show();
        ASSERT_TRUE(shown(w));
        const auto id = xcb_window_t(w.winId());
        QRect framed;
        QRect content;
        // Framed (reparented by openbox), at least its minimum, wholly on the screen, and the
        // toolkit agrees with the server on where it is.
        EXPECT_TRUE(testing::waitUntil([&] {
            framed = x.framedGeometry(id);
            content = x.rootGeometry(id);
            return framed != content && content.width() >= minimum.width() && content.height() >= minimum.height() &&
                   screen.contains(framed) && w.geometry() == content;
        })) << "frame at " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height()
            << ", content " << content.x() << "," << content.y() << " " << content.width() << "x" << content.height();
        const QMargins frame(content.left() - framed.left(), content.top() - framed.top(),
                             framed.right() - content.right(), framed.bottom() - content.bottom());
        w.close();
        const auto text = harness.settings->stringValue("zorvella.windowGeometry");
        ASSERT_TRUE(text.has_value());
        const auto placement = parsePlacement(*text);
        ASSERT_TRUE(placement.has_value()) << *text;
        EXPECT_EQ(placement->normal, content) << *text;
        EXPECT_TRUE(screen.contains(placement->normal.marginsAdded(frame))) << *text;
    }
}

TEST(ZorvellaApp, BuildsTheStateAndTheWindowOverTheServices)
{
    AppStateHarness harness;
    SettingsStore::useSharedFile(harness.dir / "shared-settings.json");
    ASSERT_TRUE(harness.settings->set("zorvella.theme", std::string("light")).has_value());
    AppStateServices services;
    services.settings = harness.settings.get();
    services.scheduler = &harness.clock;
    services.micMeter = &harness.meter;
    services.projectsRoot = harness.dir / "root";
    ZorvellaApp app(std::move(services));
    EXPECT_EQ(&app.loc(), &L10n::shared());
    EXPECT_EQ(app.state().colorScheme(), ColorScheme::light);
    EXPECT_EQ(app.window().palette().color(QPalette::Window), paletteFor(ColorScheme::light).color(QPalette::Window));
    EXPECT_GE(app.window().minimumSizeHint().width(), 1000);
}

}  // namespace
}  // namespace zv
