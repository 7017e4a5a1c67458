/*
 * Tests the params setter and the per-aspect layout store. Assigning an equal params value saves
 * nothing and schedules nothing. A changed value is written to settings and schedules a refresh.
 * Editing a layout field marks the current canvas aspect as edited and saves it after a 500 ms
 * debounce. Switching canvasAspect saves the outgoing layout at once and applies a stored layout
 * for the new aspect, if one exists. Further tests cover the debounced save, flushing it, a failed
 * write, resetting one aspect's layout, and ease presets.
 */
#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "base/json_coding.h"
#include "model/aspect_layout.h"

namespace zv {
namespace {

using testing::AppStateHarness;

AspectLayoutStore storedLayouts(const std::filesystem::path& project)
{
    auto store = readAspectLayoutsFile(project);
    // A missing or unreadable file fails the test with the error's description, and the helper
    // returns an empty store.
    EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().description);
    return store ? *store : AspectLayoutStore{};
}

TEST(ParamsSetter, AnEqualValueSavesAndSchedulesNothing)
{
    AppStateHarness h;
    auto& s = h.make();
    h.openProject(s);
    s.phase = AppState::Phase::recorded;
    // Counts how often the params field is published.
    testing::FieldSpy spy(s, StateField::params);
    s.params = RenderParams(s.params());
    EXPECT_EQ(spy.count, 1);  // the assignment itself is published
    // An equal value writes nothing under the settings key.
    EXPECT_EQ(h.settings->value("zorvella.params"), std::nullopt);
    EXPECT_FALSE(s.refreshTask.pending(h.clock));
    EXPECT_FALSE(s.layoutSaveTask.pending(h.clock));

    RenderParams changed = s.params();
    changed.shadowBlur = 10;
    s.params = changed;
    // A changed value reaches the settings at once, as reading them back shows.
    EXPECT_EQ(RenderParams::load(*h.settings).shadowBlur, 10);
    EXPECT_TRUE(s.refreshTask.pending(h.clock));
    // A field outside the layout marks no aspect edited.
    EXPECT_TRUE(s.editedAspects().empty());
}

TEST(ParamsSetter, LayoutEditsAndAspectSwitches)
{
    AppStateHarness h;
    auto& s = h.make();
    const auto project = h.openProject(s);

    RenderParams p = s.params();
    p.canvasAspect = "9:16";
    s.params = p;  // a switch from "source": stores the source layout, saves at once
    // A switch of aspect does not count as an edit.
    EXPECT_TRUE(s.editedAspects().empty());
    EXPECT_TRUE(s.aspectLayouts().contains("source"));
    EXPECT_TRUE(storedLayouts(project).layouts.contains("source"));

    // scrFX is a layout field, so this edit marks the current aspect, "9:16", as edited.
    p.scrFX = 0.2;
    s.params = p;
    EXPECT_EQ(s.editedAspects(), std::set<std::string>{"9:16"});
    EXPECT_EQ(s.aspectLayouts().at("9:16").scrFX, 0.2);
    EXPECT_FALSE(storedLayouts(project).layouts.contains("9:16"));  // debounced
    // 500 ms is enough for the debounced write to happen.
    h.clock.advance(500ms);
    EXPECT_EQ(storedLayouts(project).layouts.at("9:16").scrFX, 0.2);
    // The list of edited aspects is saved along with the layouts.
    EXPECT_EQ(storedLayouts(project).edited, std::vector<std::string>{"9:16"});

    // "1:1" has a stored layout: switching applies it and keeps the "9:16" one.
    AspectLayout square = aspectLayout(RenderParams{});
    square.camSizePct = 0.3;
    square.subY = 0.2;
    s.aspectLayouts.modify([&](auto& layouts) { layouts["1:1"] = square; });
    p = s.params();
    p.canvasAspect = "1:1";
    s.params = p;
    EXPECT_EQ(s.params().camSizePct, 0.3);
    EXPECT_EQ(s.params().subY, 0.2);
    EXPECT_EQ(s.params().canvasAspect, "1:1");
    EXPECT_EQ(s.aspectLayouts().at("9:16").scrFX, 0.2);
    EXPECT_EQ(s.editedAspects(), std::set<std::string>{"9:16"});
    // applyingLayout is false again after the switch, and editedAspects still holds only "9:16",
    // so applying the stored "1:1" layout did not count as an edit of "1:1".
    EXPECT_FALSE(s.applyingLayout);
    // The switch saved the layouts at once, without waiting for the debounce.
    EXPECT_EQ(storedLayouts(project).layouts.at("1:1"), square);
    EXPECT_EQ(RenderParams::load(*h.settings).camSizePct, 0.3);

    // "4:5" has none: the current placement stays.
    p = s.params();
    p.canvasAspect = "4:5";
    s.params = p;
    EXPECT_EQ(s.params().camSizePct, 0.3);
    EXPECT_EQ(s.aspectLayouts().at("1:1"), square);
}

TEST(AspectLayouts, DebouncedSaveWritesOnceAndNeverWithoutAProject)
{
    AppStateHarness h;
    auto& s = h.make();
    // With no project open, a due save does nothing and sets no error.
    s.saveAspectLayoutsSoon();
    h.clock.advance(1s);
    EXPECT_EQ(s.errorMessage(), std::nullopt);

    const auto project = h.openProject(s);
    s.aspectLayouts = {{"9:16", AspectLayout{}}};
    // The ten calls are 10 ms apart, and each one pushes the single pending write further out.
    for (int i = 0; i < 10; ++i) {
        s.saveAspectLayoutsSoon();
        h.clock.advance(10ms);
    }
    // The last call was at 90 ms; the write falls due at 590 ms.
    h.clock.advance(489ms);
    EXPECT_FALSE(std::filesystem::exists(project / "aspect_layouts.json"));
    h.clock.advance(1ms);
    ASSERT_TRUE(std::filesystem::exists(project / "aspect_layouts.json"));
    // With the file removed, 2 more seconds write nothing again, so the burst of calls led to
    // exactly one write.
    std::filesystem::remove(project / "aspect_layouts.json");
    h.clock.advance(2s);
    EXPECT_FALSE(std::filesystem::exists(project / "aspect_layouts.json"));
}

TEST(AspectLayouts, PendingSaveCanBeFlushed)
{
    AppStateHarness h;
    auto& s = h.make();
    const auto project = h.openProject(s);
    s.flushAspectLayoutsSave();
    EXPECT_FALSE(std::filesystem::exists(project / "aspect_layouts.json"));  // nothing pending

    s.editedAspects = {"4:5"};
    s.saveAspectLayoutsSoon();
    // A flush writes at once, with no clock advance, and leaves no task pending.
    s.flushAspectLayoutsSave();
    EXPECT_EQ(storedLayouts(project).edited, std::vector<std::string>{"4:5"});
    EXPECT_FALSE(s.layoutSaveTask.pending(h.clock));
}

TEST(AspectLayouts, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    AppStateHarness h;
    auto& s = h.make();
    const auto project = h.openProject(s);
    s.editedAspects = {"9:16"};
    s.saveAspectLayouts();
    // Keeps the first write's bytes so the test can check that a failed save leaves them
    // untouched.
    const std::string before = h.dir.read("Videos/Zorvella/rec_20240101_090000/aspect_layouts.json");

    RenderParams broken;
    broken.scrFX = std::nan("");
    s.aspectLayouts = {{"9:16", aspectLayout(broken)}};
    // This save is expected to fail, set an error message and keep the earlier file.
    s.saveAspectLayouts();
    EXPECT_TRUE(s.errorMessage().has_value());
    EXPECT_EQ(h.dir.read("Videos/Zorvella/rec_20240101_090000/aspect_layouts.json"), before);
    (void)project;
}

TEST(AspectLayouts, ResetRestoresTheDefaultPlacementAndForgetsTheAspect)
{
    AppStateHarness h;
    auto& s = h.make();
    const auto project = h.openProject(s);
    RenderParams p = s.params();
    p.canvasAspect = "9:16";
    p.paddingPct = 0.1;
    p.bgMode = "gradient";
    p.scrFX = 0.1;
    p.scrFY = 0.9;
    p.scrSizePct = 0.7;
    p.camFX = 0;
    p.camFY = 0;
    p.camShape = "vertical";
    p.camSizePct = 0.4;
    p.camCircle = false;
    p.camMargin = 0.1;
    p.camCornerRadius = 30;
    p.subY = 0.4;
    p.subSize = 1.6;
    // The values are put in place with initialize rather than by assignment.
    s.params.initialize(p);
    s.aspectLayouts = {{"9:16", aspectLayout(p)}, {"1:1", AspectLayout{}}};
    s.editedAspects = {"9:16", "1:1"};

    // Trace of the reset: padding, background and the screen and camera placement go back to the
    // values checked below. camCornerRadius, subY, subSize and canvasAspect keep their seeded
    // values. "9:16" is dropped from both the stored layouts and the edited set, and "1:1" stays.
    s.resetAspectLayout();
    const RenderParams& r = s.params();
    EXPECT_EQ(r.paddingPct, 0);
    EXPECT_EQ(r.bgMode, "none");
    EXPECT_EQ(r.scrFX, 0.5);
    EXPECT_EQ(r.scrFY, 0.5);
    EXPECT_EQ(r.scrSizePct, 1.0);
    EXPECT_EQ(r.camFX, 1.0);
    EXPECT_EQ(r.camFY, 1.0);
    EXPECT_EQ(r.camShape, "square");
    EXPECT_EQ(r.camSizePct, 0.15);
    EXPECT_TRUE(r.camCircle);
    EXPECT_EQ(r.camMargin, 0.035);
    EXPECT_EQ(r.camCornerRadius, 30);
    EXPECT_EQ(r.subY, 0.4);
    EXPECT_EQ(r.subSize, 1.6);
    EXPECT_EQ(r.canvasAspect, "9:16");
    EXPECT_FALSE(s.applyingLayout);
    EXPECT_EQ(s.editedAspects(), std::set<std::string>{"1:1"});
    const AspectLayoutStore stored = storedLayouts(project);
    EXPECT_FALSE(stored.layouts.contains("9:16"));
    EXPECT_TRUE(stored.layouts.contains("1:1"));
    EXPECT_EQ(stored.edited, std::vector<std::string>{"1:1"});
    // The reset values reach the settings, and the file is written at once, with no debounce left
    // pending.
    EXPECT_EQ(RenderParams::load(*h.settings), r);
    EXPECT_FALSE(s.layoutSaveTask.pending(h.clock));
}

TEST(EasePresetSetter, AppliesThePresetThroughTheParamsSetter)
{
    AppStateHarness h;
    auto& s = h.make();
    // The phase is set to done.
    s.phase = AppState::Phase::done;
    RenderParams expected = s.params();
    expected.apply(EasePreset::cinematic);
    // Makes sure the preset really changes something, so the equality checks below are not
    // trivially true.
    ASSERT_NE(expected, s.params());
    s.setEasePreset(EasePreset::cinematic);
    EXPECT_EQ(s.easePreset(), EasePreset::cinematic);
    EXPECT_EQ(s.params(), expected);
    EXPECT_EQ(RenderParams::load(*h.settings), expected);
    EXPECT_TRUE(s.refreshTask.pending(h.clock));
    // The preset's fields mark no aspect as edited, even though the values went through the params
    // setter.
    EXPECT_TRUE(s.editedAspects().empty());
}

}  // namespace
}  // namespace zv
