// The preview's video composition: a Compositor made from the state, and its replacement
// after a visual edit (the 250 ms debounced refresh).

#include <algorithm>

#include "app/app_state.h"
#include "app/preview_inputs.h"
#include "dubbing/engine/dub_choice.h"
#include "render/compositor.h"
#include "render/video_composition.h"

namespace zv {
namespace {

// Everything a preview Compositor is made from, copied from the state on the main thread so
// that it can be made on a worker.
struct PreviewCompositionInputs {
    RenderParams params;
    RecordingMeta meta;
    std::vector<ZoomSegment> segments;
    // The time map's slices: those the player item's screen track plays (placedSlices).
    std::vector<ClipSlice> slices;
    std::vector<MouseEvent> events;
    double sourceDuration = 0;
    double scale = 1;
    std::optional<std::filesystem::path> project;
    PreviewSubtitleSources subtitles;
    PreviewTimelineInputs timeline;
    std::vector<int32_t> trackIDs;
    double duration = 0.1;
};

ExportVideoComposition buildPreviewComposition(PreviewCompositionInputs in)
{
    const auto cues = [&](const std::optional<std::string>& language) {
        return language && in.project ? DubbingEngine::screenSubtitleCues(*in.project, *language, in.meta.auxOffsetSeconds())
                                      : std::vector<SubCue>{};
    };
    auto compositor = std::make_shared<const Compositor>(
        in.params, in.meta, in.segments, [slices = in.slices](double t) { return sourceTime(slices, t); }, in.events,
        in.sourceDuration, in.scale, cues(in.subtitles.first), cues(in.subtitles.second), in.timeline.overlays,
        std::move(in.timeline.motionClips), std::move(in.timeline.effectClips), std::move(in.timeline.screenClips));
    return exportVideoComposition(makeVideoComposition(std::move(compositor), in.trackIDs, in.duration));
}

}  // namespace

namespace {

PreviewCompositionInputs inputsOf(const AppState& state, double scale)
{
    PreviewCompositionInputs in;
    in.params = state.params();
    in.meta = state.meta.value_or(defaultPreviewMeta());
    in.segments = state.segments();
    in.slices = state.placedSlices.empty() ? state.effectiveSlices() : state.placedSlices;
    in.events = state.allEvents;
    in.sourceDuration = state.sourceDuration;
    in.scale = scale;
    in.project = state.currentProject();
    in.subtitles = previewSubtitleSources(state.showSubtitles(), state.audioLanguage(), state.currentProject().has_value(),
                                          state.showOriginalSubtitle(), state.showTranslatedSubtitle(),
                                          state.dubTargetLang());
    in.timeline = previewTimelineInputs(state.timelineV3(), state.overlays());
    in.trackIDs = state.bundleTrackIDs;
    in.duration = std::max(state.editedDuration(), 0.1);
    return in;
}

}  // namespace

ExportVideoComposition AppState::makePreviewComposition(double scale) const
{
    return buildPreviewComposition(inputsOf(*this, scale));
}

std::function<ExportVideoComposition(const CompositionBundle&)> AppState::previewCompositionMaker(double scale) const
{
    return [inputs = inputsOf(*this, scale)](const CompositionBundle& bundle) {
        PreviewCompositionInputs in = inputs;
        in.trackIDs = bundle.trackIDs;
        in.slices = bundle.placedSlices;
        return buildPreviewComposition(std::move(in));
    };
}

double AppState::previewSourceTime(double t) const
{
    return sourceTime(placedSlices.empty() ? effectiveSlices() : placedSlices, t);
}

void AppState::refreshComposition()
{
    if (!meta || !(sourceDuration > 0) || !player->currentItem()) return;
    PreviewCompositionInputs inputs = inputsOf(*this, previewRenderScale(*meta));
    const uint64_t request = ++refreshRequest_;
    startPreviewWork([inputs = std::move(inputs)](std::stop_token) { return buildPreviewComposition(inputs); },
                     [this, request, item = player->currentItem(), project = currentProject()](ExportVideoComposition video) {
                         // Only the newest refresh, for the item and project it was made for: an
                         // older one finishing late would bring back an undone look.
                         if (request != refreshRequest_ || player->currentItem() != item || currentProject() != project)
                             return;
                         item->setVideoComposition(std::move(video));
                         nudgeSeek();
                     });
}

}  // namespace zv
