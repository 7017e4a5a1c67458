/*
 * Decodes evenly spaced frames of one media file into small pictures, using one decoder capped at
 * the thumbnail width and asking it for each time in turn.
 */
#include "render/thumbnails.h"

#include "media/video_decoder.h"

namespace zv::PlaybackEngine {

std::vector<RgbaBuffer> thumbnails(const std::filesystem::path& projectDir, int count, const std::string& fileName,
                                   double duration, std::stop_token stop)
{
    std::vector<RgbaBuffer> pictures;
    // The negated test makes a NaN duration return an empty list too.
    if (!(duration > 0.2) || count <= 0) return pictures;
    VideoDecoderOptions options;
    options.maxWidth = kThumbnailMaxWidth;
    auto decoder = VideoDecoder::open(projectDir / fileName, -1, options);
    if (!decoder) return pictures;
    const MediaTime tolerance = MediaTime::fromSeconds(0.5);
    for (int i = 0; i < count && !stop.stop_requested(); ++i) {
        // Each picture is taken at the midpoint of its slot: a count of 4 over 8 s gives 1, 3, 5
        // and 7 s.
        const MediaTime time = MediaTime::fromSeconds((i + 0.5) * duration / count);
        auto frame = (*decoder)->frameAt(time, tolerance);
        if (!frame) continue;
        pictures.push_back(std::move(frame->image));
    }
    return pictures;
}

}  // namespace zv::PlaybackEngine
