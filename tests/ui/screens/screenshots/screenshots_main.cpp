// Screenshots of the home and recording screens in every interface language, both themes and two
// window sizes, on a private Xvfb, each checked by the text check; and a language switched live
// must lay out exactly as a screen built in that language.
//
//   zv_screenshots --out DIR [--subset]
//
// Writes DIR/<scenario>-<language>-<theme>-<width>x<height>.png and prints every problem; exits 1
// when there was one. --subset runs a few representative cases (for the test suite).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QAbstractButton>
#include <QStyle>
#include <QStyleFactory>

#include "app/main_window.h"

#include "screen_harness.h"
#include "support/temp_dir.h"
#include "support/text_check.h"
#include "support/x_server.h"
#include "ui/kit/text_runs.h"
#include "ui/screens/content_view.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Phase = AppState::Phase;

struct Scenario {
    const char* name;
    std::function<void(AppState&)> arrange;
};

std::shared_ptr<CameraPreviewFeed> syntheticCamera()
{
    CaptureFrame picture;
    picture.pixels = RgbaBuffer(640, 480);
    picture.order = PixelOrder::bgra;
    for (int y = 0; y < 480; ++y) {
        uint8_t* row = picture.pixels.row(y);
        for (int x = 0; x < 640; ++x) {
            row[4 * x + 0] = static_cast<uint8_t>(120 + y / 6);
            row[4 * x + 1] = static_cast<uint8_t>(60 + x / 8);
            row[4 * x + 2] = static_cast<uint8_t>(40 + (x + y) / 10);
            row[4 * x + 3] = 255;
        }
    }
    auto feed = std::make_shared<CameraPreviewFeed>();
    feed->offer(picture);
    return feed;
}

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list = {
        {"home-idle", [](AppState&) {}},
        {"home-countdown",
         [](AppState& s) {
             s.phase = Phase::countdown;
             s.countdownValue = 2;
         }},
        {"home-error",
         [](AppState& s) {
             s.errorMessage = std::string(
                 "Could not start recording: the folder “/home/someone/Videos/Zorvella/rec_20240101_090000” could not be "
                 "created because the disk is full. Free some space and try again.");
         }},
        {"recording-hint",
         [](AppState& s) {
             s.recordZoomMode = std::string("manual");
             s.phase = Phase::recording;
             s.elapsed = 75.4;
             s.clickCount = 12;
         }},
        {"recording-camera",
         [](AppState& s) {
             s.phase = Phase::recording;
             s.elapsed = 3.2;
             s.cameraPreviewSession = syntheticCamera();
         }},
        {"recording-finishing",
         [](AppState& s) {
             s.phase = Phase::recording;
             s.elapsed = 42;
             s.clickCount = 3;
             s.phase = Phase::finishing;
         }},
    };
    return list;
}

struct Language {
    AppLanguage language;
    const char* code;
};
constexpr Language languages[] = {{AppLanguage::en, "en"}, {AppLanguage::zh, "zh"}, {AppLanguage::ja, "ja"},
                                  {AppLanguage::es, "es"}, {AppLanguage::pt, "pt"}, {AppLanguage::ko, "ko"}};

struct Case {
    const Scenario* scenario;
    Language language;
    const char* theme;
    QSize size;
};

// One state and window for a case; the view is built after the state is arranged.
class Stage {
public:
    Stage(const Case& c)
    {
        harness.catalog.micList = {{"mic-usb", "Very Long USB Conference Microphone Array With Echo Cancellation (Analog Stereo)"}};
        auto& s = harness.make();
        s.theme = std::string(c.theme);
        harness.project.loc->setLanguage(c.language.language);
        c.scenario->arrange(s);
        Theme::attach(&s);
        // The program's own window (its palettes, menu bar and content area) around the view.
        window = std::make_unique<MainWindow>(s);
        view = new ContentView(s, *harness.project.loc);
        window->setContent(view);
        window->show();
        settle();
        window->resize(c.size.width(), c.size.height() + (window->height() - window->centralWidget()->height()));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    ScreenHarness harness;
    std::unique_ptr<MainWindow> window;
    ContentView* view = nullptr;
};

// What must match between a live-switched screen and a fresh one: every visible widget's class,
// name, place, size and text, and every painted run.
QStringList layoutSignature(QWidget* root)
{
    QStringList lines;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text() + QLatin1Char('|') + button->toolTip();
        if (auto* source = dynamic_cast<TextRunSource*>(w))
            for (const TextRun& run : source->textRuns()) text += QLatin1Char('|') + run.text;
        lines << QStringLiteral("%1#%2 %3,%4 %5x%6 %7")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(text);
    }
    lines.sort();
    return lines;
}

}  // namespace
}  // namespace zv::testing

