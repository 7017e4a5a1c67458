// Rebuilding the preview's player item from the project (after an audio edit, a dub, an
// open): the composition is assembled on a worker and installed on the main thread.

#include <algorithm>

#include "app/app_state.h"
#include "app/preview_inputs.h"

namespace zv {

void AppState::reloadPreview()
{
    reloadPreviewThen({});
}

void AppState::reloadPreviewThen(std::function<void()> completion)
{
    if (!currentProject() || !meta) {
        if (completion) runOnMain(std::move(completion));
        return;
    }
    const std::filesystem::path project = *currentProject();
    const uint64_t request = ++previewBuildRequest_;
    startPreviewWork(
        [build = buildComposition_, project, slices = slices(), language = audioLanguage(),
         audio = effectiveAudioSettings()](std::stop_token) { return build(project, slices, language, audio); },
        [this, request, project, completion = std::move(completion)](Result<CompositionBundle> bundle) {
            // Installed only as the newest request, into the project it was built from: an
            // older build finishing late would undo a newer edit, and a build finishing after
            // the project closed would fill the player again.
            if (request == previewBuildRequest_ && currentProject() == project) {
                if (!bundle) errorMessage = bundle.error().description;
                else if (meta) installPlayerItem(*bundle, *meta);
            }
            if (completion) completion();
        });
}

void AppState::removePlayerItem()
{
    player->replaceCurrentItem(nullptr);
}

void AppState::installPlayerItem(const CompositionBundle& bundle, const RecordingMeta& recording)
{
    bundleTrackIDs = bundle.trackIDs;
    hasCameraTrack = bundle.trackIDs.size() >= 2;
    auto item = std::make_shared<PlayerItem>(bundle.composition);
    item->setVideoComposition(makePreviewComposition(previewRenderScale(recording)));
    item->setAudioMix(bundle.audioMix);
    player->replaceCurrentItem(item);
    currentTime = std::min(currentTime(), std::max(0.0, editedDuration() - 0.05));
    player->seek(MediaTime::fromSeconds(std::max(currentTime(), 0.0), 600), MediaTime::zero(), MediaTime::zero());
}

}  // namespace zv
