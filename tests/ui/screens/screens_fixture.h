#pragma once
// The editor's state over a real project folder for the strip's and overlays' tests, and plain
// mouse events sent straight to a widget.

#include <filesystem>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "project/project_harness.h"
#include "support/project_fixture.h"

namespace zv::testing {

// Two kept spans (0–0.8 s and 1.2–2 s of the recording), two stickers (one before the cut, one
// after it) and two subtitle lines; made once per program.
inline ProjectFixtureRecipe editorRecipe()
{
    ProjectFixtureRecipe recipe;
    recipe.seconds = 2.0;
    recipe.cuts = {{0.0, 0.8}, {1.2, 2.0}};
    FixtureSticker early;
    early.fx = 0.2;
    early.fy = 0.2;
    early.sizePct = 0.1;
    early.start = 0.0;
    early.end = 1.0;
    FixtureSticker late = early;
    late.fx = 0.8;
    late.start = 1.3;
    late.end = 2.0;
    recipe.stickers = {early, late};
    recipe.subtitles = {{0.0, 1.0, "Hello"}, {1.0, 2.0, "World"}};
    return recipe;
}

inline const std::filesystem::path& editorFixture()
{
    static TempDir* dir = new TempDir();  // lives until the program ends
    static const std::filesystem::path folder = [] {
        const auto path = dir->path() / "rec_editor";
        EXPECT_TRUE(makeProjectFixture(path, editorRecipe()));
        return path;
    }();
    return folder;
}

inline std::filesystem::path addEditorProject(ProjectHarness& h, const std::string& name = "rec_20240202_100000")
{
    const auto folder = h.root() / name;
    std::filesystem::create_directories(h.root());
    std::filesystem::copy(editorFixture(), folder, std::filesystem::copy_options::recursive);
    return folder;
}

// Processes events until a pass delivers no layout request, so that every change made before
// has reached all the nested layouts (each level answers its children's request on a later
// pass); false when the layouts are still busy after `passes` passes.
inline bool settleLayouts(int passes = 50)
{
    struct Requests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } requests;
    qApp->installEventFilter(&requests);
    bool quiet = false;
    for (int i = 0; i < passes && !quiet; ++i) {
        requests.count = 0;
        QApplication::processEvents();
        quiet = requests.count == 0;
    }
    qApp->removeEventFilter(&requests);
    return quiet;
}

inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(pos);
    QMouseEvent event(type, pos, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press at `from`, move in `steps` to `to`, and release (unless `release` is false).
inline void drag(QWidget* widget, QPointF from, QPointF to, int steps = 8, bool release = true)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
    if (release) sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

inline bool click(QWidget* widget, QPointF at)
{
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    const bool taken = press.isAccepted();
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    return taken;
}

}  // namespace zv::testing
