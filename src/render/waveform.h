#pragma once
// Peak waveforms of a media file's first audio track, cached beside the project's files.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace zv::PlaybackEngine {

// True when `key` may become part of a cache file name: ASCII letters, digits, "-" and "_" only.
bool isSafeWaveformKey(const std::string& key);

// The peaks of one audio file, spread evenly over the file's own length: value i of n stands
// for the seconds [i, i + 1) × seconds / n of that file (not of the recording it plays with).
struct Waveform {
    std::vector<float> peaks;
    double seconds = 0;  // 0: unknown (cached, of a file that states no length)
    bool operator==(const Waveform&) const = default;
};

// `bins` peak values of the first audio track of `source`, each 0 .. 1 after scaling the
// loudest bin to 1 (a file whose loudest bin is 0.0001 or less keeps its raw values), with
// the seconds they spread over: the track's samples up to the length the file states (an
// AAC decoder hands out padding after it), all of them when it states none.
//
// Cache: `cacheDir / ("wave_" + key + ".json")`, one compact JSON array of numbers. It is
// returned as it is when its modification time is at or after the source's and it holds
// exactly `bins` numbers; otherwise the waveform is computed from the file and the cache
// rewritten (atomically). A key that is not safe for a file name (isSafeWaveformKey)
// neither reads nor writes a cache. A cached waveform takes the length the file states.
// Never fails: an unreadable file, a file without audio, bins of 0 or less (without a valid
// cache) or a stop request give no peaks, and write nothing. Reading runs on the calling
// thread (a worker: this blocks).
Waveform waveform(const std::filesystem::path& source, int bins, const std::string& key,
                  const std::filesystem::path& cacheDir, std::stop_token stop = {});

}  // namespace zv::PlaybackEngine
