/*
 * Joins provider, voice and text with "|" and hashes them for a clip's cache key, reads an audio
 * file's length through MediaAsset, and turns hex text into bytes one digit pair at a time.
 */
#include "dubbing/pipeline/synthesis_helpers.h"

#include <cmath>

#include "base/sha256.h"
#include "media/media_asset.h"

namespace zv::DubPipeline {
namespace {

// Gives 0–15 for a hex digit of either case; -1 marks any other character, which dataFromHex takes
// as failure.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string sentenceCacheKey(std::string_view provider, std::string_view voice, std::string_view text)
{
    std::string joined;
    joined.reserve(provider.size() + voice.size() + text.size() + 2);
    joined.append(provider).append("|").append(voice).append("|").append(text);
    // Twelve hex digits name a clip in the per-line cache.
    return sha256Hex(joined).substr(0, 12);
}

double audioDuration(const std::filesystem::path& file)
{
    auto asset = MediaAsset::open(file);
    if (!asset || !(*asset)->firstTrack(MediaType::audio)) return 0;
    const MediaTime duration = (*asset)->duration();
    if (!duration.isValid()) return 0;
    const double seconds = duration.seconds();
    // A NaN, infinite or non-positive duration falls to 0, so it reads the same as a file with no
    // sound.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

std::optional<std::string> dataFromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t k = 0; k < hex.size(); k += 2) {
        const int high = hexValue(hex[k]);
        const int low = hexValue(hex[k + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Example: "4f" gives high 4 and low 15, so the byte is 4*16+15 = 79.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace zv::DubPipeline
