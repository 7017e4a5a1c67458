// The export popover: its first choices, titles and rows, the order it hands choices over, and
// a real batch of four files started from it.

#include <QProcess>
#include <QToolButton>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "export/export_renderer.h"
#include "project/project_harness.h"
#include "support/child_process.h"
#include "support/text_check.h"
#include "ui/kit/glass_button.h"
#include "ui/kit/theme.h"
#include "ui/screens/editor_page.h"
#include "ui/screens/editor_view.h"
#include "ui/screens/export_popover.h"
#include "ui/screens/view_slot.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using Set = std::set<std::string>;

// Builds language rows whose id and title are both the given string, kept in the given order.
std::vector<LanguageRow> rowsOf(std::initializer_list<const char*> ids)
{
    std::vector<LanguageRow> rows;
    for (const char* id : ids) rows.push_back({id, id});
    return rows;
}

// Format rules: edited aspects that have a row win, and "7:3" is dropped for having none. With
// none edited, the saved formats are used; on first use, the canvas aspect if it has a row,
// otherwise source. Language rules: saved languages that still have rows are kept. If none remain,
// the audio language is used when it has a row, otherwise original.
TEST(ExportChoices, InitialPicks)
{
    struct Case {
        const char* name;
        PickInputs inputs;
        std::vector<LanguageRow> languages;
        ExportPicks picks;
    };
    const auto all = rowsOf({"original", "es", "narration"});
    const std::vector<Case> cases{
        {"edited aspects beat the saved ones",
         {.editedAspects = {"9:16", "1:1", "7:3"}, .savedFormats = {"source"}, .canvasAspect = "source",
          .audioLanguage = "original"},
         all, {{"9:16", "1:1"}, {"original"}}},
        {"none edited: the saved aspects", {.savedFormats = {"4:5", "source"}, .canvasAspect = "9:16"}, all,
         {{"4:5", "source"}, {"original"}}},
        {"first use: the canvas aspect", {.canvasAspect = "4:5", .audioLanguage = "original"}, all,
         {{"4:5"}, {"original"}}},
        {"first use, canvas without a row: source", {.canvasAspect = "21:9", .audioLanguage = "original"}, all,
         {{"source"}, {"original"}}},
        {"saved languages that still have rows", {.savedLanguages = {"es", "fr", "narration"}, .canvasAspect = "source"},
         all, {{"source"}, {"es", "narration"}}},
        {"saved es without a dub: the audio language with a row",
         {.savedLanguages = {"es"}, .canvasAspect = "source", .audioLanguage = "narration"},
         rowsOf({"original", "narration"}), {{"source"}, {"narration"}}},
        {"saved es without a dub, audio without a row: original",
         {.savedLanguages = {"es"}, .canvasAspect = "source", .audioLanguage = "es"}, rowsOf({"original"}),
         {{"source"}, {"original"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initialPicks(exportFormatRows(), c.languages, c.inputs), c.picks) << c.name;
}

// The file count is formats × languages: 2 × 3 gives six. One file, or no formats at all, gives
// the plain Export title.
TEST(ExportChoices, ButtonTitlesInEveryLanguage)
{
    AppStateHarness h;
    L10n loc(*h.settings, [] { return std::vector<std::string>{"en"}; });
    const std::vector<std::pair<AppLanguage, const char*>> six{
        {AppLanguage::en, "Export 6 files"},    {AppLanguage::zh, "导出 6 个文件"},
        {AppLanguage::ja, "6 件を書き出す"},    {AppLanguage::es, "Exportar 6 archivos"},
        {AppLanguage::pt, "Exportar 6 arquivos"}, {AppLanguage::ko, "파일 6개 내보내기"},
    };
    for (const auto& [language, expected] : six) {
        // A language that fails to load would leave every later check testing English.
        ASSERT_TRUE(loc.setLanguage(language));
        EXPECT_EQ(exportButtonTitle(loc, 2, 3), expected);
        EXPECT_EQ(exportButtonTitle(loc, 1, 1), loc.tr("Export"));
        EXPECT_EQ(exportButtonTitle(loc, 0, 3), loc.tr("Export"));
    }
}

TEST(ExportChoices, RowTitlesSizesAndOrder)
{
    RenderParams params;
    RecordingMeta meta;
    meta.pixelWidth = 2880;
    meta.pixelHeight = 1800;
    meta.pointWidth = 1440;
    meta.pointHeight = 900;
    meta.scale = 2;
    const std::vector<std::pair<const char*, const char*>> titles{
        {"source", "source · 2880×1800"}, {"9:16", "9:16 · 1080×1920"}, {"4:5", "4:5 · 1080×1350"},
        {"1:1", "1:1 · 1080×1080"}};
    for (const auto& [id, title] : titles) {
        // The source row shows the recording's pixel size, 2880×1800. The other aspects show fixed
        // output sizes.
        EXPECT_EQ(formatRowTitle(id, params, meta), title);
        // Without recording data, the title is just the id.
        EXPECT_EQ(formatRowTitle(id, params, std::nullopt), id);
    }
    EXPECT_EQ(aspectIconSize("9:16"), (IconSize{14, 24}));
    EXPECT_EQ(aspectIconSize("1:1"), (IconSize{20, 20}));
    EXPECT_EQ(aspectIconSize("4:5"), (IconSize{18, 22}));
    EXPECT_EQ(aspectIconSize("source"), (IconSize{26, 15}));

    // Picks come back in the rows' order, not the order they were given: source comes before 1:1.
    EXPECT_EQ(inRowOrder(formatIds(exportFormatRows()), {"1:1", "source"}), (std::vector<std::string>{"source", "1:1"}));
    // With no project, only the Original language row exists.
    EXPECT_EQ(languageRows(std::nullopt), (std::vector<LanguageRow>{{"original", "Original"}}));
    Set picks{"a"};
    togglePick(picks, "a");
    togglePick(picks, "b");
    // togglePick removes a present id and adds an absent one, so {a} becomes {b}.
    EXPECT_EQ(picks, Set{"b"});
}

// The popover over an open project; renders are recorded, not made, unless `real`.
class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the harness's export renderer. Each call adds "aspect/language" to jobs under
        // the mutex, which takenJobs also takes.
        h.exportRender = [this](const fs::path& dir, const RenderParams& p, const std::vector<ZoomSegment>& segments,
                                const std::vector<ClipSlice>& slices, const std::string& language,
                                const std::string& suffix, const std::function<void(double)>& onProgress,
                                std::stop_token stop) -> Result<fs::path> {
            {
                std::lock_guard lock(mutex);
                jobs.push_back(p.canvasAspect + "/" + language);
            }
            // Only with `real` set does the job reach the real renderer.
            if (real) return render(dir, p, segments, slices, language, suffix, onProgress, stop);
            // Otherwise progress jumps straight to done and the path exportFileName would give is
            // returned, with no file written.
            onProgress(1);
            return dir / exportFileName(language, suffix);
        };
    }

    // Writes a Spanish dub, an extra Spanish variant with a sidecar, and a narration dub into a
    // new project. Only then does it build the state, attach the theme and open the folder, so the
    // open sees the languages original, es and narration.
    CountingAppState& openWithDubs()
    {
        folder = h.addProject();
        EXPECT_TRUE(addDubbedLanguage(folder, "es", 0.6, 550));
        fs::copy_file(folder / "dub_es.m4a", folder / "dub_es_fx.m4a");
        std::ofstream(folder / "dub_es_fx.json") << R"({"voice":"auto","v":"6","provider":"fish"})";
        fs::copy_file(folder / "dub_es.m4a", folder / "dub_narration.m4a");
        auto& s = h.make();
        Theme::attach(&s);
        EXPECT_TRUE(h.open(folder));
        return s;
    }

    // Detaches the theme so no later test paints against this test's state.
    void TearDown() override { Theme::attach(nullptr); }

    // Searches the format rows first, then the language rows, and returns null when neither has
    // the id.
    ExportChoiceRow* row(ExportPopover& popover, const std::string& id)
    {
        for (ExportChoiceRow* r : popover.formatRows())
            if (r->id() == id) return r;
        for (ExportChoiceRow* r : popover.languageRowButtons())
            if (r->id() == id) return r;
        return nullptr;
    }

    // Returns a copy taken under the lock, so the caller never reads jobs while a render call is
    // adding to it.
    std::vector<std::string> takenJobs()
    {
        std::lock_guard lock(mutex);
        return jobs;
    }

    ProjectHarness h;
    fs::path folder;
    std::mutex mutex;
    std::vector<std::string> jobs;
    // False by default, so renders are only recorded unless a test sets it first.
    bool real = false;
};

TEST_F(PopoverTest, RowsFromTheProjectAndChoicesHandedOverInRowOrder)
{
    auto& s = openWithDubs();
    // A canvas aspect of 9:16 makes 9:16 the first-use format pick.
    s.params = [&] {
        RenderParams p = s.params();
        p.canvasAspect = "9:16";
        return p;
    }();
    ExportPopover popover(s, s.l10n(), exportFormatRows());
    popover.show();
    EXPECT_EQ(popover.width(), 340);
    EXPECT_EQ(languageIds(popover.languages()), (std::vector<std::string>{"original", "es", "narration"}));
    EXPECT_EQ(popover.picked(), Set{"9:16"});
    EXPECT_EQ(popover.pickedLanguages(), Set{"original"});
    ASSERT_TRUE(row(popover, "es"));
    // The last text run of the Spanish row is the upper-case language code.
    EXPECT_EQ(row(popover, "es")->textRuns().back().text, "ES");
    EXPECT_TRUE(row(popover, "9:16")->isChecked());
    EXPECT_TRUE(row(popover, "9:16")->accessibleName().contains("TikTok"));

    // Clicked 9:16 off, then 1:1, then source; es, then narration then original off.
    for (const char* id : {"9:16", "1:1", "source", "narration", "es", "original"})
        QTest::mouseClick(row(popover, id), Qt::LeftButton);
    EXPECT_EQ(popover.picked(), (Set{"1:1", "source"}));
    EXPECT_EQ(popover.exportButton()->text(), "Export 4 files");
    // Choosing rows alone saves nothing; the settings are written only on export.
    EXPECT_FALSE(h.settings->value("zorvella.exportFormats"));

    QTest::mouseClick(popover.exportButton(), Qt::LeftButton);
    EXPECT_FALSE(popover.isVisible());  // the popover closed itself
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }));
    // Jobs follow row order: source before 1:1, and within each format es before narration.
    EXPECT_EQ(takenJobs(), (std::vector<std::string>{"source/es", "source/narration", "1:1/es", "1:1/narration"}));
    EXPECT_EQ(s.exportPicked(), (Set{"1:1", "source"}));
    EXPECT_EQ(s.exportLanguagePicked(), (Set{"es", "narration"}));
    EXPECT_TRUE(h.settings->value("zorvella.exportFormats"));
    EXPECT_TRUE(h.settings->value("zorvella.exportLanguages"));

    // Opening again: the saved choices, unless an aspect was edited.
    popover.show();
    EXPECT_EQ(popover.picked(), (Set{"1:1", "source"}));
    popover.hide();
    s.editedAspects = Set{"4:5"};
    popover.show();
    // An edited aspect replaces the saved formats, and its row carries the edited badge.
    EXPECT_EQ(popover.picked(), Set{"4:5"});
    EXPECT_EQ(row(popover, "4:5")->badge(), "edited");
    EXPECT_TRUE(row(popover, "source")->badge().isEmpty());

    // Nothing chosen, or an export running: the button is off.
    QTest::mouseClick(row(popover, "4:5"), Qt::LeftButton);
    // Turning 4:5 off leaves no format, so the button turns off; turning it on again re-enables
    // it.
    EXPECT_FALSE(popover.exportButton()->isEnabled());
    QTest::mouseClick(row(popover, "4:5"), Qt::LeftButton);
    EXPECT_TRUE(popover.exportButton()->isEnabled());
    s.phase = AppState::Phase::rendering;
    EXPECT_FALSE(popover.exportButton()->isEnabled());
    popover.startExport();
    // With the phase at rendering, a direct startExport adds no jobs: the count stays at four.
    EXPECT_EQ(takenJobs().size(), 4u);
}