int main(int argc, char** argv)
{
    using namespace zv;
    using namespace zv::testing;
    std::string out = "screenshots";
    bool subset = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--subset") == 0) subset = true;
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    }
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    XvfbServer x(1800, 1200);
    if (!x.ok()) {
        std::fprintf(stderr, "zv_screenshots: Xvfb did not start: %s\n", x.problem().c_str());
        return 77;
    }
    x.exportDisplay();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    std::filesystem::create_directories(out);

    std::vector<Case> cases;
    const QSize sizes[] = {QSize(1000, 700), QSize(1600, 1000)};
    for (const QSize& size : sizes)
        for (const char* theme : {"dark", "light"})
            for (const Language& language : languages)
                for (const Scenario& scenario : scenarios()) cases.push_back({&scenario, language, theme, size});
    if (subset) {
        std::vector<Case> chosen;
        for (const Case& c : cases) {
            const std::string code = c.language.code;
            const std::string name = c.scenario->name;
            const bool small = c.size.width() == 1000;
            if ((small && code == "en" && std::string(c.theme) == "dark") ||
                (small && code == "ja" && std::string(c.theme) == "light" && (name == "home-idle" || name == "recording-camera")) ||
                (small && (code == "es" || code == "pt") && std::string(c.theme) == "dark" && name == "home-idle"))
                chosen.push_back(c);
        }
        cases = chosen;
    }

    int problems = 0;
    for (const Case& c : cases) {
        Stage stage(c);
        const QString file = QStringLiteral("%1/%2-%3-%4-%5x%6.png")
                                 .arg(QString::fromStdString(out), QString::fromLatin1(c.scenario->name),
                                      QString::fromLatin1(c.language.code), QString::fromLatin1(c.theme))
                                 .arg(c.size.width())
                                 .arg(c.size.height());
        stage.view->grab().save(file);
        const auto found = checkTexts(stage.view);
        if (stage.view->size() != c.size)
            std::printf("%s: content is %dx%d\n", file.toStdString().c_str(), stage.view->width(), stage.view->height());
        if (!found.empty()) {
            ++problems;
            std::printf("%s\n%s", file.toStdString().c_str(), describe(found).c_str());
        }
    }

    // A language switched live lays out as a fresh screen in it.
    for (const Scenario& scenario : scenarios()) {
        for (const Language& language : languages) {
            if (language.language == AppLanguage::en) continue;
            if (subset && (language.language != AppLanguage::ja || std::string(scenario.name) != "home-idle")) continue;
            Stage live({&scenario, languages[0], "dark", QSize(1000, 700)});
            live.harness.project.loc->setLanguage(language.language);
            live.settle();
            Stage fresh({&scenario, language, "dark", QSize(1000, 700)});
            const QStringList a = layoutSignature(live.view);
            const QStringList b = layoutSignature(fresh.view);
            if (a != b) {
                ++problems;
                std::printf("live switch to %s differs on %s:\n", language.code, scenario.name);
                for (const QString& line : a)
                    if (!b.contains(line)) std::printf("  live:  %s\n", line.toStdString().c_str());
                for (const QString& line : b)
                    if (!a.contains(line)) std::printf("  fresh: %s\n", line.toStdString().c_str());
            }
        }
    }
    std::printf("%zu screenshots in %s, %d with problems\n", cases.size(), out.c_str(), problems);
    return problems == 0 ? 0 : 1;
}
