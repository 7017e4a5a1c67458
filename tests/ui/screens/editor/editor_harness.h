#pragma once
// The editor over a real project: a real state (preview built by the composition builder,
// frames composed by the Compositor, sound to a fake output, exports by the export
// renderer), shown in a 1000 × 700 window on the test's Xvfb.

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app_state_fixture.h"
#include "l10n/l10n.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"
#include "support/temp_dir.h"
#include "support/x_server.h"
#include "ui/kit/theme.h"
#include "ui/screens/editor_page.h"
#include "ui/screens/editor_view.h"

namespace zv::testing {

extern XvfbServer* display;

template <class Pred>
bool waitFor(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(120))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void pump(std::chrono::milliseconds span)
{
    waitFor([] { return false; }, span);
}

// Gives the application back the style and palette it had: the screenshot tests set both, and
// the tests after them run in the same program.
struct ApplicationLookKept {
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    ~ApplicationLookKept()
    {
        if (QStyle* kept = QStyleFactory::create(style)) QApplication::setStyle(kept);
        QApplication::setPalette(palette);
    }
};

// 320 × 180, 2 s, no camera: the four quadrant colours and the moving square are all there is.
inline ProjectFixtureRecipe editorRecipe()
{
    ProjectFixtureRecipe recipe;
    recipe.seconds = 2.0;
    recipe.aux = false;
    recipe.clicks = {{1.5, 240, 135}};
    return recipe;
}

inline const std::filesystem::path& editorFixture()
{
    static TempDir* dir = new TempDir();  // lives until the program ends
    static const std::filesystem::path folder = [] {
        const auto path = dir->path() / "rec_fixture";
        EXPECT_TRUE(makeProjectFixture(path, editorRecipe()));
        return path;
    }();
    return folder;
}

class EditorHarness {
public:
    EditorHarness()
        : settings(std::make_unique<SettingsStore>(dir / "config" / "settings.json")),
          loc(std::make_unique<L10n>(*settings, [] { return std::vector<std::string>{"en"}; }))
    {
        AppStateServices services;
        services.settings = settings.get();
        services.micMeter = &meter;
        services.projectsRoot = root();  // empty at start-up: nothing opens by itself
        services.voiceSampleExists = [] { return false; };
        services.l10n = loc.get();
        services.audioOutput = output;
        state = std::make_unique<AppState>(std::move(services));
        Theme::attach(state.get());
    }

    ~EditorHarness()
    {
        view.reset();
        Theme::attach(nullptr);
        state.reset();
    }

    std::filesystem::path root() const { return dir / "Videos" / "Zorvella"; }

    std::filesystem::path addProject(const std::string& name = "rec_20250101_093000")
    {
        const auto folder = root() / name;
        std::filesystem::create_directories(root());
        std::filesystem::copy(editorFixture(), folder, std::filesystem::copy_options::recursive);
        return folder;
    }

    bool open(const std::filesystem::path& folder)
    {
        bool ended = false;
        state->openProject(folder, false, [&ended] { ended = true; });
        return waitFor([&] { return ended; }) && state->phase() == AppState::Phase::recorded;
    }

    // The whole editor page (timeline, inspector, strip and canvas overlays placed) in its own
    // 1000 × 700 window, shown and exposed.
    EditorView& show()
    {
        view.reset(static_cast<EditorView*>(makeEditorPage(*state, nullptr)));
        view->resize(1000, 700);
        view->show();
        EXPECT_TRUE(waitFor([&] { return view->isVisible() && view->windowHandle() && view->windowHandle()->isExposed(); }));
        return *view;
    }

    // The window's pixels as the X server holds them.
    QImage grab() const
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    TempDir dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<L10n> loc;
    FakeMicMeter meter;
    std::shared_ptr<FakeAudioOutput> output = std::make_shared<FakeAudioOutput>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<EditorView> view;
};

}  // namespace zv::testing