TEST_F(PopoverTest, WithoutAProjectOnlyOriginalAndLongTitlesWrapCleanly)
{
    auto& s = h.make();
    // The light theme is set before Theme::attach so the popover is built with it.
    s.theme = std::string("light");  // the platform's light palette around it
    Theme::attach(&s);
    ExportPopover popover(s, s.l10n(), exportFormatRows());
    popover.show();
    // With no project open, only the original language row is built.
    EXPECT_EQ(languageIds(popover.languages()), std::vector<std::string>{"original"});
    EXPECT_EQ(popover.languageRowButtons().size(), 1);

    // A title far longer than the row wraps and the row grows with it.
    ExportChoiceRow* first = popover.formatRows().front();
    const int oneLine = first->heightForWidth(312);
    // Eight repeats of the prefix far exceed a 312-pixel row, so the title must wrap.
    first->setTexts(QString("source · ").repeated(8), QString::fromStdString(exportFormatRows()[0].plat), "edited");
    // Wrapping must add more than 10 pixels to the height for the same width.
    EXPECT_GT(first->heightForWidth(312), oneLine + 10);
    popover.adjustSize();
    QCoreApplication::processEvents();
    const auto problems = checkTexts(&popover);
    // Any problems checkTexts reports are described in the failure message.
    EXPECT_TRUE(problems.empty()) << describe(problems);
}

