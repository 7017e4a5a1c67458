// Every tab and panel of the inspector at the column's narrowest, usual and widest widths, in
// the six interface languages and both themes: each is saved as a PNG in the test's working
// folder ("inspector-shots/") and checked so that no text is cut silently. Only an outside name
// (a file name) may show an ellipsis, and then carries the whole text as its tooltip; the
// inspector's own labels, the slider labels of two lines among them, are whole in every
// language. The screens' shared text check runs on every shot too. One case per language and
// theme, so that the runner spreads them.

#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "app/theme_palette.h"
#include "inspector_harness.h"
#include "ui/inspector/param_slider.h"
#include "support/text_check.h"
#include "ui/inspector/audio_tab.h"
#include "ui/inspector/languages_tab.h"
#include "ui/inspector/params_view.h"
#include <QTest>
#include "ui/kit/theme.h"

namespace zv {
namespace {

using namespace zv::testing;

// Problems of one rendered page: visible texts that do not fit without saying so.
std::vector<std::string> textProblems(QWidget* root)
{
    // Each entry is one readable message, and an empty result means the page passed every check
    // below; the caller both polls on it until the layout settles and reports what is left after
    // the shot.
    std::vector<std::string> problems;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A word-wrapping label takes more lines instead of being cut, so its one-line advance
        // says nothing; hidden and empty labels are skipped too.
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap()) continue;
        // An ElidedLabel reports its own cut state, so it is not measured: a cut is a problem
        // unless the label carries the zvMayElide property, and even then its tooltip must equal
        // the full text.
        if (auto* elided = dynamic_cast<ElidedLabel*>(label)) {
            if (elided->isElided() && !elided->property("zvMayElide").toBool())
                problems.push_back("label cut: " + elided->fullText().toStdString());
            else if (elided->isElided() && elided->toolTip() != elided->fullText())
                problems.push_back("elided label without its tooltip: " + elided->fullText().toStdString());
            // Ends this label's checks here, so the width measurement below never applies to an
            // ElidedLabel.
            continue;
        }
        if (!label->toolTip().isEmpty()) continue;  // elided on purpose, the whole text as tooltip
        // A plain label is measured as one line in its own font against its content width, with
        // one pixel of slack for rounding: 101 px of text in 100 px passes, 102 px fails.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        if (needed > label->contentsRect().width() + 1)
            problems.push_back("label cut: " + label->text().toStdString());
    }
    // A button passes if it shows its whole text, or if it shows a shortened text ending in an
    // ellipsis (U+2026) and carries the whole text as its tooltip; a cut without the ellipsis or
    // the tooltip is reported.
    auto checkFitted = [&](QWidget* button, const QString& shown, const QString& full) {
        if (!button->isVisibleTo(root)) return;
        if (shown != full && (button->toolTip() != full || !shown.endsWith(QChar(0x2026))))
            problems.push_back("button cut: " + full.toStdString());
    };
    for (auto* b : root->findChildren<FittingButton*>()) checkFitted(b, b->shownText(), b->text());
    for (auto* b : root->findChildren<SegmentButton*>()) checkFitted(b, b->shownText(), b->text());
    // Laid-out siblings never overlap.
    for (QWidget* parent : root->findChildren<QWidget*>()) {
        // Only parents with a layout are checked, pairwise over their visible child widgets that
        // are not windows. children() also holds non-widget objects, so qobject_cast filters them
        // out; four children give six pairs.
        if (!parent->isVisibleTo(root) || !parent->layout()) continue;
        std::vector<QWidget*> shown;
        for (QObject* child : parent->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisibleTo(root) && !w->isWindow()) shown.push_back(w);
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    problems.push_back(std::string("overlap: ") + shown[i]->metaObject()->className() + " and " +
                                       shown[j]->metaObject()->className());
    }
    // Slider rows are held to a stricter rule than other labels: the label has exactly
    // SliderRow::labelWidth, always carries its full text as tooltip, and is never elided in any
    // language.
    for (auto* row : root->findChildren<SliderRow*>()) {
        if (!row->isVisibleTo(root)) continue;
        if (row->label()->width() != SliderRow::labelWidth) problems.push_back("slider label not 104 px wide");
        if (row->label()->toolTip() != row->label()->fullText()) problems.push_back("slider label without tooltip");
        if (row->label()->isElided()) problems.push_back("slider label cut: " + row->label()->fullText().toStdString());
    }
    return problems;
}

// One value of the test parameter; each pair becomes a separate test case.
struct LanguageAndTheme {
    AppLanguage language;
    ColorScheme scheme;
};

// Every scheme other than dark maps to "light"; the same string is written to the state's theme,
// used in file names and used in test names.
std::string schemeName(ColorScheme scheme) { return scheme == ColorScheme::dark ? "dark" : "light"; }

class InspectorScreenshotsTest : public ::testing::TestWithParam<LanguageAndTheme> {};

