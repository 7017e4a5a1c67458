/*
 * Turns a block of interleaved float samples into per-channel power in dB and a 0 to 1 level, and
 * reads the steady clock that throttles the level reports.
 */
#include "capture/mic_level.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zv {

std::vector<double> channelAveragePowers(const AudioSample& block)
{
    // A negative channel count counts as zero and gives an empty result.
    const int channels = std::max(block.channels, 0);
    std::vector<double> sums(static_cast<size_t>(channels), 0.0);
    if (channels == 0) return sums;
    // Samples that do not fill a whole frame are ignored: 7 samples over 2 channels make 3 frames.
    const size_t frames = block.interleaved.size() / static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = block.interleaved[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            sums[static_cast<size_t>(c)] += v * v;
        }
    for (double& s : sums) {
        // A block without a full frame has a mean square of 0, so its power is minus infinity.
        const double meanSquare = frames ? s / static_cast<double>(frames) : 0.0;
        // 10·log10 of the mean square is 20·log10 of the RMS; log10(0) is minus infinity.
        s = 10.0 * std::log10(meanSquare);
    }
    return sums;
}

double micLevel(std::span<const double> channelPowersDb)
{
    if (channelPowersDb.empty()) return 0;
    double highest = channelPowersDb.front();
    for (double v : channelPowersDb) {
        if (std::isnan(v)) return 0;
        highest = std::max(highest, v);
    }
    // Maps -60 dB to 0 and 0 dB to 1 and clamps: -18 dB gives 42 / 60 = 0.7, minus infinity gives
    // 0, anything above 0 dB gives 1.
    const double level = std::max(std::min((highest + 60.0) / 60.0, 1.0), 0.0);
    return std::isnan(level) ? 0 : level;
}

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace zv
