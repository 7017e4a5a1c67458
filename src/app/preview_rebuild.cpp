// Rebuilding the preview's player item from the project (after an audio edit, a dub, an
// open): the composition and its preview look are made on a worker and installed on the main
// thread.

#include <algorithm>
#include <filesystem>

#include "app/app_state.h"
#include "app/lane_voice.h"
#include "l10n/l10n.h"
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
    const uint64_t refreshes = refreshRequest_;
    struct Built {
        CompositionBundle bundle;
        ExportVideoComposition video;
        std::string laneKey;  // the voice the Audio lane should draw; empty when it has no file
    };
    startPreviewWork(
        [build = buildComposition_, project, slices = slices(), language = audioLanguage(),
         audio = effectiveAudioSettings(),
         makeVideo = previewCompositionMaker(previewRenderScale(*meta))](std::stop_token) -> Result<Built> {
            auto bundle = build(project, slices, language, audio);
            if (!bundle) return std::unexpected(bundle.error());
            ExportVideoComposition video = makeVideo(*bundle);
            const LaneVoice voice = laneVoice(project, language);
            std::error_code ec;
            std::string laneKey = std::filesystem::exists(voice.file, ec) ? voice.key : std::string();
            return Built{std::move(*bundle), std::move(video), std::move(laneKey)};
        },
        [this, request, refreshes, project, completion = std::move(completion)](Result<Built> built) {
            // Installed only as the newest request, into the project it was built from: an
            // older build finishing late would undo a newer edit, and a build finishing after
            // the project closed would fill the player again.
            if (request == previewBuildRequest_ && currentProject() == project) {
                if (!built) {
                    errorMessage = l10n_->describe(built.error());
                } else if (meta) {
                    installPlayerItem(built->bundle, std::move(built->video));
                    // The choice of the voice can change without the lane being told (another
                    // voice chosen, a dub file written or removed): the lane follows what now plays.
                    if (!built->laneKey.empty() && built->laneKey != waveformKey) loadAudioTracks();
                    // A refresh begun while this was built was made for the item now replaced
                    // and is dropped: the new item's look is made again from the state as it is.
                    if (refreshRequest_ != refreshes) refreshComposition();
                }
            }
            if (completion) completion();
        });
}

void AppState::removePlayerItem()
{
    player->replaceCurrentItem(nullptr);
    placedSlices.clear();
}

void AppState::installPlayerItem(const CompositionBundle& bundle, const RecordingMeta& recording)
{
    // The video composition reads the track IDs and the placed slices from the state.
    bundleTrackIDs = bundle.trackIDs;
    placedSlices = bundle.placedSlices;
    installPlayerItem(bundle, makePreviewComposition(previewRenderScale(recording)));
}

void AppState::installPlayerItem(const CompositionBundle& bundle, ExportVideoComposition video)
{
    bundleTrackIDs = bundle.trackIDs;
    placedSlices = bundle.placedSlices;
    hasCameraTrack = bundle.trackIDs.size() >= 2;
    auto item = std::make_shared<PlayerItem>(bundle.composition);
    item->setVideoComposition(std::move(video));
    item->setAudioMix(bundle.audioMix);
    player->replaceCurrentItem(item);
    currentTime = std::min(currentTime(), std::max(0.0, editedDuration() - 0.05));
    player->seek(MediaTime::fromSeconds(std::max(currentTime(), 0.0), 600), MediaTime::zero(), MediaTime::zero());
}

}  // namespace zv