TEST_F(PopoverTest, AspectIconsCentredInTheirColumnAndChosenRowsTinted)
{
    auto& s = h.make();
    s.theme = std::string("light");
    Theme::attach(&s);
    ExportPopover popover(s, s.l10n(), exportFormatRows());
    popover.show();
    QCoreApplication::processEvents();
    for (ExportChoiceRow* r : popover.formatRows()) {
        const IconSize size = aspectIconSize(r->id());
        const QRectF icon = r->aspectIconRect();
        EXPECT_EQ(icon.size(), QSizeF(size.width, size.height)) << r->id();
        // 8 pixels of padding plus half of a 28-pixel column puts each icon's centre at x = 22.
        EXPECT_DOUBLE_EQ(icon.center().x(), 8 + 14.0) << r->id();  // 28-pixel column after the padding
        EXPECT_NEAR(icon.center().y(), r->height() / 2.0, 0.5) << r->id();
        // The outline is drawn where the rectangle says: its left edge inked, its inside not.
        const QImage image = r->grab().toImage();
        // The background sample sits 3 pixels left of the icon. The edge sample sits on its left
        // side, and the centre sample inside it.
        const QColor background = image.pixelColor(int(icon.left()) - 3, int(icon.center().y()));
        const QColor edge = image.pixelColor(int(icon.left()), int(icon.center().y()));
        EXPECT_NE(edge.rgb(), background.rgb()) << r->id();
        // The icon's inside matches the background, so only the outline is drawn.
        EXPECT_EQ(image.pixelColor(int(icon.center().x()), int(icon.center().y())).rgb(), background.rgb()) << r->id();
    }
    // The chosen row (source, first use) is tinted with the accent; the others are not.
    ExportChoiceRow* chosen = popover.formatRows()[0];
    ExportChoiceRow* other = popover.formatRows()[1];
    ASSERT_TRUE(chosen->isChecked());
    const QColor tinted = chosen->grab().toImage().pixelColor(chosen->width() / 2, 3);
    const QColor plain = other->grab().toImage().pixelColor(other->width() / 2, 3);
    EXPECT_NE(tinted.rgb(), plain.rgb());
    const QColor accent = Theme::color(ColorRole::accent);
    // The tint pushes blue minus red above the plain row's value.
    EXPECT_GT(tinted.blue() - tinted.red(), plain.blue() - plain.red());  // towards the accent's hue
    (void)accent;
}

