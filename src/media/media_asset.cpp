/*
 * Opens a media file with FFmpeg and describes it as a MediaAsset: one TrackInfo per stream, with
 * its kind, codec, picture or sound parameters and time range, and a duration that is the latest
 * end among video and sound tracks. When the container only estimates durations from the bit rate,
 * or a video or sound stream has no positive duration, every packet is read once to measure each
 * stream's first and last times instead. AssetTrack reaches its TrackInfo through a shared pointer
 * to the asset and an index into its tracks.
 */
#include "media/media_asset.h"

#include <limits>

#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"

namespace zv {
namespace {

MediaTime timeInBase(int64_t value, AVRational base)
{
    // An unset value or a base without a positive denominator gives an invalid time; otherwise 90
    // ticks in base 1/30 become 90/30, that is 3 seconds.
    if (value == AV_NOPTS_VALUE || base.den <= 0) return MediaTime::invalid();
    return MediaTime{value * base.num, base.den, true};
}

MediaType typeOf(AVMediaType t)
{
    switch (t) {
    case AVMEDIA_TYPE_VIDEO: return MediaType::video;
    case AVMEDIA_TYPE_AUDIO: return MediaType::audio;
    default: return MediaType::other;
    }
}

// First and last presentation times per stream, from every packet of the file.
struct Extent {
    // Extremes, so that the first packet sets both; a stream with no timed packet keeps end below
    // first, and open() then keeps the container's own values.
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t end = std::numeric_limits<int64_t>::min();
};

std::vector<Extent> scanExtents(AVFormatContext* ctx)
{
    std::vector<Extent> extents(ctx->nb_streams);
    ff::PacketPtr packet = ff::makePacket();
    while (av_read_frame(ctx, packet.get()) >= 0) {
        // A packet without a presentation time falls back to its decoding time; one with neither,
        // or with a stream index outside the table, is skipped.
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts != AV_NOPTS_VALUE && packet->stream_index >= 0 &&
            static_cast<size_t>(packet->stream_index) < extents.size()) {
            Extent& e = extents[static_cast<size_t>(packet->stream_index)];
            e.first = std::min(e.first, pts);
            // The end counts the packet's duration, a negative one as zero: a packet at 100
            // lasting 20 pushes the end to 120.
            e.end = std::max(e.end, pts + std::max<int64_t>(packet->duration, 0));
        }
        // The same packet is reused for every read, so its data is released each time.
        av_packet_unref(packet.get());
    }
    return extents;
}

}  // namespace

// at() throws when the index is outside the asset's tracks.
const TrackInfo& AssetTrack::info() const { return asset->tracks().at(static_cast<size_t>(index)); }

Result<AssetPtr> MediaAsset::open(const std::filesystem::path& path)
{
    if (Status regular = checkMediaFile(path); !regular) return fail(regular.error());
    AVFormatContext* raw = nullptr;
    if (const int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot open " + path.filename().string(), rc));
    ff::InputFormatPtr ctx(raw);
    if (const int rc = avformat_find_stream_info(ctx.get(), nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot read the streams of " + path.filename().string(), rc));
    if (ctx->nb_streams == 0)
        return fail(mediaError(MediaErrorCode::openFailed, path.filename().string() + " holds no media streams"));

    // A bit-rate estimate, or a missing duration on any video or sound stream, makes the scan run.
    bool needScan = ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        const MediaType type = typeOf(s->codecpar->codec_type);
        if (type != MediaType::other && (s->duration == AV_NOPTS_VALUE || s->duration <= 0)) needScan = true;
    }
    std::vector<Extent> extents;
    if (needScan) {
        extents = scanExtents(ctx.get());
    }

    std::shared_ptr<MediaAsset> asset(new MediaAsset());
    asset->path_ = path;
    MediaTime latestEnd = MediaTime::invalid();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        const AVCodecParameters* par = s->codecpar;
        TrackInfo info;
        info.streamIndex = static_cast<int>(i);
        info.mediaType = typeOf(par->codec_type);
        info.codecName = avcodec_get_name(par->codec_id);
        if (info.mediaType == MediaType::video) {
            info.width = par->width;
            info.height = par->height;
            if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0) info.frameRate = av_q2d(s->avg_frame_rate);
        } else if (info.mediaType == MediaType::audio) {
            info.sampleRate = par->sample_rate;
            info.channels = par->ch_layout.nb_channels;
        }
        int64_t start = s->start_time;
        int64_t length = s->duration;
        // Scanned values replace the stream's own only where the scan saw a span longer than zero.
        if (needScan && i < extents.size() && extents[i].end > extents[i].first) {
            start = extents[i].first;
            length = extents[i].end - extents[i].first;
        }
        // A missing start counts as 0; a missing or non-positive length leaves the track without a
        // time range.
        if (start == AV_NOPTS_VALUE) start = 0;
        if (length != AV_NOPTS_VALUE && length > 0) {
            info.timeRange = TimeRange{timeInBase(start, s->time_base), timeInBase(length, s->time_base)};
            // Streams of other kinds get a range but do not lengthen the asset.
            if (info.mediaType != MediaType::other) {
                const MediaTime end = info.timeRange.end();
                if (!latestEnd.isValid() || latestEnd < end) latestEnd = end;
            }
        }
        asset->tracks_.push_back(std::move(info));
    }
    // Without any track end, the container's duration (in AV_TIME_BASE units) is used; failing
    // that, the asset lasts zero.
    if (!latestEnd.isValid() && ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        latestEnd = timeInBase(ctx->duration, AVRational{1, AV_TIME_BASE});
    asset->duration_ = latestEnd.isValid() ? latestEnd : MediaTime::zero();
    return AssetPtr(std::move(asset));
}

std::vector<AssetTrack> MediaAsset::tracksWithMediaType(MediaType type) const
{
    std::vector<AssetTrack> result;
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].mediaType == type) result.push_back(AssetTrack{shared_from_this(), static_cast<int>(i)});
    return result;
}

std::optional<AssetTrack> MediaAsset::firstTrack(MediaType type) const
{
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].mediaType == type) return AssetTrack{shared_from_this(), static_cast<int>(i)};
    return std::nullopt;
}

}  // namespace zv
