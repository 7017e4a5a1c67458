/*
 * Builds small movies whose frames are solid colours coding a running number, and reads back what
 * a movie file holds. writeTestMovie adds a video stream from a VideoEncoder and, when a tone is
 * asked for, an audio stream from an AudioEncoder. It then starts the writer, encodes and flushes
 * every frame, writes the tone in chunks and finishes the writer. numberColour and
 * numberFromColour are inverses, and numberAtCentre applies the second to the middle pixel of a
 * decoded frame. readMovieFacts opens a file with libavformat, takes parameters from the best
 * video and audio streams, and then reads every packet to measure each stream's span.
 */
#include "media/video_test_movies.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "media/audio_encoder.h"
#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"

namespace zv::testing {
namespace {
// The encoders' statistics would drown the test output.
const bool quietCodecs = [] {
    // The lambda runs once while this file's globals are initialised; the bool only gives it a
    // place to run.
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();
}  // namespace

std::array<uint8_t, 3> numberColour(int number)
{
    // Each channel takes the centre of a 16-wide band, so values run from 8 to 248; e.g. 37 gives
    // red 5*16+8=88, green 2*16+8=40, blue 128. Numbers 256 and up wrap onto the same colours as
    // number-256.
    return {static_cast<uint8_t>((number % 16) * 16 + 8), static_cast<uint8_t>((number / 16 % 16) * 16 + 8), 128};
}

int numberFromColour(const uint8_t* rgb)
{
    // Red and green are rounded to the nearest band: red 88 gives (88-8)/16=5. Blue is never
    // checked.
    const int lo = static_cast<int>(std::lround((rgb[0] - 8) / 16.0));
    const int hi = static_cast<int>(std::lround((rgb[1] - 8) / 16.0));
    // Red 0 gives lround(-0.5) = -1 and is rejected here.
    if (lo < 0 || lo > 15 || hi < 0 || hi > 15) return -1;
    const int n = hi * 16 + lo;
    const auto want = numberColour(n);
    // A channel more than 6 from its band centre is refused, e.g. red 95 rounds to band 5 (centre
    // 88) but is 7 away, so -1.
    if (std::abs(want[0] - rgb[0]) > 6 || std::abs(want[1] - rgb[1]) > 6) return -1;
    return n;
}

int numberAtCentre(const RgbaBuffer& image)
{
    // An empty image gives -1, the same answer as a colour that codes no number.
    if (image.empty()) return -1;
    // Pixels are 4 bytes each, so the middle pixel of a 64x48 image is at byte 4*32=128 of row 24.
    return numberFromColour(image.row(image.height() / 2) + 4 * (image.width() / 2));
}

RgbaBuffer solidImage(int width, int height, std::array<uint8_t, 3> rgb)
{
    RgbaBuffer image(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 255;
        }
    }
    return image;
}

Status writeTestMovie(const std::filesystem::path& path, const TestMovieRecipe& recipe)
{
    auto writer = MovieWriter::create(path, MovieWriterOptions{recipe.container, false, recipe.fragmented});
    if (!writer) return fail(writer.error());
    VideoEncoderSettings settings;
    settings.codec = recipe.codec;
    settings.width = recipe.width;
    settings.height = recipe.height;
    settings.fps = recipe.fps;
    settings.keyframeSeconds = recipe.keyframeSeconds;
    settings.threads = 1;
    auto encoder = VideoEncoder::open(settings);
    if (!encoder) return fail(encoder.error());
    // HEVC streams carry the 'hvc1' four-character code, which readMovieFacts later reports as
    // videoTag; every other codec passes 0.
    const uint32_t tag = recipe.codec == VideoCodec::hevc ? MKTAG('h', 'v', 'c', '1') : 0;
    auto videoStream = (*writer)->addStream((*encoder)->context(), tag);
    if (!videoStream) return fail(videoStream.error());

    std::unique_ptr<AudioEncoder> audio;
    int audioStream = -1;
    if (recipe.toneHz > 0) {
        auto made = AudioEncoder::create(AudioEncoderSettings{});
        if (!made) return fail(made.error());
        audio = std::move(*made);
        // This overload hands the new stream to the audio encoder to configure and returns its
        // index, which the audio sink needs.
        auto added = (*writer)->addStream([&](AVStream* stream) { return audio->configureStream(stream); });
        if (!added) return fail(added.error());
        audioStream = *added;
    }
    // Every stream is added before start, and packets are written only after it.
    if (Status s = (*writer)->start(); !s) return s;

    // Each packet goes to the video stream together with the time base the encoder gives it.
    auto videoSink = [&](AVPacket& packet, AVRational tb) { return (*writer)->writePacket(*videoStream, packet, tb); };
    for (int k = 0; k < recipe.frames; ++k) {
        // Frame k codes firstNumber + k and is encoded with k as its position, e.g. firstNumber 10
        // and 3 frames give 10, 11, 12.
        const RgbaBuffer image = solidImage(recipe.width, recipe.height, numberColour(recipe.firstNumber + k));
        if (Status s = (*encoder)->encode(image, k, videoSink); !s) return s;
    }
    // The flush drains packets the encoder still holds; without it the last frames would be
    // missing from the file.
    if (Status s = (*encoder)->flush(videoSink); !s) return s;

    if (audio) {
        // A negative audioSeconds takes the video length: the defaults give 60/30 = 2 s.
        const double seconds = recipe.audioSeconds >= 0 ? recipe.audioSeconds : double(recipe.frames) / recipe.fps;
        const int rate = audio->sampleRate();
        const auto total = static_cast<int64_t>(std::llround(seconds * rate));
        std::vector<float> samples;
        auto audioSink = [&](AVPacket* packet) { return (*writer)->writePacket(audioStream, *packet, audio->timeBase()); };
        // The tone is produced in blocks of 1024 sample frames; at 48000 Hz, 2 s gives 93 full
        // blocks and a last one of 768.
        for (int64_t i = 0; i < total; i += 1024) {
            samples.clear();
            for (int64_t j = i; j < std::min<int64_t>(total, i + 1024); ++j) {
                // The sample index j runs on across blocks, so the sine has no jump at block
                // edges; each value is pushed twice, giving interleaved left and right.
                const auto v = static_cast<float>(recipe.toneLevel * std::sin(2 * M_PI * recipe.toneHz * double(j) / rate));
                samples.push_back(v);
                samples.push_back(v);
            }
            if (Status s = audio->write(samples, audioSink); !s) return s;
        }
        // The audio encoder is finished before the writer, so its last packets are in the file.
        if (Status s = audio->finish(audioSink); !s) return s;
    }
    return (*writer)->finish();
}

Result<MovieFacts> readMovieFacts(const std::filesystem::path& path)
{
    AVFormatContext* raw = nullptr;
    if (int err = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); err < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "open", err));
    // The context is wrapped only after a successful open, since a failed avformat_open_input
    // leaves nothing to close; from here every return closes it.
    ff::InputFormatPtr format(raw);
    if (int err = avformat_find_stream_info(raw, nullptr); err < 0)
        return fail(mediaError(MediaErrorCode::openFailed, "probe", err));
    MovieFacts facts;
    // duration is in AV_TIME_BASE units; an unknown or zero duration leaves fileSeconds at 0.
    if (raw->duration > 0) facts.fileSeconds = double(raw->duration) / AV_TIME_BASE;
    // A missing stream gives a negative index, and the matching fields keep their defaults.
    const int video = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVCodecParameters* p = raw->streams[video]->codecpar;
        facts.videoCodec = avcodec_get_name(p->codec_id);
        facts.videoTag = p->codec_tag;
        facts.width = p->width;
        facts.height = p->height;
    }
    if (audio >= 0) {
        const AVCodecParameters* p = raw->streams[audio]->codecpar;
        facts.audioCodec = avcodec_get_name(p->codec_id);
        facts.audioSampleRate = p->sample_rate;
        facts.audioChannels = p->ch_layout.nb_channels;
    }
    // Starts begin at the largest double so the first packet's start replaces them.
    double vFirst = std::numeric_limits<double>::max(), vEnd = 0, aFirst = vFirst, aEnd = 0;
    ff::PacketPtr packet = ff::makePacket();
    while (av_read_frame(raw, packet.get()) >= 0) {
        const AVStream* s = raw->streams[packet->stream_index];
        // Packets flagged for discard or with no pts take no part in any span.
        if (!(packet->flags & AV_PKT_FLAG_DISCARD) && packet->pts != AV_NOPTS_VALUE) {
            const double start = packet->pts * av_q2d(s->time_base);
            // In a 1/15360 time base, pts 512 with duration 512 spans 0.0333 s to 0.0667 s.
            const double end = (packet->pts + packet->duration) * av_q2d(s->time_base);
            if (packet->stream_index == video) {
                // Only kept video packets are counted; audio packets are not.
                ++facts.videoPackets;
                vFirst = std::min(vFirst, start);
                vEnd = std::max(vEnd, end);
            } else if (packet->stream_index == audio) {
                aFirst = std::min(aFirst, start);
                aEnd = std::max(aEnd, end);
            }
        }
        // The packet is unreferenced after each read so the same packet can be reused.
        av_packet_unref(packet.get());
    }
    // 60 packets at 30 fps starting at 0 give 2.0.
    if (facts.videoPackets > 0) facts.videoSeconds = vEnd - vFirst;
    // A negative first audio time is clamped to 0, so -0.021 to 2.0 gives 2.0 seconds; aEnd still
    // 0 means no audio packet was kept.
    if (aEnd > 0) facts.audioSeconds = aEnd - std::max(0.0, aFirst);
    return facts;
}

}  // namespace zv::testing
