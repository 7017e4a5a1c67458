// The dub review sheet on a 400-sentence dub, on a private Xvfb, with the main thread's busy spans
// measured by the stall meter (a span over 16 ms is a stall):
//
// (a) open: from raising the sheet's flag to the sheet painted (goal under 300 ms);
// (b) 200 characters typed into one translation field at 15 a second, then 200 more in a burst:
//     main-thread time per keystroke (the key's dispatch, its `editTranslation` with the saves of
//     the units, the SRT and the timeline document, and the repaint after it), p50, p95 and max
//     (goal p95 ≤ 16 ms), stalls over 16 and 50 ms (goal: none over 50 ms), bytes written per
//     keystroke;
// (c) the memory the edit history holds after 1,000 keystrokes (goal under 100 MB).
//
// Run through bench/run-dub-review-bench (pinned to 4 cores). The project is made by ffmpeg
// under a temporary folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStyleFactory>

#include "app/app_state.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/units_files.h"
#include "l10n/l10n.h"
#include "support/player_fixtures.h"
#include "support/project_fixture.h"
#include "support/stall_meter.h"
#include "support/temp_dir.h"
#include "support/x_server.h"
#include "ui/kit/sheet_host.h"
#include "ui/kit/theme.h"
#include "ui/screens/dub_review_card.h"
#include "ui/screens/dub_review_sheet.h"

namespace {

namespace fs = std::filesystem;
using zv::testing::StallMeter;

constexpr int unitCount = 400;

void pumpFor(std::chrono::milliseconds span)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <class Pred>
bool waitUntil(Pred done, std::chrono::seconds timeout = std::chrono::seconds(120))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > std::chrono::milliseconds(timeout).count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Bytes this process has handed to write calls so far.
long long writtenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::vector<zv::DubUnit> dubUnits()
{
    std::vector<zv::DubUnit> units;
    for (int i = 0; i < unitCount; ++i) {
        zv::DubUnit unit;
        unit.i = i;
        unit.srcStart = i * 1.5;
        unit.srcEnd = unit.srcStart + 1.2;
        unit.gapAfter = 0.3;
        unit.srcText = "Sentence number " + std::to_string(i) + " of the recording, spoken at a natural pace.";
        unit.tgtText = "録画の" + std::to_string(i) + "番目の文です。自然な速さで話されています。";
        unit.tgtDuration = 1.1;
        unit.stretch = 1.0;
        unit.placedStart = unit.srcStart;
        unit.slot = 1.5;
        if (i % 9 == 0) unit.flag = "tooLong";
        units.push_back(unit);
    }
    return units;
}

struct Figures {
    std::vector<double> perKey;
    double over16 = 0, over50 = 0, longest = 0;
    double bytesPerKey = 0;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void printFigures(const char* name, const Figures& f)
{
    std::printf("%s: per keystroke p50 %.2f ms, p95 %.2f ms, max %.2f ms; stalls > 16 ms: %.0f, > 50 ms: %.0f "
                "(longest %.1f ms); %.0f bytes written per keystroke\n",
                name, percentile(f.perKey, 0.5), percentile(f.perKey, 0.95),
                f.perKey.empty() ? 0.0 : *std::max_element(f.perKey.begin(), f.perKey.end()), f.over16, f.over50,
                f.longest, f.bytesPerKey);
}

// Types `count` characters into `field`, one every `gap` (none: a burst), and measures each.
Figures type(QWidget* field, int count, std::chrono::milliseconds gap)
{
    Figures f;
    StallMeter meter;
    const long long bytesBefore = writtenBytes();
    QElapsedTimer clock;
    for (int k = 0; k < count; ++k) {
        const QString text(QChar(u'a' + k % 26));
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, text);
        QApplication::sendEvent(field, &release);
        QCoreApplication::processEvents();  // the repaint the keystroke asked for
        f.perKey.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (gap.count() > 0) pumpFor(gap);
    }
    pumpFor(std::chrono::milliseconds(100));
    f.bytesPerKey = static_cast<double>(writtenBytes() - bytesBefore) / count;
    f.over16 = meter.countOver(16);
    f.over50 = meter.countOver(50);
    f.longest = meter.longestMs();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace zv;
    zv::testing::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    zv::testing::XvfbServer x(1600, 1000);
    if (!x.ok()) {
        std::fprintf(stderr, "dub_review_bench: Xvfb did not start: %s\n", x.problem().c_str());
        return 77;
    }
    x.exportDisplay();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);

