// The editor at rest does no work: once its window has settled, no layout pass and no paint
// happens until something changes, whatever the window's size and whether the inspector is
// shown or hidden.

#include <map>
#include <set>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "screen_harness.h"
#include "support/player_fixtures.h"
#include "ui/screens/editor_view.h"
#include "ui/screens/transport_bar.h"

namespace zv::testing {
namespace {

// Every layout request, paint and widget update request the application delivers, by the class
// and name of its receiver.
class WorkCounter : public QObject {
public:
    WorkCounter() { qApp->installEventFilter(this); }
    ~WorkCounter() override { qApp->removeEventFilter(this); }

    int total() const { return total_; }
    void reset()
    {
        total_ = 0;
        byReceiver_.clear();
    }
    std::string report() const
    {
        std::string text;
        for (const auto& [name, count] : byReceiver_) text += "\n  " + name + ": " + std::to_string(count);
        return text;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::Paint || type == QEvent::UpdateRequest) {
            ++total_;
            const char* kind = type == QEvent::LayoutRequest ? "layout request" : type == QEvent::Paint ? "paint" : "update request";
            ++byReceiver_[std::string(kind) + " to " + watched->metaObject()->className() + " \"" +
                          watched->objectName().toStdString() + "\""];
        }
        return false;
    }

private:
    int total_ = 0;
    std::map<std::string, int> byReceiver_;
};

// Processes events until none of the counted kinds has come for `quiet` ms; false when that
// did not happen within `limit` ms.
bool settles(WorkCounter& counter, int quiet = 300, int limit = 30000)
{
    QElapsedTimer all;
    all.start();
    QElapsedTimer still;
    still.start();
    int seen = counter.total();
    while (still.elapsed() < quiet) {
        if (all.elapsed() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (counter.total() != seen) {
            seen = counter.total();
            still.restart();
        }
    }
    return true;
}

// The events of the counted kinds over one second of processing.
int workOverOneSecond(WorkCounter& counter)
{
    counter.reset();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return counter.total();
}

TEST(EditorAtRest, NoLayoutPassOrPaintWhileNothingChanges)
{
    ScreenHarness h;
    h.project.audioOutput = std::make_shared<FakeAudioOutput>();
    const auto folder = h.project.addProject();
    auto& s = h.make();
    // The window sets its theme's palette on the application; both go back whatever the outcome.
    struct ThemeKept {
        const QPalette palette = QApplication::palette();
        explicit ThemeKept(AppState& state) { Theme::attach(&state); }
        ~ThemeKept()
        {
            Theme::attach(nullptr);
            QApplication::setPalette(palette);
        }
    } theme(s);
    auto window = std::make_unique<MainWindow>(s);
    auto* content = new ContentView(s, *h.project.loc);
    window->setContent(content);
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(h.project.open(folder));
    ScreenHarness::settle();
    auto* editor = content->findChild<EditorView*>();
    auto* strip = content->findChild<TransportBar*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(strip, nullptr);
    // What the open still brings later (the timeline's thumbnails and waveform) is in before the
    // quiet is measured.
    ASSERT_TRUE(waitFor([&] { return !s.trackThumbnails().empty() && !s.screenWaveSamples().empty(); }));

    WorkCounter counter;
    // The start size, the smallest the window allows, larger ones: the strip on one line and on two.
    const QSize sizes[] = {
        {1000, 700}, window->minimumSizeHint().expandedTo(window->minimumSize()), {1280, 800}, {1700, 1000}};
    std::set<bool> stripLines;
    for (const bool inspector : {true, false}) {
        editor->setInspectorShown(inspector);
        for (const QSize& size : sizes) {
            SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height()
                                            << (inspector ? " inspector shown" : " inspector hidden"));
            window->resize(size);
            counter.reset();
            ASSERT_TRUE(settles(counter)) << "still busy:" << counter.report();
            // Nothing changes now: a stray event may come, a loop would bring dozens.
            EXPECT_LE(workOverOneSecond(counter), 2) << counter.report();
            stripLines.insert(strip->playbackOnSecondLine());
        }
    }
    EXPECT_EQ(stripLines.size(), 2u) << "the strip took only one of its forms";
}

}  // namespace
}  // namespace zv::testing