TEST_F(PopoverTest, TheChevronOpensItFreshEachTimeAndExportClosesIt)
{
    auto& s = openWithDubs();
    // makeEditorPage is given no parent; the unique_ptr owns the page.
    std::unique_ptr<QWidget> page(makeEditorPage(s, nullptr));
    page->resize(1000, 700);
    page->show();
    auto* view = qobject_cast<EditorView*>(page.get());
    ASSERT_TRUE(view);
    // The popover lives in the view's slot and is reached from there, not built by the test.
    auto* popover = qobject_cast<ExportPopover*>(view->exportPopoverSlot()->view());
    ASSERT_TRUE(popover);
    auto* chevron = page->findChild<QToolButton*>("exportChevron");
    ASSERT_TRUE(chevron);

    QTest::mouseClick(chevron, Qt::LeftButton);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->width(), 340);
    // The popover's window is exactly as wide as the popover.
    EXPECT_EQ(popover->window()->width(), 340);
    EXPECT_EQ(popover->picked(), Set{"source"});
    // Hiding the window stands for a click outside it.
    popover->window()->hide();  // a click outside

    // Opened again after an aspect was edited: worked out afresh.
    s.editedAspects = Set{"1:1"};
    QTest::mouseClick(chevron, Qt::LeftButton);
    ASSERT_TRUE(popover->isVisible());
    // Reopening works the picks out again, so the edited 1:1 replaces source.
    EXPECT_EQ(popover->picked(), Set{"1:1"});
    QTest::mouseClick(popover->exportButton(), Qt::LeftButton);
    EXPECT_FALSE(popover->window()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }));
    // No language row was clicked, so the one job is for original.
    EXPECT_EQ(takenJobs(), std::vector<std::string>{"1:1/original"});
    // The editor's flag came down with it: the chevron opens it again.
    s.phase = AppState::Phase::recorded;
    QTest::mouseClick(chevron, Qt::LeftButton);
    EXPECT_TRUE(popover->isVisible());
    popover->window()->hide();
}

