#pragma once
// Measurements on rendered PCM shared by the media tests.

#include <cmath>
#include <cstdint>

#include "media/audio_renderer.h"

namespace zv::testing {

// Root mean square of channel 0 over [from, to) seconds.
inline double rmsBetween(const PcmBuffer& pcm, double from, double to)
{
    const auto a = static_cast<int64_t>(from * pcm.sampleRate);
    const auto b = std::min<int64_t>(static_cast<int64_t>(to * pcm.sampleRate), pcm.frames());
    double sum = 0;
    for (int64_t i = a; i < b; ++i) {
        const double v = pcm.samples[static_cast<size_t>(i * pcm.channels)];
        sum += v * v;
    }
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

// Frequency of a tone on channel 0 over [from, to) seconds, from its rising zero crossings.
inline double toneFrequency(const PcmBuffer& pcm, double from, double to)
{
    const auto a = static_cast<int64_t>(from * pcm.sampleRate);
    const auto b = std::min<int64_t>(static_cast<int64_t>(to * pcm.sampleRate), pcm.frames());
    int crossings = 0;
    for (int64_t i = a + 1; i < b; ++i) {
        const float prev = pcm.samples[static_cast<size_t>((i - 1) * pcm.channels)];
        const float cur = pcm.samples[static_cast<size_t>(i * pcm.channels)];
        if (prev < 0 && cur >= 0) ++crossings;
    }
    return crossings / (static_cast<double>(b - a) / pcm.sampleRate);
}

}  // namespace zv::testing
