#pragma once
// Peak waveforms of a media file's first audio track, cached beside the project's files.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace zv::PlaybackEngine {

// True when `key` may become part of a cache file name: ASCII letters, digits, "-" and "_" only.
bool isSafeWaveformKey(const std::string& key);

// `bins` peak values of the first audio track of `source`, each 0 .. 1 after scaling the
// loudest bin to 1 (a file whose loudest bin is 0.0001 or less keeps its raw values).
//
// Cache: `cacheDir / ("wave_" + key + ".json")`, one compact JSON array of numbers. It is
// returned as it is when its modification time is at or after the source's and it holds
// exactly `bins` numbers; otherwise the waveform is computed from the file and the cache
// rewritten (atomically). A key that is not safe for a file name (isSafeWaveformKey)
// neither reads nor writes a cache. Never fails: an unreadable file, a file without audio,
// bins of 0 or less (without a valid cache) or a stop request give an empty list, and
// write nothing. Reading runs on the calling thread (a worker: this blocks).
std::vector<float> waveform(const std::filesystem::path& source, int bins, const std::string& key,
                            const std::filesystem::path& cacheDir, std::stop_token stop = {});

}  // namespace zv::PlaybackEngine