TEST_P(InspectorScreenshotsTest, EveryPageAndWidth)
{
    const AppLanguage language = GetParam().language;
    const ColorScheme scheme = GetParam().scheme;
    InspectorProject project;
    AppState& state = *project.state;
    state.hasCameraTrack = true;
    // Shots go under the process's working directory; mkpath also succeeds when the folder already
    // exists from an earlier case.
    const QDir out(QDir::current().filePath("inspector-shots"));
    QDir().mkpath(out.path());

    struct Page {
        const char* name;
        std::function<void()> show;
    };
    // IDs are read once before any page runs; the indexing requires the fixture to hold at least
    // one segment, one slice and two overlays.
    const Uuid segment = state.segments()[0].id, slice = state.slices()[0].id;
    const Uuid textSticker = state.overlays()[0].id, imageSticker = state.overlays()[1].id;
    // Resets only selections and dubbing status, so each page starts with nothing selected.
    // Params, audio settings, folded sections and the tab are left as earlier pages set them,
    // which makes the order of the page list matter.
    auto clear = [&] {
        state.selectSegment(std::nullopt);
        state.selectSlice(std::nullopt);
        state.selectedOverlayID = std::nullopt;
        state.selectedV3TrackID = std::nullopt;
        state.dubStatus = std::string("idle");
        state.dubStep = std::string();
        state.staleUnitIDs = std::set<int>{};
    };
    // Returns the first track of the given kind, or an empty optional, which selects no track.
    auto trackOf = [&](TimelineV3TrackKind kind) {
        for (const auto& t : state.timelineV3()->tracks)
            if (t.kind == kind) return std::optional<Uuid>(t.id);
        return std::optional<Uuid>();
    };
    // A single view serves every page and width; pages switch only by writing state, which the
    // view follows. The dialog hooks are left empty because no page here opens a chooser.
    ParamsView view(state, nullptr, {});
    // The engine status is read off the interface thread: wait for it before the picture.
    auto languages = [&] {
        state.inspectorTab = "languages";
        // Nothing is waited for if another page is showing. The wait ends once no engine work is
        // pending and the rows know whether a key exists, and its result is not checked here.
        if (auto* tab = dynamic_cast<LanguagesTab*>(view.page())) {
            tab->dubEngineRows()->refreshStatus();
            waitFor([&] { return pendingDubEngineWork() == 0 && tab->dubEngineRows()->hasKey().has_value(); });
        }
    };
    // State values are assigned whole, so a field is changed by copying the settings, editing the
    // copy and assigning it back; the same pattern is used for params.
    auto audio = [&](const std::string& music, std::set<std::string> folded) {
        AudioSettings mix = state.audioSettings();
        mix.musicPath = music;
        state.audioSettings = mix;
        state.collapsedSections = folded;
        state.inspectorTab = "audio";
        // A fold animates the rows' height: shoot once both folds have come to rest, however
        // long a busy machine takes to run the animation.
        auto* tab = dynamic_cast<AudioTab*>(view.page());
        // An ASSERT inside this lambda only returns from the lambda, which is why each page's
        // show() is wrapped in ASSERT_NO_FATAL_FAILURE below.
        ASSERT_TRUE(tab);
        // A section is at rest when it has no running animation, its rows are shown exactly when
        // it is not folded, and its group's height cap is back to QWIDGETSIZE_MAX.
        const auto atRest = [&](const FoldingSection& section) {
            const bool folded = state.collapsedSections().contains(section.id);
            return (!section.animation || section.animation->state() != QAbstractAnimation::Running) &&
                   tab->rowsShown(section) == !folded && section.group->maximumHeight() == QWIDGETSIZE_MAX;
        };
        ASSERT_TRUE(waitFor([&] { return atRest(tab->voiceSection()) && atRest(tab->musicSection()); }));
    };
    auto bgMode = [&](const char* mode) {
        RenderParams p = state.params();
        p.bgMode = mode;
        state.params = p;
    };
    // The order carries state forward: camera-track-live changes shape, border and avatar, but
    // keeps camRemoveBg on from camera-track, and every later page keeps the wallpaper background
    // set by studio-image.
    const std::vector<Page> pages = {
        {"studio-gradient", [&] { clear(), bgMode("gradient"), state.inspectorTab = "studio"; }},
        {"studio-solid", [&] { clear(), bgMode("solid"), state.inspectorTab = "studio"; }},
        {"studio-image", [&] { clear(), bgMode("wallpaper"), state.inspectorTab = "studio"; }},
        {"zoom", [&] { clear(), state.inspectorTab = "zoom"; }},
        {"languages", [&] { clear(), languages(); }},
        {"languages-dubbing",
         [&] {
             clear();
             state.dubStatus = std::string("working");
             state.dubStep = std::string("tts 2/5");
             languages();
         }},
        {"languages-stale",
         [&] {
             clear();
             state.staleUnitIDs = std::set<int>{0, 2, 5};
             languages();
         }},
        {"languages-feedback",
         [&] {
             clear();
             languages();
             // The message goes through the translator, so the feedback line is checked in the
             // case's language. It is shown after languages() has settled.
             if (auto* tab = dynamic_cast<LanguagesTab*>(view.page()))
                 tab->showFeedback(QString::fromStdString(project.loc->tr("OpenAI key saved — re-dub to apply the v5 engine.")), true);
         }},
        {"audio", [&] { clear(), audio(std::string(), {}); }},
        {"audio-music", [&] { clear(), audio("/music/a rather long name of the background track.m4a", {}); }},
        {"audio-folded", [&] { clear(), audio("/music/track.m4a", {"voice", "music"}); }},
        {"camera-track",
         [&] {
             clear();
             RenderParams p = state.params();
             p.camRemoveBg = true;
             p.camBorderStyle = "gradient";
             p.camAvatarPath = "/pictures/a long avatar picture name.png";
             state.params = p;
             state.selectedV3TrackID = trackOf(TimelineV3TrackKind::cameraVideo);
         }},
        {"camera-track-live",
         [&] {
             clear();
             RenderParams p = state.params();
             p.camShape = "horizontal";
             p.camBorderStyle = "none";
             p.camAvatarPath.clear();
             state.params = p;
             state.selectedV3TrackID = trackOf(TimelineV3TrackKind::cameraVideo);
         }},
        {"screen-track", [&] { clear(), state.selectedV3TrackID = trackOf(TimelineV3TrackKind::screenVideo); }},
        {"segment", [&] { clear(), state.selectSegment(segment); }},
        {"slice", [&] { clear(), state.selectSlice(slice); }},
        {"sticker-text", [&] { clear(), state.selectedOverlayID = textSticker; }},
        {"sticker-image", [&] { clear(), state.selectedOverlayID = imageSticker; }},
    };

    // The theme is attached and the palette and language are set once per case, before the first
    // shot. An empty result from setLanguage stops the case, since no shot would be in the
    // intended language.
    Theme::attach(&state);
    state.theme = schemeName(scheme);
    QApplication::setPalette(paletteFor(scheme));
    ASSERT_TRUE(project.loc->setLanguage(language).has_value());
    // 3 widths × 18 pages gives 54 shots per case and 648 over the twelve cases; each width reuses
    // the same view, only resized.
    for (const int width : {280, 340, 560}) {
        view.resize(width, 1000);
        view.show();
        for (const auto& page : pages) {
            // Turns a fatal failure inside a page's lambda, such as a missing AudioTab, into a
            // stop of this case instead of a silent continuation.
            ASSERT_NO_FATAL_FAILURE(page.show());
            // Lets the view react to the state written by the page before the layout is polled.
            QCoreApplication::processEvents();
            // Texts are checked on a settled layout: a busy machine lets a relayout (key rows
            // answering, folds ending) land after the first pass of events. A text that stays
            // clipped is still reported below, after the deadline.
            (void)waitFor([&] { return textProblems(&view).empty() && checkTexts(&view).empty(); },
                          std::chrono::seconds(20));
            const QImage image = view.grab().toImage();
            // Named <page>-<language>-<scheme>-<width>.png, so every shot of every case gets a
            // distinct file in the shared folder.
            const QString name = QString("%1-%2-%3-%4.png")
                                     .arg(page.name)
                                     .arg(QString::fromStdString(std::string(rawValue(language))))
                                     .arg(QString::fromStdString(schemeName(scheme)))
                                     .arg(width);
            // A failed save is non-fatal, so the text checks still run for this shot.
            EXPECT_TRUE(image.save(out.filePath(name)));
            // The checks run again after the shot, so the reported problems describe the saved
            // image; each one is its own failure, prefixed with the file name.
            for (const auto& problem : textProblems(&view)) ADD_FAILURE() << name.toStdString() << ": " << problem;
            const auto kitProblems = checkTexts(&view);
            if (!kitProblems.empty()) ADD_FAILURE() << name.toStdString() << ":\n" << describe(kitProblems);
        }
    }
}

// Six languages × two schemes gives twelve cases, dark before light for each language.
std::vector<LanguageAndTheme> everyLanguageAndTheme()
{
    std::vector<LanguageAndTheme> all;
    for (const AppLanguage language :
         {AppLanguage::en, AppLanguage::zh, AppLanguage::ja, AppLanguage::es, AppLanguage::pt, AppLanguage::ko})
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) all.push_back({language, scheme});
    return all;
}

// Case names join language and scheme with "_" because gtest parameter names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, InspectorScreenshotsTest, ::testing::ValuesIn(everyLanguageAndTheme()),
                         [](const ::testing::TestParamInfo<LanguageAndTheme>& info) {
                             return std::string(rawValue(info.param.language)) + "_" + schemeName(info.param.scheme);
                         });

}  // namespace
}  // namespace zv
