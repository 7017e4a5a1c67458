/*
 * Runs ffprobe through popen and reads its output. probePackets makes two passes: the first lists
 * streams to learn their codec types in index order, and the second lists packets and files each
 * under the stream its stream_index names. timestampFault then checks a stream's packets for
 * missing or backward timestamps. decodeErrors has ffprobe decode every frame and returns only
 * what it complained about.
 */
#include "support/packet_probe.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/child_process.h"

namespace zv::testing {
namespace {

std::string run(const std::string& command)
{
    std::string out;
    // Output is read until end of file. When popen fails, the result is empty and the JSON parse
    // below rejects it.
    if (FILE* f = popen(inCLocale(command).c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        pclose(f);
    }
    return out;
}

std::optional<int64_t> number(const nlohmann::json& packet, const char* key)
{
    // A missing key or a non-integer value, such as a string, gives no value instead of throwing.
    if (!packet.contains(key) || !packet[key].is_number_integer()) return std::nullopt;
    return packet[key].get<int64_t>();
}

}  // namespace

std::vector<ProbedStream> probePackets(const std::filesystem::path& file)
{
    std::vector<ProbedStream> streams;
    // The path is wrapped in single quotes for the shell popen runs.
    const std::string quoted = "'" + file.string() + "'";
    const auto info = nlohmann::json::parse(
        run("ffprobe -v error -show_entries stream=codec_type -of json " + quoted), nullptr, false);
    if (!info.is_object() || !info.contains("streams")) return streams;
    for (const auto& s : info["streams"]) streams.push_back(ProbedStream{s.value("codec_type", ""), {}});
    const auto read = nlohmann::json::parse(
        run("ffprobe -v error -show_entries packet=stream_index,pts,dts,pts_time,duration_time,pos -of json " + quoted), nullptr, false);
    if (!read.is_object() || !read.contains("packets")) return streams;
    for (const auto& packet : read["packets"]) {
        const auto index = number(packet, "stream_index");
        // Packets with no index, or an index beyond the listed streams, are dropped.
        if (!index || *index < 0 || *index >= static_cast<int64_t>(streams.size())) continue;
        ProbedPacket p;
        p.pts = number(packet, "pts");
        p.dts = number(packet, "dts");
        // ptsSeconds is filled only when an integer pts exists. A missing duration_time counts as
        // 0 seconds.
        if (p.pts) p.ptsSeconds = std::atof(packet.value("pts_time", "0").c_str());
        p.durationSeconds = std::atof(packet.value("duration_time", "0").c_str());
        if (packet.contains("pos") && packet["pos"].is_string()) p.pos = std::atoll(packet["pos"].get<std::string>().c_str());
        streams[static_cast<size_t>(*index)].packets.push_back(p);
    }
    return streams;
}

std::string timestampFault(const ProbedStream& stream)
{
    std::optional<int64_t> last;
    for (size_t i = 0; i < stream.packets.size(); ++i) {
        const ProbedPacket& p = stream.packets[i];
        const std::string where = stream.type + " packet " + std::to_string(i);
        if (!p.pts) return where + " has no pts";
        if (!p.dts) return where + " has no dts";
        // The first packet without pts or dts, or whose dts goes below the previous one, is
        // reported. An empty string means every packet passed.
        if (last && *p.dts < *last)
            return where + ": dts " + std::to_string(*p.dts) + " after " + std::to_string(*last);
        last = p.dts;
    }
    return {};
}

std::string decodeErrors(const std::filesystem::path& file)
{
    std::string out;
    // ffprobe decodes every frame to list it; the list goes nowhere, the complaints are kept.
    FILE* f = popen(
        inCLocale("ffprobe -v error -show_entries frame=media_type -of csv=p=0 '" + file.string() + "' 2>&1 >/dev/null")
            .c_str(),
        "r");
    if (!f) return "ffprobe did not start";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    // A nonzero exit with nothing said still yields text, so an empty result means a silent,
    // successful run.
    if (pclose(f) != 0 && out.empty()) out = "ffprobe failed without a word";
    return out;
}

}  // namespace zv::testing
