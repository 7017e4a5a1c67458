/*
 * Reads the box structure of QuickTime/MP4 files: each box is a 32-bit big-endian size, a
 * four-character type and a payload, and a size of 1 means a 64-bit size follows the type.
 * readMovieBoxes walks only the top level, seeking from box to box on disk. fragmentTrackSeconds
 * loads the whole file and walks nested boxes in memory through forEachBox and child. It first
 * collects track ids, timescales and default durations from the movie header, then sums sample
 * durations in every moof that is directly followed by an mdat. movieBox builds boxes for tests to
 * write.
 */
#include "support/movie_boxes.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>

namespace zv::testing {
namespace {

uint64_t bigEndian(std::string_view bytes, size_t at, int width)
{
    uint64_t v = 0;
    // Stops at the end of `bytes`, so a short or empty view yields only the bytes present. A
    // missing box therefore reads as 0.
    for (int i = 0; i < width && at + static_cast<size_t>(i) < bytes.size(); ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// Calls `each(type, payload)` for the whole boxes laid one after another in `bytes`.
void forEachBox(std::string_view bytes, const std::function<void(std::string_view, std::string_view)>& each)
{
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = bigEndian(bytes, at, 4);
        size_t header = 8;
        if (size == 1) {
            size = bigEndian(bytes, at + 8, 8);
            header = 16;
        }
        // Stops the walk on a size too small for its own header, which includes size 0, or on a
        // size that would run past the end. Boxes after that point are never visited.
        if (size < header || size > bytes.size() - at) return;
        each(bytes.substr(at + 4, 4), bytes.substr(at + header, static_cast<size_t>(size) - header));
        at += static_cast<size_t>(size);
    }
}

// The payload of the first box of `type` in `bytes`; empty when there is none.
std::string_view child(std::string_view bytes, std::string_view type)
{
    std::string_view found;
    bool seen = false;
    forEachBox(bytes, [&](std::string_view t, std::string_view payload) {
        // Only the first match is kept; the walk still visits the remaining boxes.
        if (!seen && t == type) {
            found = payload;
            seen = true;
        }
    });
    return found;
}

}  // namespace

int MovieBoxes::wholeFragments() const
{
    int count = 0;
    // Only whole boxes are in `types`, so a moof followed by a cut-off mdat does not count.
    for (size_t i = 0; i + 1 < types.size(); ++i)
        if (types[i] == "moof" && types[i + 1] == "mdat") ++count;
    return count;
}

std::vector<uint64_t> MovieBoxes::fragmentEnds() const
{
    std::vector<uint64_t> result;
    for (size_t i = 0; i + 1 < types.size(); ++i)
        if (types[i] == "moof" && types[i + 1] == "mdat") result.push_back(ends[i + 1]);
    return result;
}

MovieBoxes readMovieBoxes(const std::filesystem::path& file)
{
    MovieBoxes boxes;
    std::ifstream in(file, std::ios::binary);
    // An unreadable file gives a MovieBoxes with no boxes and zero sizes.
    if (!in) return boxes;
    in.seekg(0, std::ios::end);
    boxes.fileBytes = static_cast<uint64_t>(in.tellg());
    uint64_t at = 0;
    while (at + 8 <= boxes.fileBytes) {
        unsigned char head[16];
        // Payloads are skipped by seeking to each box's start, so only headers are read.
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        uint64_t size = uint64_t{head[0]} << 24 | uint64_t{head[1]} << 16 | uint64_t{head[2]} << 8 | head[3];
        uint64_t headerBytes = 8;
        if (size == 1) {  // a 64-bit size follows the type
            if (at + 16 > boxes.fileBytes || !in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
            headerBytes = 16;
        }
        // A size of 0 (a box running to the end of a file still being written) is below the header
        // size and ends the walk, so that box is not counted as whole.
        if (size < headerBytes || size > boxes.fileBytes - at) break;
        boxes.types.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        at += size;
        boxes.ends.push_back(at);
        // Moves forward with each whole box. It equals fileBytes only when the last box ends
        // exactly at the end of the file.
        boxes.wholeBytes = at;
    }
    return boxes;
}

std::vector<std::map<std::string, double>> fragmentTrackSeconds(const std::filesystem::path& file)
{
    std::vector<std::map<std::string, double>> fragments;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    struct Track {
        std::string handler;
        uint64_t timescale = 0;
        uint64_t defaultDuration = 0;
    };
    // Keyed by track id. Entries come from both trak and trex, whichever is seen first.
    std::map<uint64_t, Track> tracks;
    forEachBox(bytes, [&](std::string_view type, std::string_view moov) {
        if (type != "moov") return;
        forEachBox(moov, [&](std::string_view t, std::string_view box) {
            if (t == "trak") {
                // Version 1 boxes carry 64-bit times before the fields read here.
                const std::string_view tkhd = child(box, "tkhd");
                const bool tkhdWide = !tkhd.empty() && tkhd[0] == 1;
                const std::string_view mdia = child(box, "mdia");
                const std::string_view mdhd = child(mdia, "mdhd");
                const bool mdhdWide = !mdhd.empty() && mdhd[0] == 1;
                const std::string_view hdlr = child(mdia, "hdlr");
                // Version and flags take 4 bytes, then come creation and modification times of 4
                // bytes each (8 each in version 1), so the track id is at 12 or 20. mdhd's
                // timescale sits at the same offsets.
                Track& track = tracks[bigEndian(tkhd, tkhdWide ? 20 : 12, 4)];
                track.timescale = bigEndian(mdhd, mdhdWide ? 20 : 12, 4);
                // The handler type follows version/flags and a 4-byte field, at bytes 8 to 11.
                if (hdlr.size() >= 12) track.handler = std::string(hdlr.substr(8, 4));
            } else if (t == "mvex") {
                forEachBox(box, [&](std::string_view e, std::string_view trex) {
                    // The trex payload holds the track id at 4 and the default sample duration at
                    // 12.
                    if (e == "trex") tracks[bigEndian(trex, 4, 4)].defaultDuration = bigEndian(trex, 12, 4);
                });
            }
        });
    });
    if (tracks.empty()) return fragments;

    std::string previous;
    std::string_view moof;
    forEachBox(bytes, [&](std::string_view type, std::string_view payload) {
        // `previous` still names the box before this one, so an mdat is counted only right after a
        // moof, whose payload was saved on the previous visit.
        if (type == "mdat" && previous == "moof") {
            std::map<std::string, double> spans;
            forEachBox(moof, [&](std::string_view t, std::string_view traf) {
                if (t != "traf") return;
                const std::string_view tfhd = child(traf, "tfhd");
                const uint64_t tfhdFlags = bigEndian(tfhd, 1, 3);
                const auto found = tracks.find(bigEndian(tfhd, 4, 4));
                if (found == tracks.end() || found->second.timescale == 0) return;
                // After the track id at 4 come optional fields in order: an 8-byte base offset
                // (flag 0x1), then a 4-byte description index (flag 0x2). So with flags 0x9 the
                // default duration is at 16, and with 0x8 it is at 8.
                size_t at = 8 + (tfhdFlags & 0x1 ? 8 : 0) + (tfhdFlags & 0x2 ? 4 : 0);
                const uint64_t defaultDuration = tfhdFlags & 0x8 ? bigEndian(tfhd, at, 4) : found->second.defaultDuration;
                uint64_t ticks = 0;
                forEachBox(traf, [&](std::string_view r, std::string_view trun) {
                    if (r != "trun") return;
                    const uint64_t flags = bigEndian(trun, 1, 3);
                    const uint64_t samples = bigEndian(trun, 4, 4);
                    // The per-sample records start after an optional data offset (0x1) and
                    // first-sample flags (0x4). Each record holds up to four 4-byte fields, with
                    // the duration first when 0x100 is set.
                    size_t field = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
                    const size_t perSample = (flags & 0x100 ? 4 : 0) + (flags & 0x200 ? 4 : 0) +
                                             (flags & 0x400 ? 4 : 0) + (flags & 0x800 ? 4 : 0);
                    // With no per-sample fields, perSample is 0 and every sample adds the default:
                    // 30 samples of 512 ticks at timescale 15360 give 1 second.
                    for (uint64_t i = 0; i < samples && field + perSample <= trun.size(); ++i, field += perSample)
                        ticks += flags & 0x100 ? bigEndian(trun, field, 4) : defaultDuration;
                });
                // Several trafs of the same handler in one fragment add up into one entry.
                spans[found->second.handler] += static_cast<double>(ticks) / static_cast<double>(found->second.timescale);
            });
            fragments.push_back(std::move(spans));
        }
        if (type == "moof") moof = payload;
        previous = std::string(type);
    });
    return fragments;
}

std::string movieBox(const char* type, size_t payload, bool wide, bool size0)
{
    std::string b;
    // The header is 8 bytes, or 16 with the 64-bit size: mdat with 10 payload bytes gives size 18,
    // or 26 wide.
    const uint64_t size = payload + (wide ? 16 : 8);
    auto put = [&](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    // The 32-bit field holds 0 for size0, 1 when the real size follows the type, and the size
    // itself otherwise.
    put(size0 ? 0 : wide ? 1 : size, 4);
    // Written as given; the readers here take exactly four bytes as the type.
    b += type;
    if (wide) put(size, 8);
    // The payload is filler: `payload` copies of 'x'.
    b.append(payload, 'x');
    return b;
}

}  // namespace zv::testing
