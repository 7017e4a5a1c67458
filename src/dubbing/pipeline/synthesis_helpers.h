#pragma once
// Small helpers of speech synthesis: the content key of a cached sentence clip, the
// duration of an audio file, and the bytes of a hexadecimal audio text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::DubPipeline {

// The first 6 bytes of SHA-256(provider + "|" + voice + "|" + text), as 12 lower-case
// hexadecimal digits. Nothing is escaped, so a "|" inside a text may collide by design.
std::string sentenceCacheKey(std::string_view provider, std::string_view voice, std::string_view text);

// Seconds of the file's audio; 0 for a missing file, a file that is not media, a file
// without sound, or a duration that cannot be read or is not finite.
double audioDuration(const std::filesystem::path& file);

// The bytes of a text of hexadecimal digit pairs (either case); none for an odd length
// or any other character.
std::optional<std::string> dataFromHex(std::string_view hex);

}  // namespace zv::DubPipeline