    zv::testing::TempDir dir;
    SettingsStore::useSharedFile(dir.path() / "config" / "settings.json");
    DubbingEngine::overrideHomeFolder(dir.path() / "home");
    L10n loc(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
    AppStateServices services;
    services.settings = &SettingsStore::shared();
    services.projectsRoot = dir.path() / "none";
    services.voiceSampleExists = [] { return false; };
    services.l10n = &loc;
    services.audioOutput = std::make_shared<zv::testing::FakeAudioOutput>();
    services.waveform = [](const fs::path&, int, const std::string&, const fs::path&, std::stop_token) {
        return PlaybackEngine::Waveform{};
    };
    AppState state(std::move(services));
    state.projectFiles().setDelay(AppState::kProjectFileDelay);  // as the program runs it
    Theme::attach(&state);

    const fs::path project = dir.path() / "rec_20250101_093000";
    zv::testing::ProjectFixtureRecipe recipe;
    recipe.seconds = 2.0;
    recipe.aux = false;
    if (!zv::testing::makeProjectFixture(project, recipe)) return 1;
    const auto units = dubUnits();
    if (!DubPipeline::writeUnitsFile(project / "dub_ja.units.json", units)) return 1;
    if (!DubPipeline::saveUnits(project, "ja", units)) return 1;
    std::ofstream(project / "dub_ja_fx.m4a") << "audio";
    std::ofstream(project / "dub_ja_fx.json") << R"({"v":"6","provider":"fish","voice":"auto"})";
    bool opened = false;
    state.openProject(project, false, [&] { opened = true; });
    if (!waitUntil([&] { return opened; })) return 1;
    state.setAudioLanguage("ja");
    if (state.audioLanguage() != "ja" || state.dubUnits().size() != unitCount) {
        std::fprintf(stderr, "dub_review_bench: the dub did not load\n");
        return 1;
    }
    pumpFor(std::chrono::milliseconds(500));

    QWidget window;
    window.resize(1000, 760);
    window.show();
    SheetHost host(state, &AppState::showDubReview, &window,
                   [&](QDialog& sheet) { new DubReviewSheet(sheet, state, loc); });
    pumpFor(std::chrono::milliseconds(300));

    // (a) Opening.
    QElapsedTimer clock;
    clock.start();
    state.openDubReview();
    QDialog* sheet = host.sheet();
    if (!sheet) return 1;
    QCoreApplication::processEvents();
    waitUntil([&] { return sheet->isVisible(); });
    sheet->repaint();
    const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("open: %d sentences, sheet painted after %.1f ms\n", unitCount, openMs);
    pumpFor(std::chrono::milliseconds(300));

    auto* review = sheet->findChild<DubReviewSheet*>();
    QWidget* field = review->card(200)->field();
    field->setFocus();
    review->card(200)->field()->moveCursor(QTextCursor::End);
    const std::size_t stepsBefore = state.editUndoManager.undoCount();
    const double memoryBefore = residentMB();

    // (b) Typing.
    printFigures("200 keystrokes at 15/s", type(field, 200, std::chrono::milliseconds(1000 / 15)));
    printFigures("200 keystrokes in a burst", type(field, 200, std::chrono::milliseconds(0)));

    // (c) History after 1,000 keystrokes.
    type(field, 600, std::chrono::milliseconds(0));
    pumpFor(std::chrono::milliseconds(200));
    std::printf("history: %zu steps after 1000 keystrokes, resident memory %.1f MB more than before typing\n",
                state.editUndoManager.undoCount() - stepsBefore, residentMB() - memoryBefore);
    (void)state.flushProjectFiles();
    const auto saved = DubPipeline::readUnitsFile(project / "dub_ja.units.json");
    const bool newest = saved && (*saved)[200].tgtText == state.dubUnits()[200].tgtText;
    std::printf("units file holds the newest text: %s\n", newest ? "yes" : "NO");

    state.showDubReview = false;
    pumpFor(std::chrono::milliseconds(100));

    // (d) The command alone, without the sheet: what a keystroke costs the state.
    {
        std::vector<double> alone;
        std::string text = state.dubUnits()[100].tgtText;
        for (int k = 0; k < 100; ++k) {
            text += static_cast<char>('a' + k % 26);
            QElapsedTimer command;
            command.start();
            state.editTranslation(100, text, true);
            alone.push_back(static_cast<double>(command.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        }
        std::printf("editTranslation alone (sheet closed): p50 %.2f ms, p95 %.2f ms\n", percentile(alone, 0.5),
                    percentile(alone, 0.95));
    }
    Theme::attach(nullptr);
    DubbingEngine::overrideHomeFolder(std::nullopt);
    return newest ? 0 : 1;
}
