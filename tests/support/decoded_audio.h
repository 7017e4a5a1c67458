#pragma once
// The whole sound of a media file, decoded for measuring (header only: the test programs that
// include it link the media layer).

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "media/audio_reader.h"
#include "media/audio_renderer.h"

namespace zv::testing {

// The audio of `file` as mono samples at `rate`; what was read before a failure, which is
// reported (ADD_FAILURE), so a test that goes on measures nothing it should not.
inline PcmBuffer decodedMono(const std::filesystem::path& file, int rate = 48000)
{
    PcmBuffer pcm;
    pcm.sampleRate = rate;
    pcm.channels = 1;
    auto reader = AudioReader::open(file, -1, rate, 1);
    if (!reader) {
        ADD_FAILURE() << "cannot open " << file;
        return pcm;
    }
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk);
        if (!got) {
            ADD_FAILURE() << "cannot decode " << file;
            return pcm;
        }
        if (*got == 0) break;
        pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + *got);
    }
    return pcm;
}

}  // namespace zv::testing