// ffprobe's width×height of the first video stream.
std::string probedSize(const fs::path& file)
{
    // Runs ffprobe under the C locale environment and asks for the first video stream's size as
    // "WxH". It returns "timeout" if ffprobe has not finished within 120 s, and its trimmed output
    // otherwise.
    QProcess probe;
    QStringList environment;
    for (const std::string& entry : cLocaleEnvironment()) environment << QString::fromStdString(entry);
    probe.setEnvironment(environment);
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                            "csv=s=x:p=0", QString::fromStdString(file.string())});
    if (!probe.waitForFinished(120000)) return "timeout";
    return probe.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(PopoverTest, ExportFromThePopoverWritesEveryFileAtItsSize)
{
    real = true;
    auto& s = openWithDubs();
    // An es audio language makes es the first language pick.
    s.audioLanguage = std::string("es");
    ExportPopover popover(s, s.l10n(), exportFormatRows());
    popover.show();
    EXPECT_EQ(popover.picked(), Set{"source"});
    EXPECT_EQ(popover.pickedLanguages(), Set{"es"});
    // Source goes off and 1:1, 9:16 and original go on, giving formats {1:1, 9:16} and languages
    // {es, original}.
    for (const char* id : {"source", "1:1", "9:16", "original"}) QTest::mouseClick(row(popover, id), Qt::LeftButton);
    // Nothing is saved until the export runs.
    EXPECT_FALSE(h.settings->value("zorvella.exportLanguages"));
    QTest::mouseClick(popover.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !s.exportRunning(); }, std::chrono::minutes(10)));
    // Streams the error text when the export has left one.
    ASSERT_FALSE(s.errorMessage()) << *s.errorMessage();
    // Row order again: 9:16 before 1:1, and original before es.
    EXPECT_EQ(takenJobs(), (std::vector<std::string>{"9:16/original", "9:16/es", "1:1/original", "1:1/es"}));
    // The original language adds no tag to the name while es adds "_es", and the aspect's colon
    // becomes an x.
    for (const auto& [name, size] : std::vector<std::pair<const char*, const char*>>{
             {"final_9x16.mp4", "1080x1920"}, {"final_es_9x16.mp4", "1080x1920"},
             {"final_1x1.mp4", "1080x1080"}, {"final_es_1x1.mp4", "1080x1080"}})
        EXPECT_EQ(probedSize(folder / name), size) << name;
    EXPECT_TRUE(h.settings->value("zorvella.exportFormats"));
    EXPECT_TRUE(h.settings->value("zorvella.exportLanguages"));
}

}  // namespace
}  // namespace zv::testing
