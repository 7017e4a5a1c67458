// Screenshots of the editor on a real project: each state × six languages × both themes at
// 1000 × 700, written as PNGs to "screenshots/editor" in the build folder.

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <map>

#include "app/theme_palette.h"
#include "editor_harness.h"
#include "support/text_check.h"
#include "ui/kit/player_container_view.h"
#include "ui/screens/centre_column.h"
#include "ui/screens/editor_banners.h"
#include "ui/screens/editor_canvas.h"

namespace zv::testing {
namespace {

using Phase = AppState::Phase;

// A named editor state; arrange receives the view as well because some scenes change only the
// view, such as hiding the inspector.
struct Scene {
    const char* name;
    std::function<void(AppState&, EditorView&)> arrange;
};

// The folder is created under the working directory if it is missing; create_directories leaves an
// existing folder as it is.
std::filesystem::path screenshotDir()
{
    const auto dir = std::filesystem::current_path() / "screenshots" / "editor";
    std::filesystem::create_directories(dir);
    return dir;
}

// An engine error whose message is in Chinese text; the zh entry of shownFailures expects that
// text unchanged, while the other languages expect their own wording.
Error missingProviderKey()
{
    return Error{"Zorvella.DubV5", 61, "缺少语音服务商密钥:请在“语言”标签页的“AI 配音引擎”中填写 Fish Audio 密钥。"};
}

// What the failure scenes must show in each language (a telling part of the banner's text).
const std::map<std::string, std::map<AppLanguage, const char*>> shownFailures = {
    {"missing-key",
     {{AppLanguage::en, "Speech provider key missing: enter the Fish Audio key"},
      {AppLanguage::zh, "缺少语音服务商密钥:请在“语言”标签页的“AI 配音引擎”中填写 Fish Audio 密钥。"},
      {AppLanguage::ja, "音声プロバイダーのキーがありません"},
      {AppLanguage::es, "Falta la clave del proveedor de voz"},
      {AppLanguage::pt, "Falta a chave do provedor de voz"},
      {AppLanguage::ko, "음성 제공업체 키가 없습니다"}}},
    {"no-microphone",
     {{AppLanguage::en, "No microphone found"},
      {AppLanguage::zh, "找不到麦克风设备"},
      {AppLanguage::ja, "マイクが見つかりません"},
      {AppLanguage::es, "No se encontró ningún micrófono"},
      {AppLanguage::pt, "Nenhum microfone encontrado"},
      {AppLanguage::ko, "마이크를 찾을 수 없습니다"}}},
};

// One case per theme, so that the runner spreads them.
class EditorScreenshots : public ::testing::TestWithParam<const char*> {};

// One run per theme: six languages × ten scenes give 60 screenshots, 120 across both themes.
TEST_P(EditorScreenshots, EveryStateInSixLanguagesAndBothThemes)
{
    if (!display) GTEST_SKIP() << "no Xvfb";
    const ApplicationLookKept look;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    EditorHarness h;
    ASSERT_TRUE(h.open(h.addProject()));
    EditorView& view = h.show();
    PlayerContainerView* player = view.centreColumn()->canvas()->playerView();
    // Waits for the first composed frame so that no screenshot shows an empty player.
    ASSERT_TRUE(waitFor([&] { return !player->currentFrame().isNull(); }));
    // value() is safe here only because open() was asserted above; the "done" scene captures this
    // path by reference.
    const auto output = h.state->currentProject().value() / "final.mp4";

    // Undoes every field that any scene sets, so that no scene's state carries over to the next;
    // it also runs once more after the loop.
    const auto reset = [&](AppState& s, EditorView& v) {
        s.phase = Phase::recorded;
        s.dubStatus = "idle";
        s.errorMessage = std::nullopt;
        s.hintMessage = std::nullopt;
        s.lastOutput = std::nullopt;
        s.exportBatchStatus = "";
        s.renderProgress = 0;
        s.inspectorWidth = 340;
        s.timelineHeightScale = 0.7;
        v.setInspectorShown(true);
    };
    const std::vector<Scene> scenes = {
        {"recorded", [](AppState&, EditorView&) {}},
        {"inspector-hidden", [](AppState&, EditorView& v) { v.setInspectorShown(false); }},
        {"batch-42", [](AppState& s, EditorView&) {
             // The rendering phase at 42 % progress, with a batch status text that the banner must
             // fit.
             s.phase = Phase::rendering;
             s.renderProgress = 0.42;
             s.exportBatchStatus = "2/4 · 9:16 · original";
         }},
        {"done", [&](AppState& s, EditorView&) {
             s.phase = Phase::done;
             s.lastOutput = output;
         }},
        {"error", [](AppState& s, EditorView&) {
             s.errorMessage = std::string(
                 "Export failed: The operation could not be completed because the file \"final.mp4\" could not be "
                 "written to the project folder; check that the disk has free space and try again.");
         }},
        {"hint", [](AppState& s, EditorView&) { s.hintMessage = std::string("Zoom added at playhead"); }},
        // Failures as the engines describe them, shown in the interface language.
        {"missing-key", [](AppState& s, EditorView&) { s.dubDidFail(missingProviderKey()); }},
        {"no-microphone", [](AppState& s, EditorView&) {
             // The message goes through the localizer's describe, so the banner text depends on
             // the interface language; shownFailures lists what each language must contain.
             s.errorMessage = s.l10n().describe(Error{"Zorvella.VoiceSample", 1, "找不到麦克风设备"});
         }},
        {"inspector-560", [](AppState& s, EditorView&) { s.inspectorWidth = 560; }},
        {"timeline-1.9", [](AppState& s, EditorView&) { s.timelineHeightScale = 1.9; }},
    };
    const AppLanguage languages[] = {AppLanguage::en, AppLanguage::zh, AppLanguage::ja,
                                     AppLanguage::es, AppLanguage::pt, AppLanguage::ko};
    const auto dir = screenshotDir();
    const char* theme = GetParam();
    // The theme is fixed for the whole run, so the palette is derived and applied once, before the
    // language loop.
    h.state->theme = theme;
    const QPalette palette = paletteFor(h.state->colorScheme());
    QApplication::setPalette(palette);
    view.setPalette(palette);
    for (AppLanguage language : languages) {
        ASSERT_TRUE(h.loc->setLanguage(language).has_value());
        for (const Scene& scene : scenes) {
            reset(*h.state, view);
            scene.arrange(*h.state, view);
            // Texts are checked on a settled layout: on Xvfb a change of size makes a round
            // trip through the X server, which a busy machine answers late. A text that stays
            // clipped is still reported below, after the deadline.
            (void)waitFor([&] { return checkTexts(&view).empty(); }, std::chrono::seconds(20));
            // The hint fades in and out: shoot once it has settled (slow on a loaded machine).
            HintBanner* hint = view.centreColumn()->hintBanner();
            // The opacity must reach 1.0 when a hint is set and 0.0 otherwise; without this wait a
            // hint could be captured halfway through its fade.
            EXPECT_TRUE(waitFor([&] { return hint->opacity() == (h.state->hintMessage() ? 1.0 : 0.0); }))
                << scene.name;
            // The size check is against the harness window's 1000 × 700, as the X server holds it.
            const QImage shot = h.grab();
            const std::string name = std::string(rawValue(language)) + "-" + theme + "-" + scene.name + ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string()))) << name;
            EXPECT_EQ(shot.size(), QSize(1000, 700)) << name;
            const auto problems = checkTexts(&view);
            EXPECT_TRUE(problems.empty()) << name << "\n" << describe(problems);
            // Only the missing-key and no-microphone scenes have entries; at(language) works for
            // each of the six languages because both maps list all six.
            const auto expected = shownFailures.find(scene.name);
            if (expected != shownFailures.end()) {
                const QString shown = view.centreColumn()->errorBanner()->message();
                EXPECT_TRUE(shown.contains(QString::fromUtf8(expected->second.at(language)))) << name << ": " << shown.toStdString();
            }
        }
    }
    // Leaves the state in the plain recorded phase before the harness tears the view and state
    // down.
    reset(*h.state, view);
}

// The parameter string becomes the name suffix of each case, giving one "light" case and one
// "dark" case.
INSTANTIATE_TEST_SUITE_P(Themes, EditorScreenshots, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace zv::testing
