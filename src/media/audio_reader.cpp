#include "media/audio_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"


namespace zv {

struct AudioReader::State {
    ff::InputFormatPtr format;
    ff::CodecContextPtr decoder;
    ff::SwrPtr resampler;
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    int stream = -1;
    AVRational timeBase{1, 1};
    bool draining = false;
    // The stream's first packet, read at open to learn where its time stamps begin, and
    // handed to the decoder first unless a seek comes before.
    ff::PacketPtr first = ff::makePacket();
    bool firstPending = false;
    int firstError = 0;  // the read error met looking for it, told by the first read
    int64_t declaredEnd = AV_NOPTS_VALUE;  // stream end the container's index states (time base units)
    int64_t lastPacketEnd = AV_NOPTS_VALUE;
};

namespace {

// Reads packets up to the first of `stream` into `packet`: 0 when found, else what the
// last read returned (AVERROR_EOF: the stream has no packet).
int readFirstPacket(AVFormatContext* format, int stream, AVPacket* packet)
{
    for (;;) {
        if (const int rc = av_read_frame(format, packet); rc < 0) return rc;
        if (packet->stream_index == stream) return 0;
        av_packet_unref(packet);
    }
}

}  // namespace

AudioReader::~AudioReader() = default;

Result<std::unique_ptr<AudioReader>> AudioReader::open(const std::filesystem::path& path, int streamIndex, int sampleRate,
                                                       int channels)
{
    std::unique_ptr<AudioReader> reader(new AudioReader());
    reader->state_ = std::make_unique<State>();
    State& st = *reader->state_;
    if (Status regular = checkMediaFile(path); !regular) return fail(regular.error());
    AVFormatContext* raw = nullptr;
    if (const int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot open " + path.filename().string(), rc));
    st.format.reset(raw);
    if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot read the streams of " + path.filename().string(), rc));
    if (streamIndex < 0) streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= raw->nb_streams ||
        raw->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return fail(mediaError(MediaErrorCode::noTrack, path.filename().string() + " has no such audio track"));
    st.stream = streamIndex;
    AVStream* stream = raw->streams[streamIndex];
    st.timeBase = stream->time_base;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex) raw->streams[i]->discard = AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return fail(mediaError(MediaErrorCode::decodeFailed, "No decoder for the audio of " + path.filename().string()));
    st.decoder.reset(avcodec_alloc_context3(codec));
    if (!st.decoder) return fail(mediaError(MediaErrorCode::decodeFailed, "Cannot allocate an audio decoder"));
    if (const int rc = avcodec_parameters_to_context(st.decoder.get(), stream->codecpar); rc < 0)
        return fail(mediaError(MediaErrorCode::decodeFailed, "Cannot set up the audio decoder", rc));
    st.decoder->pkt_timebase = stream->time_base;
    if (const int rc = avcodec_open2(st.decoder.get(), codec, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::decodeFailed, "Cannot open the audio decoder", rc));

    const int inChannels = std::max(1, stream->codecpar->ch_layout.nb_channels);
    reader->outRate_ = sampleRate > 0 ? sampleRate : stream->codecpar->sample_rate;
    reader->outChannels_ = channels > 0 ? channels : std::min(inChannels, 2);
    if (reader->outRate_ <= 0) return fail(mediaError(MediaErrorCode::decodeFailed, "The audio stream has no sample rate"));
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        reader->streamDuration_ = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE)
        reader->streamStart_ = std::max(0.0, static_cast<double>(stream->start_time) * av_q2d(stream->time_base));

    // Reading starts at the stream's first packet, not at a seek to its first sample: a codec's
    // lead-in packets (encoder delay, priming) must reach the decoder, which drops their
    // samples itself, and the first packet shows where the stream's time stamps begin.
    const int firstRc = readFirstPacket(raw, streamIndex, st.first.get());
    st.firstPending = firstRc == 0;
    if (firstRc < 0 && firstRc != AVERROR_EOF) st.firstError = firstRc;
    int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (st.firstPending) {
        const int64_t firstTime = st.first->pts != AV_NOPTS_VALUE ? st.first->pts : st.first->dts;
        if (firstTime != AV_NOPTS_VALUE) origin = std::min(origin, firstTime);
    }
    // A stated length counts either from the first packet (MP3: its start time lies after the
    // encoder delay) or from the first sample (QuickTime: priming lies before it); the earlier
    // of the two is taken, so no whole stream is ever taken for a cut one.
    if (raw->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE && stream->duration != AV_NOPTS_VALUE &&
        stream->duration > 0) {
        st.declaredEnd = origin + stream->duration;
        reader->statedLength_ =
            std::max(0.0, static_cast<double>(st.declaredEnd) * av_q2d(stream->time_base) - reader->streamStart_);
    }
    reader->position_ = reader->streamStart_;
    return reader;
}

