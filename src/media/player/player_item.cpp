/*
 * Fixes an item's duration from its composition (zero when it has none) and replaces its video
 * composition, then calls the change callback if one is set.
 */
#include "media/player/player_item.h"

namespace zv {

PlayerItem::PlayerItem(std::shared_ptr<const Composition> composition)
    : composition_(std::move(composition)), duration_(composition_ ? composition_->duration() : MediaTime::zero())
{
}

void PlayerItem::setVideoComposition(std::optional<ExportVideoComposition> composition)
{
    videoComposition_ = composition ? std::make_shared<const ExportVideoComposition>(std::move(*composition)) : nullptr;
    if (videoCompositionChanged_) videoCompositionChanged_();
}

}  // namespace zv
