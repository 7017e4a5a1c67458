/*
 * Tests how the state reads and writes the shared settings: defaults in a fresh store, the rules
 * that reject or clamp stored values, and the first-run rule for the timeline scale. It also
 * checks that each assignment writes its key, that templates load, and that the binding setters
 * notify. Section folding is covered, along with the effective slices and edited duration derived
 * from the slice list.
 */
#include <gtest/gtest.h>

#include "app/settings_keys.h"
#include "app_state_fixture.h"
#include "base/file_io.h"

namespace zv {
namespace {

using testing::AppStateHarness;

TEST(AppStateSettings, FreshStateHasDefaultsAndWritesOnlyFirstRunKeys)
{
    AppStateHarness h;
    auto& s = h.make();
    EXPECT_EQ(s.theme(), "dark");
    EXPECT_EQ(s.colorScheme(), ColorScheme::dark);
    EXPECT_TRUE(s.recordCamera());
    EXPECT_TRUE(s.recordMic());
    EXPECT_TRUE(s.recordSmoothCursor());
    EXPECT_TRUE(s.showSubtitles());
    EXPECT_TRUE(s.snapEnabled());
    EXPECT_TRUE(s.linkTracks());
    EXPECT_EQ(s.recordZoomMode(), "auto");
    EXPECT_EQ(s.selectedCameraID(), "");
    EXPECT_EQ(s.selectedMicID(), "");
    EXPECT_EQ(s.selectedDisplayID(), 0u);
    EXPECT_EQ(s.dubTargetLang(), "en");
    EXPECT_EQ(s.englishLocale(), "US");
    EXPECT_EQ(s.dubVoice(), "auto");
    EXPECT_EQ(s.dubVoiceName(), "");
    EXPECT_EQ(s.inspectorWidth(), 340);
    EXPECT_EQ(s.timelineHeightScale(), 0.7);
    EXPECT_TRUE(s.showOriginalSubtitle());
    EXPECT_FALSE(s.showTranslatedSubtitle());
    EXPECT_TRUE(s.collapsedSections().empty());
    EXPECT_TRUE(s.exportPicked().empty());
    EXPECT_TRUE(s.exportLanguagePicked().empty());
    EXPECT_EQ(s.params(), RenderParams{});
    EXPECT_EQ(s.easePreset(), EasePreset::standard);
    EXPECT_EQ(s.phase(), AppState::Phase::idle);
    EXPECT_EQ(s.audioSettings(), AudioSettings{});
    EXPECT_EQ(s.timelineTool(), "select");
    EXPECT_EQ(s.bundleTrackIDs, std::vector<int32_t>{1});
    EXPECT_TRUE(s.myTemplates().empty());
    EXPECT_FALSE(s.canUndoEdit());

    // Only the first-run rule wrote, and the meter was not started.
    SettingsStore reread(h.settings->file());
    EXPECT_EQ(reread.boolValue("zorvella.timelineCompactDefaultV3"), true);
    EXPECT_EQ(reread.doubleValue("zorvella.timelineScaleY"), 0.7);
    for (const char* key : {"zorvella.theme", "zorvella.recordMic", "zorvella.params", "zorvella.inspectorWidth"})
        EXPECT_EQ(reread.value(key), std::nullopt) << key;
    // Destroying the state and draining the main queue lets any queued work run; the meter still
    // has no starts.
    h.state.reset();
    testing::drainMainQueue();
    EXPECT_TRUE(h.meter.starts.empty());
}

TEST(AppStateSettings, StoredValuesAreReadByTheirRules)
{
    struct Case {
        const char* key;
        SettingsValue stored;
        std::function<void(const AppState&)> check;
    };
    const std::vector<Case> cases = {
        {"zorvella.inspectorWidth", 279.0, [](const AppState& s) { EXPECT_EQ(s.inspectorWidth(), 340); }},
        {"zorvella.inspectorWidth", 280.0, [](const AppState& s) { EXPECT_EQ(s.inspectorWidth(), 280); }},
        {"zorvella.inspectorWidth", int64_t{500}, [](const AppState& s) { EXPECT_EQ(s.inspectorWidth(), 500); }},
        {"zorvella.timelineScaleY", 0.3, [](const AppState& s) { EXPECT_EQ(s.timelineHeightScale(), 0.7); }},
        {"zorvella.timelineScaleY", 0.31, [](const AppState& s) { EXPECT_EQ(s.timelineHeightScale(), 0.7); }},
        {"zorvella.timelineScaleY", 1.2, [](const AppState& s) { EXPECT_EQ(s.timelineHeightScale(), 1.2); }},
        {"zorvella.timelineScaleY", 2.5, [](const AppState& s) { EXPECT_EQ(s.timelineHeightScale(), 1.9); }},
        {"zorvella.recordCamera", std::string("no"), [](const AppState& s) { EXPECT_TRUE(s.recordCamera()); }},
        {"zorvella.recordCamera", false, [](const AppState& s) { EXPECT_FALSE(s.recordCamera()); }},
        {"zorvella.showTranslatedSubtitle", int64_t{1},
         [](const AppState& s) { EXPECT_FALSE(s.showTranslatedSubtitle()); }},
        {"zorvella.displayID", int64_t{4294967296}, [](const AppState& s) { EXPECT_EQ(s.selectedDisplayID(), 0u); }},
        {"zorvella.displayID", int64_t{4294967295},
         [](const AppState& s) { EXPECT_EQ(s.selectedDisplayID(), 4294967295u); }},
        {"zorvella.displayID", int64_t{-1}, [](const AppState& s) { EXPECT_EQ(s.selectedDisplayID(), 0u); }},
        {"zorvella.dubVoice", std::string(""), [](const AppState& s) { EXPECT_EQ(s.dubVoice(), ""); }},
        {"zorvella.theme", std::string("light"),
         [](const AppState& s) { EXPECT_EQ(s.colorScheme(), ColorScheme::light); }},
        {"zorvella.theme", std::string("blue"), [](const AppState& s) { EXPECT_EQ(s.colorScheme(), ColorScheme::dark); }},
        {"zorvella.collapsedSections", std::vector<std::string>{"b", "a", "b"},
         [](const AppState& s) { EXPECT_EQ(s.collapsedSections(), (std::set<std::string>{"a", "b"})); }},
    };
    // From the cases: inspector width 279 falls back to 340 while 280 and 500 are kept. Timeline
    // scale 0.3 and 0.31 fall back to 0.7, 1.2 is kept, and 2.5 clamps to 1.9. Wrong-typed values
    // read as the default, display ids outside 0..4294967295 become 0, unknown themes read as
    // dark, and collapsed sections drop duplicates.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        AppStateHarness h;
        // A later run: the first-run rule has already happened.
        ASSERT_TRUE(h.settings->set("zorvella.timelineCompactDefaultV3", true).has_value());
        ASSERT_TRUE(h.settings->set(c.key, c.stored).has_value());
        const std::string before = *readFileBytes(h.settings->file());
        c.check(h.make());
        // Start-up must not rewrite the file, not even a value it rejected.
        EXPECT_EQ(*readFileBytes(h.settings->file()), before) << "start-up changed the settings file";
    }
}

TEST(AppStateSettings, FirstRunRuleAppliesWhenTheFlagIsNotAStoredTrue)
{
    // A stored false and the string "true" both count as not done, so the rule runs again.
    for (SettingsValue flag : {SettingsValue(false), SettingsValue(std::string("true"))}) {
        AppStateHarness h;
        ASSERT_TRUE(h.settings->set("zorvella.timelineCompactDefaultV3", flag).has_value());
        ASSERT_TRUE(h.settings->set("zorvella.timelineScaleY", 1.5).has_value());
        // The rule replaces the stored 1.5 with 0.7, and it stores both the flag and the new
        // scale.
        EXPECT_EQ(h.make().timelineHeightScale(), 0.7);
        EXPECT_EQ(h.settings->boolValue("zorvella.timelineCompactDefaultV3"), true);
        EXPECT_EQ(h.settings->doubleValue("zorvella.timelineScaleY"), 0.7);
    }
}

TEST(AppStateSettings, TemplatesAreReadAndABadFileIsLeftAlone)
{
    AppStateHarness h;
    const std::string notAnArray = R"({"name": "not a list"})";
    h.dir.write("Videos/Zorvella/my_templates.json", notAnArray);
    auto& s = h.make();
    // A file that isn't a JSON array gives no templates and no error, and it is not rewritten.
    EXPECT_TRUE(s.myTemplates().empty());
    EXPECT_EQ(s.errorMessage(), std::nullopt);
    EXPECT_EQ(h.dir.read("Videos/Zorvella/my_templates.json"), notAnArray);
}

TEST(AppStateSettings, EveryAssignmentWritesItsKeyAlsoForAnEqualValue)
{
    AppStateHarness h;
    auto& s = h.make();
    struct Case {
        const char* key;
        std::function<void()> assign;
        SettingsValue expected;
    };
    const std::vector<Case> cases = {
        {"zorvella.theme", [&] { s.theme = "light"; }, std::string("light")},
        {"zorvella.recordCamera", [&] { s.recordCamera = true; }, true},
        {"zorvella.recordMic", [&] { s.recordMic = true; }, true},
        {"zorvella.zoomMode", [&] { s.recordZoomMode = "manual"; }, std::string("manual")},
        {"zorvella.smoothCursor", [&] { s.recordSmoothCursor = false; }, false},
        {"zorvella.cameraID", [&] { s.selectedCameraID = "cam-1"; }, std::string("cam-1")},
        {"zorvella.micID", [&] { s.selectedMicID = ""; }, std::string("")},
        {"zorvella.displayID", [&] { s.selectedDisplayID = 4294967295u; }, int64_t{4294967295}},
        {"zorvella.dubTargetLang", [&] { s.dubTargetLang = "ja"; }, std::string("ja")},
        {"zorvella.englishLocale", [&] { s.englishLocale = "UK"; }, std::string("UK")},
        {"zorvella.dubVoice", [&] { s.dubVoice = "auto"; }, std::string("auto")},
        {"zorvella.dubVoiceName", [&] { s.dubVoiceName = "Ann"; }, std::string("Ann")},
        {"zorvella.showSubtitles", [&] { s.showSubtitles = true; }, true},
        {"zorvella.snapEnabled", [&] { s.snapEnabled = false; }, false},
        {"zorvella.linkTracks", [&] { s.linkTracks = false; }, false},
        {"zorvella.inspectorWidth", [&] { s.inspectorWidth = 120.0; }, 120.0},  // written unclamped
        {"zorvella.timelineScaleY", [&] { s.timelineHeightScale = 3.0; }, 3.0},
        {"zorvella.collapsedSections", [&] { s.collapsedSections = {"b", "a"}; },
         std::vector<std::string>{"a", "b"}},
        {"zorvella.exportFormats", [&] { s.exportPicked = {"9:16"}; }, std::vector<std::string>{"9:16"}},
        {"zorvella.exportLanguages", [&] { s.exportLanguagePicked = {}; }, std::vector<std::string>{}},
        {"zorvella.showOriginalSubtitle", [&] { s.showOriginalSubtitle = true; }, true},
        {"zorvella.showTranslatedSubtitle", [&] { s.showTranslatedSubtitle = false; }, false},
    };
    // Each key is removed first, so finding it afterwards shows that the assignment wrote it, even
    // for a value equal to the current one such as recordCamera true or dubVoice auto.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(h.settings->remove(c.key).has_value());
        c.assign();
        // A new store on the same file reads what reached the disk.
        EXPECT_EQ(SettingsStore(h.settings->file()).value(c.key), c.expected);
    }
}

