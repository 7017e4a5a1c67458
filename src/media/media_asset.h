#pragma once
// Opening a media file and reading its facts: precise duration, tracks by media type in
// file order, each track's time range and stream facts. An asset is immutable after
// open and shared (std::shared_ptr) by every composition segment that refers to it, so
// it stays alive as long as anything edits or plays from it. Safe to read from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"

namespace zv {

enum class MediaType { video, audio, other };

struct TrackInfo {
    int streamIndex = -1;     // index of the stream in the file
    MediaType mediaType = MediaType::other;
    std::string codecName;    // FFmpeg's short codec name ("h264", "aac", "pcm_s16le", ...)
    // Presentation range on the file's timeline, in the stream's own time base;
    // invalid when the file does not say (no duration and none measurable).
    TimeRange timeRange = TimeRange::invalid();
    int width = 0;            // video only, pixels
    int height = 0;
    double frameRate = 0;     // video only, average frames per second (0 when unknown)
    int sampleRate = 0;       // audio only, Hz
    int channels = 0;         // audio only
};

class MediaAsset;
using AssetPtr = std::shared_ptr<const MediaAsset>;

// One track of an asset; a cheap value that keeps its asset alive.
struct AssetTrack {
    AssetPtr asset;
    int index = -1;  // position in asset->tracks()

    const TrackInfo& info() const;
    MediaType mediaType() const { return info().mediaType; }
    TimeRange timeRange() const { return info().timeRange; }
    bool operator==(const AssetTrack& other) const { return asset == other.asset && index == other.index; }
};

class MediaAsset : public std::enable_shared_from_this<MediaAsset> {
public:
    // Opens and probes `path`. Durations are measured from the streams (when the container
    // only estimates them, for example an MP3 without an index, every packet is scanned),
    // never guessed from the bit rate. Fails with openFailed for a missing, unreadable,
    // truncated or non-media file.
    static Result<AssetPtr> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // The latest end of any audio or video track (the container's duration when no track
    // has one).
    MediaTime duration() const { return duration_; }
    const std::vector<TrackInfo>& tracks() const { return tracks_; }
    // Tracks of one media type in file order.
    std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;
    std::optional<AssetTrack> firstTrack(MediaType type) const;

private:
    MediaAsset() = default;
    std::filesystem::path path_;
    MediaTime duration_ = MediaTime::invalid();
    std::vector<TrackInfo> tracks_;
};

}  // namespace zv
