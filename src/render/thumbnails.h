#pragma once
// Evenly spaced still pictures of a project's media file, for the timeline's strips.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "base/rgba_buffer.h"

namespace zv::PlaybackEngine {

inline constexpr int kThumbnailMaxWidth = 200;

// Up to `count` pictures of `projectDir / fileName`, in time order: picture i is taken at
// (i + 0.5) × duration / count seconds (a frame shown up to 0.5 s earlier may stand in),
// scaled down to at most 200 pixels wide with the aspect kept, never up. A duration of
// 0.2 s or less or a count of 0 or less gives an empty list without opening the file; a
// picture that cannot be decoded is left out; an unreadable file gives an empty list.
// Pictures are decoded one after another on the calling thread (a worker: this blocks);
// a stop request ends the list early.
std::vector<RgbaBuffer> thumbnails(const std::filesystem::path& projectDir, int count, const std::string& fileName,
                                   double duration, std::stop_token stop = {});

}  // namespace zv::PlaybackEngine