TEST(AppStateSettings, BindingSettersBehaveLikeAssignmentsAndNotifyAfterStoring)
{
    AppStateHarness h;
    auto& s = h.make();
    std::vector<std::string> seen;
    QObject context;
    QObject::connect(&s, &AppState::changed, &context, [&](StateField field) {
        if (field == StateField::theme) seen.push_back(s.theme());
    });
    int observed = 0;
    // The callback runs after the value is stored, so it already sees light, and the theme signal
    // fires once.
    s.setObservedString("light", &AppState::theme, [&](AppState& state) {
        ++observed;
        EXPECT_EQ(state.theme(), "light");
    });
    s.setObservedBool(false, &AppState::snapEnabled, [&](AppState&) { ++observed; });
    EXPECT_EQ(observed, 2);
    EXPECT_EQ(seen, std::vector<std::string>{"light"});
    EXPECT_FALSE(s.snapEnabled());

    testing::FieldSpy spy(s, StateField::theme);
    s.theme = "light";
    s.theme = "light";
    // Plain assignment notifies every time, even for an equal value.
    EXPECT_EQ(spy.count, 2);
}

TEST(AppStateSettings, ToggleSectionFoldsAndUnfoldsAndWrites)
{
    AppStateHarness h;
    auto& s = h.make();
    s.toggleSection("camera");
    s.toggleSection("style");
    s.toggleSection("camera");
    // camera folds and unfolds again, leaving only style, which is also what the setting holds.
    EXPECT_EQ(s.collapsedSections(), std::set<std::string>{"style"});
    EXPECT_EQ(h.settings->stringListValue("zorvella.collapsedSections"), std::vector<std::string>{"style"});
}

