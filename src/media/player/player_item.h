#pragma once
// What a Player plays: a finished composition, the mix its audio tracks are rendered
// through, and the video composition that draws its frames (described as for an export:
// render size, frame rate, source tracks, frame compositor).
//
// The composition stays fixed for the item's life; the audio mix and the video composition
// may be replaced. A new video composition takes effect at the next frame; while the player
// is paused it re-composes the frame shown from the source pictures it already decoded. A
// new audio mix is heard from the next play or seek.
//
// Threads: an item is made and changed on the main thread. The player's threads read
// snapshots of it, never the item itself.

#include <functional>
#include <memory>
#include <optional>

#include "base/media_time.h"
#include "media/audio_mix.h"
#include "media/composition.h"
#include "media/export_session.h"

namespace zv {

class PlayerItem {
public:
    explicit PlayerItem(std::shared_ptr<const Composition> composition);
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const std::shared_ptr<const Composition>& composition() const { return composition_; }
    // The composition's duration.
    MediaTime duration() const { return duration_; }

    const std::optional<AudioMix>& audioMix() const { return audioMix_; }
    void setAudioMix(std::optional<AudioMix> mix) { audioMix_ = std::move(mix); }

    // None: no picture is drawn (the sound still plays).
    std::shared_ptr<const ExportVideoComposition> videoComposition() const { return videoComposition_; }
    void setVideoComposition(std::optional<ExportVideoComposition> composition);

private:
    friend class Player;
    std::shared_ptr<const Composition> composition_;
    MediaTime duration_;
    std::optional<AudioMix> audioMix_;
    std::shared_ptr<const ExportVideoComposition> videoComposition_;
    // Set by the player while the item is its current item.
    std::function<void()> videoCompositionChanged_;
};

}  // namespace zv
