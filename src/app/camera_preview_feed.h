#pragma once
// The newest camera picture of a running take, for the recording screen's live preview.
//
// The camera thread offers every picture; the feed keeps a handle on the newest one (the pixels
// are shared with the movie writer, never copied), so offering costs a lock held for a pointer
// swap and never slows the capture. The interface takes the newest picture when it paints.
//
// Threads: offer() on the camera thread; newest() on any thread (the main thread in practice).

#include <cstdint>
#include <mutex>
#include <optional>

#include "media/live_movie_writer.h"

namespace zv {

class CameraPreviewFeed {
public:
    // Keeps `picture` as the newest. Never blocks on a reader: a picture offered while the
    // interface is reading is dropped (the next one follows within a frame).
    void offer(const CaptureFrame& picture)
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return;
        newest_ = picture;
        ++serial_;
    }

    // The newest picture and its number (0: none yet).
    std::optional<CaptureFrame> newest(uint64_t* serial = nullptr) const
    {
        std::lock_guard lock(mutex_);
        if (serial) *serial = serial_;
        return serial_ == 0 ? std::nullopt : std::optional<CaptureFrame>(newest_);
    }

    uint64_t serial() const
    {
        std::lock_guard lock(mutex_);
        return serial_;
    }

private:
    mutable std::mutex mutex_;
    CaptureFrame newest_;
    uint64_t serial_ = 0;
};

}  // namespace zv
