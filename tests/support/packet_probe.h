#pragma once
// The packets of a movie as ffprobe reads them, stream by stream, in file order: what a player
// is given, whatever the writer meant to store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv::testing {

struct ProbedPacket {
    std::optional<int64_t> pts;  // none when the file gives the packet no presentation time
    std::optional<int64_t> dts;
    double ptsSeconds = 0;       // 0 without a pts
    double durationSeconds = 0;  // 0 when the file gives none
    int64_t pos = -1;            // where its data lies in the file; -1 when unknown
};

struct ProbedStream {
    std::string type;  // "video", "audio"
    std::vector<ProbedPacket> packets;
};

// Every stream of `file` with its packets; empty when ffprobe cannot read it.
std::vector<ProbedStream> probePackets(const std::filesystem::path& file);

// What is wrong with the timestamps of `stream`: a packet without pts or dts, or a dts smaller
// than the one before. Empty when every packet is in order.
std::string timestampFault(const ProbedStream& stream);

// What ffprobe reports while it decodes every frame of `file` to its end: empty when the whole
// file reads (a movie ending inside a fragment, or one nothing can open, is reported).
std::string decodeErrors(const std::filesystem::path& file);

}  // namespace zv::testing
