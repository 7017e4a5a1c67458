#include "dubbing/pipeline/reply_audio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <unistd.h>
#include <vector>

#include "base/file_io.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/synthesis_helpers.h"
#include "media/audio_file_writer.h"
#include "media/audio_reader.h"
#include "media/media_error.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

uint32_t littleEndian32(std::string_view b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint32_t bigEndian32(std::string_view b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

Error incomplete(std::string_view service) { return v5Failure(invalidAudio(service, InvalidAudio::incomplete)); }
Error undecodable(std::string_view service) { return v5Failure(invalidAudio(service, InvalidAudio::undecodable)); }

// RIFF/WAVE: walks the chunks up to "data" and compares its stated size with what follows.
Status checkWav(std::string_view b, std::string_view service)
{
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return fail(undecodable(service));
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        const uint32_t size = littleEndian32(b, at + 4);
        const size_t body = at + 8;
        if (id == "data") {
            if (size == 0xFFFFFFFFu) return {};
            if (b.size() - body < size) return fail(incomplete(service));
            return {};
        }
        const size_t next = body + size + (size & 1u);
        if (next < body || next > b.size()) return fail(incomplete(service));
        at = next;
    }
    return fail(incomplete(service));
}

// MP3: when the first frame is a Xing/Info frame stating the stream's byte count, the
// reply must hold that many bytes.
Status checkMp3(std::string_view b, std::string_view service)
{
    size_t at = 0;
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
        const uint32_t tag = (uint32_t(uint8_t(b[6]) & 0x7F) << 21) | (uint32_t(uint8_t(b[7]) & 0x7F) << 14) |
                             (uint32_t(uint8_t(b[8]) & 0x7F) << 7) | uint32_t(uint8_t(b[9]) & 0x7F);
        at = 10 + size_t(tag) + ((uint8_t(b[5]) & 0x10) ? 10 : 0);
    }
    while (at + 4 <= b.size() && !(uint8_t(b[at]) == 0xFF && (uint8_t(b[at + 1]) & 0xE0) == 0xE0)) ++at;
    if (at + 4 > b.size()) return fail(undecodable(service));
    const int version = (uint8_t(b[at + 1]) >> 3) & 3;  // 3: MPEG-1
    const bool mono = ((uint8_t(b[at + 3]) >> 6) & 3) == 3;
    const size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t tag = at + 4 + sideInfo;
    if (tag + 8 > b.size()) return {};
    const std::string_view marker = b.substr(tag, 4);
    if (marker != "Xing" && marker != "Info") return {};
    const uint32_t flags = bigEndian32(b, tag + 4);
    size_t field = tag + 8;
    if (flags & 1u) field += 4;  // frame count
    if (!(flags & 2u)) return {};
    if (field + 4 > b.size()) return fail(incomplete(service));
    // The stated count runs from the first frame; the whole reply is compared, so a tag
    // in front of the frames never makes a complete stream look short.
    if (b.size() < bigEndian32(b, field)) return fail(incomplete(service));
    return {};
}

// The clip being made of a reply: its writer, unfinished (nothing is at the clip's name until
// the caller finishes it); or, for audio found longer than the line may have, no writer and
// the length known when that was seen.
struct DecodedClip {
    std::unique_ptr<AudioFileWriter> writer;
    double tooLong = 0;
};

// Decodes the whole file into a clip writer, so that one pass both proves the audio
// decodes to its end with some sound and encodes the clip. Audio longer than `longest` is
// given up on as soon as its length is known: stated by its header, before any decoding, or
// decoded past it.
Result<DecodedClip> decodeIntoClip(const fs::path& file, const fs::path& clip, std::string_view service,
                                   double longest, std::stop_token stop)
{
    auto reader = AudioReader::open(file, -1, 0, 0);
    if (!reader) return fail(undecodable(service));
    AudioReader& r = **reader;
    if (r.statedLength() > longest) return DecodedClip{nullptr, r.statedLength()};
    AudioEncoderSettings settings{r.sampleRate(), r.channels()};
    settings.search = AacSearch::fast;
    auto writer = AudioFileWriter::create(clip, AudioContainer::m4a, settings);
    if (!writer) return fail(writer.error());
    std::vector<float> buffer(static_cast<size_t>(8192) * static_cast<size_t>(r.channels()));
    int64_t frames = 0;
    for (;;) {
        if (stop.stop_requested())
            return fail(mediaError(MediaErrorCode::cancelled, "The audio conversion was cancelled"));
        auto got = r.read(buffer);
        if (!got) return fail(undecodable(service));
        if (*got == 0) break;
        frames += *got;
        if (const double decoded = static_cast<double>(frames) / r.sampleRate(); decoded > longest)
            return DecodedClip{nullptr, std::max(decoded, r.streamDuration())};
        const auto values = static_cast<size_t>(*got) * static_cast<size_t>(r.channels());
        if (auto s = (*writer)->write(std::span<const float>(buffer.data(), values)); !s) return fail(s.error());
    }
    if (frames == 0) return fail(undecodable(service));
    return DecodedClip{std::move(*writer), 0};
}

Status writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error{kIoDomain, errno, std::string("Cannot write ") + std::strerror(errno)});
        }
        bytes.remove_prefix(size_t(n));
    }
    return {};
}

}  // namespace

Status checkStatedLength(std::string_view bytes, ReplyAudioFormat format, std::string_view service)
{
    return format == ReplyAudioFormat::wav ? checkWav(bytes, service) : checkMp3(bytes, service);
}

Result<DubTTSAudio> storeReplyAudio(const DubTTSReply& reply, const fs::path& outDir, int64_t index,
                                    std::stop_token stop, double longest)
{
    const std::string_view service = reply.service;
    if (auto stated = checkStatedLength(reply.audio, reply.format, service); !stated) return fail(stated.error());
    const std::string stem = "seg_" + std::to_string(index);
    const fs::path intermediate = outDir / (stem + (reply.format == ReplyAudioFormat::wav ? ".wav" : ".mp3"));
    const fs::path clip = outDir / (stem + ".m4a");

    auto temporary = TemporarySibling::create(intermediate);
    if (!temporary) return fail(temporary.error());
    if (auto written = writeAll(temporary->fd(), reply.audio); !written) return fail(written.error());
    auto decoded = decodeIntoClip(temporary->path(), clip, service, longest, stop);
    if (!decoded) return fail(decoded.error());
    if (!decoded->writer) return DubTTSAudio{{}, decoded->tooLong};
    if (auto committed = temporary->commit(); !committed) return fail(committed.error());

    std::error_code ignored;
    fs::remove(clip, ignored);
    if (auto finished = decoded->writer->finish(); !finished) return fail(finished.error());
    return DubTTSAudio{clip, audioDuration(clip)};
}

}  // namespace zv::DubPipeline
