#pragma once
// Working images of one frame, borrowed from the compositor's pool for the length of one call so
// that frames composed one after another (on any thread) reuse their allocations. Internal to the
// compositor's source files.

#include "render/card_resample.h"
#include "render/compositor.h"

namespace zv {

struct Compositor::Scratch {
    ResampleRows resample;  // row buffers of the screen and camera resampling
    Image cameraPicture;  // the camera frame or avatar fitted into the camera box
    Image shrunkCamera;   // block averages of a camera frame much larger than its box
    Image bloom;          // the bloom effect's blurred copy
};

class Compositor::ScratchLease {
public:
    explicit ScratchLease(const Compositor& owner) : owner_(owner)
    {
        {
            std::lock_guard lock(owner_.scratchMutex_);
            if (!owner_.scratchPool_.empty()) {
                scratch_ = std::move(owner_.scratchPool_.back());
                owner_.scratchPool_.pop_back();
            }
        }
        if (!scratch_) scratch_ = std::make_unique<Scratch>();
    }
    ~ScratchLease()
    {
        std::lock_guard lock(owner_.scratchMutex_);
        owner_.scratchPool_.push_back(std::move(scratch_));
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    Scratch& operator*() { return *scratch_; }

private:
    const Compositor& owner_;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace zv
