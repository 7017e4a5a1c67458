// The window chooser on a real X server: a titled window is offered and reported with its
// rectangle; Escape cancels; an unreadable display fails to start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <cstring>
#include <xcb/xcb.h>

#include "capture/x_test_driver.h"
#include "platform/window_chooser.h"
#include "window_test_support.h"

namespace zv {
namespace {

// A content source that returns whatever result the test stores in content, so the chooser's
// listing, or its start failure, is fixed without asking the server.
class FixedContent final : public ShareableContentSource {
public:
    Result<ShareableContent> content;
    Result<ShareableContent> shareableContent() override { return content; }
};

// A top-level window of another client, titled through _NET_WM_NAME.
xcb_window_t makeTitledWindow(xcb_connection_t* c, xcb_window_t root, const char* title)
{
    // The geometry 30,40 320×200 appears again in the window list the test gives the chooser, and
    // the chosen filter must report it as its rectangle.
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 30, 40, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Interns an atom and creates it when it is absent, since only_if_exists is 0; a failed
    // request yields XCB_ATOM_NONE.
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    // The length is the UTF-8 byte count from strlen, so the whole title is stored, including its
    // multi-byte dash.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        static_cast<uint32_t>(std::strlen(title)), title);
    xcb_map_window(c, w);
    // Flushing sends the requests before the chooser looks for the title.
    xcb_flush(c);
    return w;
}

TEST(WindowChooser, ListsTitledWindowsAndReportsTheChoice)
{
    // Main leaves display null when no private Xvfb started, and the test then skips instead of
    // failing.
    if (!zv::testing::display) GTEST_SKIP() << "no Xvfb";
    zv::testing::XTestDriver driver(zv::testing::display->display());
    ASSERT_TRUE(driver.ok());
    const xcb_window_t w = makeTitledWindow(driver.connection(), driver.root(), "Notes — draft");
    auto content = std::make_shared<FixedContent>();
    ShareableContent c;
    c.displays.push_back({displayIDForName("screen"), "screen", 1280, 720, {0, 0, 1280, 720}, 1.0});
    c.windows.push_back({static_cast<uint32_t>(w), std::nullopt, {30, 40, 320, 200}});
    c.windows.push_back({4242, std::nullopt, {0, 0, 10, 10}});  // gone, or no title: not offered
    content->content = c;

    WindowChooser chooser(content, zv::testing::display->display());
    std::optional<ContentFilter> picked;
    int cancels = 0;
    chooser.onFilter = [&](ContentFilter f) { picked = f; };
    chooser.onCancel = [&] { ++cancels; };
    chooser.present();
    // There are two entries: first the display, labelled with its size, then the window under its
    // title.
    ASSERT_EQ(chooser.entries(), (std::vector<QString>{QStringLiteral("screen · 1280×720"), QStringLiteral("Notes — draft")}));
    auto* list = chooser.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // Row 1 is the window; emitting itemActivated makes the choice without real input.
    list->setCurrentRow(1);
    emit list->itemActivated(list->currentItem());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->style, ContentStyle::window);
    EXPECT_EQ(picked->contentRect, (CaptureRect{30, 40, 320, 200}));
    EXPECT_EQ(picked->windowID, static_cast<uint32_t>(w));
    // Reporting a choice hides the chooser and counts no cancel.
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(chooser.isVisible());

    // Escape, typed by the user, is a cancel.
    picked.reset();
    chooser.present();
    // The key goes to the focused window, so the test waits until the chooser is Qt's active
    // window before typing.
    ASSERT_TRUE(zv::testing::waitUntil([&] { return QApplication::activeWindow() == &chooser; }));
    driver.tap(0xff1b);
    // The cancel arrives through the event loop, so the count is polled instead of read at once.
    ASSERT_TRUE(zv::testing::waitUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(picked);
}

// No display name is passed. The failing content source alone decides the result: the error
// reaches onStartFailed unchanged and the chooser never shows.
TEST(WindowChooser, AnUnreadableDisplayFailsToStart)
{
    auto content = std::make_shared<FixedContent>();
    content->content = fail("Zorvella.X11", 1, "Cannot open the display");
    WindowChooser chooser(content);
    std::optional<Error> failed;
    chooser.onStartFailed = [&](Error e) { failed = e; };
    chooser.present();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->description, "Cannot open the display");
    EXPECT_FALSE(chooser.isVisible());
}

}  // namespace
}  // namespace zv