Status AudioReader::seek(double seconds)
{
    State& st = *state_;
    const int64_t ts = static_cast<int64_t>(std::floor(std::max(seconds, 0.0) / av_q2d(st.timeBase)));
    // A failed seek (some raw formats cannot) falls back to reading from the current position.
    av_seek_frame(st.format.get(), st.stream, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(st.decoder.get());
    st.resampler.reset();
    st.draining = false;
    av_packet_unref(st.first.get());
    st.firstPending = false;
    st.firstError = 0;
    st.lastPacketEnd = AV_NOPTS_VALUE;
    buffer_.clear();
    head_ = 0;
    position_ = std::max(seconds, 0.0);
    aligned_ = false;
    ended_ = false;
    return {};
}

Status AudioReader::appendResampled(const AVFrame* frame)
{
    State& st = *state_;
    if (!st.resampler) {
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, outChannels_);
        SwrContext* swr = nullptr;
        const int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, outRate_, &inLayout,
                                           static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        const bool monoIn = inLayout.nb_channels == 1;
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        st.resampler.reset(swr);
        // A mono source plays at full level on both sides, not 3 dB down as a centre channel.
        if (rc >= 0 && monoIn && outChannels_ == 2) {
            const double matrix[2] = {1.0, 1.0};
            swr_set_matrix(swr, matrix, 1);
        }
        if (rc < 0 || swr_init(swr) < 0)
            return fail(mediaError(MediaErrorCode::processingFailed, "Cannot set up audio resampling"));
    }
    const int capacity = swr_get_out_samples(st.resampler.get(), frame ? frame->nb_samples : 0) + 32;
    if (capacity <= 0) return {};
    std::vector<float> chunk(static_cast<size_t>(capacity) * outChannels_);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
    const int produced = swr_convert(st.resampler.get(), outPlanes, capacity,
                                     frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                     frame ? frame->nb_samples : 0);
    if (produced < 0) return fail(mediaError(MediaErrorCode::processingFailed, "Audio resampling failed", produced));
    chunk.resize(static_cast<size_t>(produced) * outChannels_);

    if (!aligned_ && frame) {
        aligned_ = true;
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (pts != AV_NOPTS_VALUE) {
            const double frameTime = static_cast<double>(pts) * av_q2d(st.timeBase);
            const auto offset = static_cast<int64_t>(std::llround((frameTime - position_) * outRate_));
            if (offset > 0) {
                buffer_.insert(buffer_.end(), static_cast<size_t>(offset) * outChannels_, 0.0f);
            } else if (offset < 0) {
                const size_t drop = std::min(chunk.size(), static_cast<size_t>(-offset) * outChannels_);
                chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(drop));
                if (drop / outChannels_ < static_cast<size_t>(-offset)) {
                    // The whole frame lies before the wanted time; line up again on the next one.
                    aligned_ = false;
                    return {};
                }
            }
        }
    }
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    return {};
}

Status AudioReader::decodeMore()
{
    State& st = *state_;
    for (;;) {
        const int rc = avcodec_receive_frame(st.decoder.get(), st.frame.get());
        if (rc == 0) {
            Status s = appendResampled(st.frame.get());
            av_frame_unref(st.frame.get());
            return s;
        }
        if (rc == AVERROR_EOF) {
            if (st.resampler && aligned_) {
                if (auto s = appendResampled(nullptr); !s) return s;
            }
            ended_ = true;
            return {};
        }
        if (rc != AVERROR(EAGAIN)) return fail(mediaError(MediaErrorCode::decodeFailed, "Audio decoding failed", rc));
        if (st.draining) {
            ended_ = true;
            return {};
        }
        int readRc = 0;
        if (st.firstError < 0) {
            readRc = std::exchange(st.firstError, 0);
        } else if (st.firstPending) {
            av_packet_move_ref(st.packet.get(), st.first.get());
            st.firstPending = false;
        } else {
            readRc = av_read_frame(st.format.get(), st.packet.get());
        }
        if (readRc == AVERROR_EOF) {
            // A file cut short ends cleanly for the demuxer; its index still says how long
            // the stream should be.
            const auto slack = static_cast<int64_t>(0.1 / av_q2d(st.timeBase));
            if (st.declaredEnd != AV_NOPTS_VALUE && st.lastPacketEnd != AV_NOPTS_VALUE &&
                st.lastPacketEnd + slack < st.declaredEnd)
                return fail(mediaError(MediaErrorCode::decodeFailed, "The audio ends before its last sample"));
            st.draining = true;
            avcodec_send_packet(st.decoder.get(), nullptr);
            continue;
        }
        if (readRc < 0) return fail(mediaError(MediaErrorCode::decodeFailed, "Reading the audio failed", readRc));
        if (st.packet->stream_index == st.stream) {
            if (st.packet->pts != AV_NOPTS_VALUE)
                st.lastPacketEnd = std::max(st.lastPacketEnd == AV_NOPTS_VALUE ? st.packet->pts : st.lastPacketEnd,
                                            st.packet->pts + std::max<int64_t>(st.packet->duration, 0));
            const int sendRc = avcodec_send_packet(st.decoder.get(), st.packet.get());
            // A damaged packet is skipped, as players do; other refusals are errors.
            if (sendRc < 0 && sendRc != AVERROR_INVALIDDATA && sendRc != AVERROR(EAGAIN)) {
                av_packet_unref(st.packet.get());
                return fail(mediaError(MediaErrorCode::decodeFailed, "Audio decoding failed", sendRc));
            }
        }
        av_packet_unref(st.packet.get());
    }
}

Result<int64_t> AudioReader::read(std::span<float> out)
{
    const size_t wanted = out.size() - out.size() % outChannels_;
    size_t filled = 0;
    while (filled < wanted) {
        if (head_ == buffer_.size()) {
            buffer_.clear();
            head_ = 0;
            if (ended_) break;
            if (auto s = decodeMore(); !s) return fail(s.error());
            continue;
        }
        const size_t n = std::min(wanted - filled, buffer_.size() - head_);
        std::memcpy(out.data() + filled, buffer_.data() + head_, n * sizeof(float));
        head_ += n;
        filled += n;
    }
    const auto frames = static_cast<int64_t>(filled / outChannels_);
    position_ += static_cast<double>(frames) / outRate_;
    return frames;
}

}  // namespace zv
