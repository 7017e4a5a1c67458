#pragma once
// The current item's video composition as the player's threads see it: replaced on the
// main thread, read by the frame threads at every frame.

#include <memory>
#include <mutex>

#include "media/export_session.h"

namespace zv {

class VideoSlot {
public:
    std::shared_ptr<const ExportVideoComposition> get() const
    {
        std::lock_guard lock(mutex_);
        return video_;
    }
    void set(std::shared_ptr<const ExportVideoComposition> video)
    {
        std::lock_guard lock(mutex_);
        video_ = std::move(video);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ExportVideoComposition> video_;
};

}  // namespace zv