TEST(AppStateComputed, EffectiveSlicesAndEditedDuration)
{
    AppStateHarness h;
    auto& s = h.make();
    // With no slices and no source length there are no effective slices and the duration is zero.
    EXPECT_TRUE(s.effectiveSlices().empty());
    EXPECT_EQ(s.editedDuration(), 0);

    s.sourceDuration = 12.5;
    // With no edit list, one slice spans the whole source, from 0 to 12.5 s.
    const auto whole = s.effectiveSlices();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].srcStart, 0);
    EXPECT_EQ(whole[0].srcEnd, 12.5);
    EXPECT_NE(whole[0].id, s.effectiveSlices()[0].id);  // a new id on every call
    EXPECT_EQ(s.editedDuration(), 12.5);

    s.slices = {ClipSlice{Uuid::random(), 1, 3}, ClipSlice{Uuid::random(), 5, 5.5}};
    EXPECT_EQ(s.effectiveSlices(), s.slices());
    // Once slices exist they are used as they are, and the duration sums their lengths: 2 + 0.5 =
    // 2.5 s.
    EXPECT_DOUBLE_EQ(s.editedDuration(), 2.5);
}

TEST(ProjectsRoot, IsZorvellaInTheVideosFolder)
{
    const auto root = projectsRootURL();
    EXPECT_EQ(root.filename(), "Zorvella");
    EXPECT_FALSE(root.parent_path().empty());
}

}  // namespace
}  // namespace zv
