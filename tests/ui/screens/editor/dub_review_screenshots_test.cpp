// Screenshots of the editor's dub review sheet: 30 sentences with long CJK and Arabic lines, too
// long and stale ones, while a line regenerates and during an apply, in six languages and both
// themes, each checked by the text check; written to "screenshots/dub-review" in the build folder.

#include <QApplication>
#include <QStyleFactory>

#include "app/theme_palette.h"
#include "editor_harness.h"
#include "support/text_check.h"
#include "ui/kit/sheet_host.h"

namespace zv::testing {
namespace {

// Builds 30 units by cycling through the 5 source/target pairs: unit i takes pair i % 5, so units
// 0, 5, 10, 15, 20 and 25 share the first pair and every pair appears six times.
std::vector<DubUnit> reviewUnits()
{
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Open the settings and choose the display you want to record.",
         "設定を開いて、録画したいディスプレイを選択してください。その後、録画ボタンを押すと三秒後に始まります。"},
        {"Click the record button.", "انقر على زر التسجيل ثم انتظر ثلاث ثوانٍ قبل أن يبدأ التسجيل على الشاشة بالكامل."},
        {"The zoom follows your cursor.", "La cámara sigue al cursor y se acerca automáticamente a cada clic que haces."},
        {"Export when you are done.", "완료되면 내보내기를 누르세요."},
        {"That is all.", "以上です。"},
    };
    std::vector<DubUnit> units;
    for (int i = 0; i < 30; ++i) {
        const auto& [source, target] = lines[static_cast<std::size_t>(i) % lines.size()];
        DubUnit unit;
        unit.i = i;
        // Each unit starts 3.4 s after the previous one and lasts 2.8 s: unit 2 runs from 6.8 s to
        // 9.6 s, leaving a 0.6 s gap before unit 3.
        unit.srcStart = i * 3.4;
        unit.srcEnd = unit.srcStart + 2.8;
        unit.srcText = source;
        unit.tgtText = target;
        // Target durations cycle through 2.0, 2.85, 3.7 and 4.55 s with i % 4; for example, unit 7
        // gets 2.0 + 3 × 0.85 = 4.55.
        unit.tgtDuration = 2.0 + (i % 4) * 0.85;
        // Every third unit (i % 3 == 0) gets a stretch of zero; the others get 1 / (1 + 0.07 × (i
        // % 5)), so unit 2 gets 1 / 1.14 ≈ 0.877 and unit 5 gets exactly 1.0.
        unit.stretch = i % 3 == 0 ? 0.0 : 1.0 / (1.0 + (i % 5) * 0.07);
        unit.placedStart = unit.srcStart;
        // Units 1, 5, 9, …, 29 (i % 4 == 1) are flagged, which makes eight flagged units out of
        // 30.
        if (i % 4 == 1) unit.flag = "tooLong";
        units.push_back(unit);
    }
    return units;
}

// Two themes × six languages × three scenes give 36 screenshots, each named after its language,
// theme and scene.
TEST(DubReviewScreenshots, SentencesInSixLanguagesAndBothThemes)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    // Declared before the Fusion style is set, so that its destructor restores the style and
    // palette this test changes.
    const ApplicationLookKept look;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    EditorView& view = h.show();
    const auto dir = std::filesystem::current_path() / "screenshots" / "dub-review";
    std::filesystem::create_directories(dir);

    // arrange only adds this scene's stale, regenerating and status fields on top of freshly
    // rebuilt units; the loop below clears those fields again after each shot.
    struct Scene {
        const char* name;
        std::function<void(AppState&)> arrange;
    };
    const std::vector<Scene> scenes = {
        {"sentences", [](AppState& s) { s.staleUnitIDs = std::set<int>{0, 1, 5}; }},
        {"regenerating",
         [](AppState& s) {
             // Unit 1 is stale, regenerating and shortening at once, so a single row shows all
             // three marks together.
             s.staleUnitIDs = std::set<int>{0, 1, 2};
             s.regeneratingUnitIDs = std::set<int>{1};
             s.shorteningIDs = std::set<int>{1};
             s.dubStep = "tts 0/1";
         }},
        {"applying",
         [](AppState& s) {
             s.staleUnitIDs = std::set<int>{0, 1};
             s.reviewStatus = "working";
             s.dubStep = "tts 12/30";
         }},
    };
    const AppLanguage languages[] = {AppLanguage::en, AppLanguage::zh, AppLanguage::ja,
                                     AppLanguage::es, AppLanguage::pt, AppLanguage::ko};
    for (const char* theme : {"light", "dark"}) {
        // The palette follows the state's colour scheme once the theme is set, and it is applied
        // to both the application and the view.
        h.state->theme = theme;
        const QPalette palette = paletteFor(h.state->colorScheme());
        QApplication::setPalette(palette);
        view.setPalette(palette);
        for (AppLanguage language : languages) {
            // An empty result from setLanguage ends the test here instead of shooting the sheet in
            // the previous language.
            ASSERT_TRUE(h.loc->setLanguage(language).has_value());
            for (const Scene& scene : scenes) {
                // The units are rebuilt for every scene so that each scene starts from the same 30
                // sentences, whatever the previous scene changed.
                h.state->dubUnits = reviewUnits();
                scene.arrange(*h.state);
                h.state->showDubReview = true;
                QDialog* sheet = view.dubReviewSheet()->sheet();
                ASSERT_TRUE(sheet) << scene.name;
                // Texts are checked on a settled layout (a text that stays clipped is still
                // reported below, after the deadline).
                (void)waitFor([&] { return checkTexts(sheet).empty(); }, std::chrono::seconds(20));
                const QImage shot = sheet->grab().toImage();
                const std::string name = std::string(rawValue(language)) + "-" + theme + "-" + scene.name + ".png";
                EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string()))) << name;
                // The sheet must be 640 pixels wide in every language and scene, so long lines
                // have to wrap or elide instead of widening it.
                EXPECT_EQ(shot.width(), 640) << name;
                const auto problems = checkTexts(sheet);
                EXPECT_TRUE(problems.empty()) << name << "\n" << describe(problems);

                // These lines undo every field that any scene sets; hiding the review must then
                // drop the sheet (the assert below checks this), so the next scene gets a new one.
                h.state->reviewStatus = "idle";
                h.state->dubStep = "";
                h.state->regeneratingUnitIDs = std::set<int>{};
                h.state->shorteningIDs = std::set<int>{};
                h.state->staleUnitIDs = std::set<int>{};
                h.state->showDubReview = false;
                ASSERT_EQ(view.dubReviewSheet()->sheet(), nullptr) << scene.name;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed sheet goes
            }
        }
    }
}

}  // namespace
}  // namespace zv::testing
