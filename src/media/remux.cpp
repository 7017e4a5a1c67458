/*
 * Copies chosen audio and video streams of a source file, packet by packet, into a QuickTime file
 * written under a temporary name. Each chosen stream gets an output stream with copied parameters,
 * and every other stream is discarded at the demuxer. Packets are then read, retimed to their
 * output stream and interleaved until end of file. Cancellation, read or write errors and a source
 * shorter than its own sample counts all return before commit, so only a complete copy is renamed
 * into place.
 */
#include "media/remux.h"

#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"
#include "media/output_file.h"

namespace zv {

Status remuxToQuickTime(const std::filesystem::path& source, const std::vector<int>& streamIndices,
                        const std::filesystem::path& target, std::stop_token stop)
{
    // The source is checked before FFmpeg opens it, and that check's error is passed on as it is.
    if (Status regular = checkMediaFile(source); !regular) return fail(regular.error());
    AVFormatContext* rawIn = nullptr;
    if (const int rc = avformat_open_input(&rawIn, source.c_str(), nullptr, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot open " + source.filename().string(), rc));
    ff::InputFormatPtr input(rawIn);
    if (const int rc = avformat_find_stream_info(rawIn, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot read the streams of " + source.filename().string(), rc));

    auto file = OutputFile::create(target);
    if (!file) return fail(file.error());
    std::unique_ptr<OutputFile> temporary = std::move(*file);
    // Output objects are released before the temporary file is removed or renamed.
    ff::OutputFormatPtr output;
    {
        AVFormatContext* rawOut = nullptr;
        if (const int rc =
                avformat_alloc_output_context2(&rawOut, nullptr, "mov", temporary->temporaryPath().c_str());
            rc < 0)
            return fail(mediaError(MediaErrorCode::writeFailed, "Cannot set up the QuickTime writer", rc));
        output.reset(rawOut);
    }
    // Maps each source stream index to its output index, or −1 when the stream is not copied. A
    // repeated index is skipped because its entry is already set, and so are indices outside the
    // source or naming other media types.
    std::vector<int> outIndex(rawIn->nb_streams, -1);
    for (const int index : streamIndices) {
        if (index < 0 || static_cast<unsigned>(index) >= rawIn->nb_streams || outIndex[index] >= 0) continue;
        const AVStream* in = rawIn->streams[index];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        AVStream* out = avformat_new_stream(output.get(), nullptr);
        if (!out) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot add a stream to the copy"));
        if (const int rc = avcodec_parameters_copy(out->codecpar, in->codecpar); rc < 0)
            return fail(mediaError(MediaErrorCode::writeFailed, "Cannot copy stream parameters", rc));
        out->codecpar->codec_tag = 0;  // let the QuickTime muxer choose its own sample entry
        // The muxer may replace this time base when the header is written, which is why every
        // packet is rescaled in the loop.
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        av_dict_copy(&out->metadata, in->metadata, 0);
        outIndex[index] = out->index;
    }
    if (output->nb_streams == 0)
        return fail(mediaError(MediaErrorCode::noTrack, source.filename().string() + " has no audio or video track to copy"));
    // Discarded streams are skipped by the demuxer, so their packets mostly never reach the loop.
    for (unsigned i = 0; i < rawIn->nb_streams; ++i)
        if (outIndex[i] < 0) rawIn->streams[i]->discard = AVDISCARD_ALL;

    temporary->attach(output.get());
    if (const int rc = avformat_write_header(output.get(), nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot start " + target.filename().string(), rc));

    ff::PacketPtr packet = ff::makePacket();
    // Packets copied per source stream, compared with the source's stated frame counts after the
    // loop.
    std::vector<int64_t> copied(rawIn->nb_streams, 0);
    for (;;) {
        // Checked once per packet; like every early return, cancelling never reaches commit.
        if (stop.stop_requested()) return fail(mediaError(MediaErrorCode::cancelled, "The copy was cancelled"));
        const int rc = av_read_frame(rawIn, packet.get());
        if (rc == AVERROR_EOF) break;
        // A read error in the middle of the source fails the copy: a shortened file must
        // never pass for a complete one.
        if (rc < 0) return fail(mediaError(MediaErrorCode::decodeFailed, "Reading " + source.filename().string() + " failed", rc));
        const int index = packet->stream_index;
        // Drops packets of uncopied streams and of any stream the demuxer added after opening,
        // whose index lies past outIndex.
        if (index < 0 || static_cast<unsigned>(index) >= outIndex.size() || outIndex[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        ++copied[index];
        AVStream* out = output->streams[outIndex[index]];
        av_packet_rescale_ts(packet.get(), rawIn->streams[index]->time_base, out->time_base);
        packet->stream_index = out->index;
        // A byte position in the source means nothing in the copy, and −1 marks it as unknown to
        // the muxer.
        packet->pos = -1;
        const int wrc = av_interleaved_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        if (wrc < 0) return fail(mediaError(MediaErrorCode::writeFailed, "Writing " + target.filename().string() + " failed", wrc));
    }
    // A file cut short reads as a plain end of file; its sample tables still tell how many
    // samples each track should have.
    for (unsigned i = 0; i < rawIn->nb_streams; ++i) {
        // An nb_frames of 0 means the source states no count, so such streams pass unchecked.
        if (outIndex[i] >= 0 && rawIn->streams[i]->nb_frames > 0 && copied[i] < rawIn->streams[i]->nb_frames)
            return fail(mediaError(MediaErrorCode::decodeFailed, source.filename().string() + " ends before its last sample"));
    }
    if (const int rc = av_write_trailer(output.get()); rc < 0)
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot finish " + target.filename().string(), rc));
    output.reset();
    return temporary->commit();
}

}  // namespace zv
