#pragma once
// Source pictures of a composition's video tracks by composition time.
//
// For a composition time t and a video track, the segment holding t maps t into its
// source: sourceStart + (t − targetStart) × sourceLength / targetLength, so a segment
// scaled to a different length plays its source faster or slower. The picture is the
// source frame at or before that source time (VideoDecoder), premultiplied RGBA.
// There is no picture where the track has no segment at t or the segment is empty.
// A source time past the end of the source's pictures shows its last picture (a screen
// recording whose sound runs a little longer than its video keeps its last frame
// instead of losing the picture), one before the first picture shows the first.
//
// One decoder is kept per track and source, so tracks that cut back and forth in the
// same file do not disturb each other's position; asking for increasing times decodes
// each source forward without seeking.
//
// Threads: one frame source is used by one thread at a time. It copies what it needs
// from the composition when made; the composition may change or go away afterwards.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"
#include "media/composition.h"
#include "media/video_decoder.h"

namespace zv {

// Where a composition time falls in a segment's source (exact, rounded down).
MediaTime segmentSourceTime(const CompositionSegment& segment, const MediaTime& compositionTime);

class CompositionFrameSource {
public:
    // `trackIDs`: the video tracks to read, in the order framesAt returns them; an
    // identifier without a video track in the composition gives no pictures.
    CompositionFrameSource(const Composition& composition, std::vector<int32_t> trackIDs,
                           const VideoDecoderOptions& options = {});
    ~CompositionFrameSource();

    const std::vector<int32_t>& trackIDs() const { return trackIDs_; }

    // The picture of one track at `t`, or none. Fails when a source cannot be opened or decoded.
    Result<std::optional<DecodedVideoFrame>> frameAt(int32_t trackID, const MediaTime& t);
    // The pictures of every track at `t`, in the order of trackIDs().
    Result<std::vector<std::optional<DecodedVideoFrame>>> framesAt(const MediaTime& t);

private:
    struct Track {
        int32_t id = 0;
        std::vector<CompositionSegment> segments;
    };
    using DecoderKey = std::tuple<int32_t, std::string, int>;  // track, file, stream

    std::vector<int32_t> trackIDs_;
    std::vector<Track> tracks_;
    VideoDecoderOptions options_;
    std::map<DecoderKey, std::unique_ptr<VideoDecoder>> decoders_;
};

}  // namespace zv
