#include <cstdlib>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/theme_palette.h"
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
