/*
 * Changes the length of interleaved float audio to exactly outputFrames per channel while keeping
 * its pitch, using Rubber Band's offline mode. The input is split into one plane per channel,
 * studied whole, then processed in blocks. Output is pulled after each block and once more at the
 * end, then interleaved again. Anything the stretcher delivers past outputFrames is dropped, and
 * frames it never delivers stay zero. Empty input or a zero length gives a zero-filled result.
 */
#include "media/time_stretch.h"

#include <algorithm>

#include <rubberband/RubberBandStretcher.h>

#include "media/media_error.h"

namespace zv {

Result<std::vector<float>> stretchKeepingPitch(std::span<const float> interleaved, int channels, int sampleRate,
                                               int64_t outputFrames)
{
    if (channels <= 0 || sampleRate <= 0 || outputFrames < 0)
        return fail(mediaError(MediaErrorCode::processingFailed, "Invalid time-stretch request"));
    std::vector<float> out(static_cast<size_t>(outputFrames) * channels, 0.0f);
    // Integer division: samples left over after the last whole frame are ignored.
    const auto inputFrames = static_cast<int64_t>(interleaved.size() / channels);
    if (inputFrames == 0 || outputFrames == 0) return out;

    using RubberBand::RubberBandStretcher;
    // A time ratio; for example, 48000 input frames stretched to 96000 give 2.0, while the pitch
    // scale stays 1.0.
    const double ratio = static_cast<double>(outputFrames) / static_cast<double>(inputFrames);
    RubberBandStretcher stretcher(static_cast<size_t>(sampleRate), static_cast<size_t>(channels),
                                  RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner, ratio,
                                  1.0);
    stretcher.setExpectedInputDuration(static_cast<size_t>(inputFrames));

    std::vector<std::vector<float>> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        planes[c].resize(static_cast<size_t>(inputFrames));
        for (int64_t i = 0; i < inputFrames; ++i) planes[c][i] = interleaved[static_cast<size_t>(i * channels + c)];
    }
    constexpr int64_t kBlock = 8192;
    std::vector<const float*> inPtr(static_cast<size_t>(channels));
    for (int64_t pos = 0; pos < inputFrames; pos += kBlock) {
        const int64_t n = std::min(kBlock, inputFrames - pos);
        for (int c = 0; c < channels; ++c) inPtr[c] = planes[c].data() + pos;
        // In offline mode the whole input is studied before any process call, and the last block
        // carries the final flag in both passes.
        stretcher.study(inPtr.data(), static_cast<size_t>(n), pos + n >= inputFrames);
    }

    int64_t written = 0;
    std::vector<std::vector<float>> outPlanes(static_cast<size_t>(channels), std::vector<float>(kBlock));
    std::vector<float*> outPtr(static_cast<size_t>(channels));
    auto retrieveAvailable = [&] {
        for (;;) {
            const int available = stretcher.available();
            if (available <= 0) return;
            // At most one scratch block is taken per retrieve; output past outputFrames is still
            // retrieved, so the stretcher drains, then dropped.
            const auto n = static_cast<size_t>(std::min<int64_t>(available, kBlock));
            for (int c = 0; c < channels; ++c) outPtr[c] = outPlanes[c].data();
            const size_t got = stretcher.retrieve(outPtr.data(), n);
            for (size_t i = 0; i < got && written < outputFrames; ++i, ++written)
                for (int c = 0; c < channels; ++c) out[static_cast<size_t>(written * channels + c)] = outPlanes[c][i];
            if (got == 0) return;
        }
    };
    for (int64_t pos = 0; pos < inputFrames; pos += kBlock) {
        const int64_t n = std::min(kBlock, inputFrames - pos);
        for (int c = 0; c < channels; ++c) inPtr[c] = planes[c].data() + pos;
        stretcher.process(inPtr.data(), static_cast<size_t>(n), pos + n >= inputFrames);
        retrieveAvailable();
    }
    // After the final block the stretcher reports -1 once everything was handed out.
    retrieveAvailable();
    return out;
}

}  // namespace zv
