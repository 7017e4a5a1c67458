#pragma once
// What every speech provider does with the audio a service returned: check that all of it
// is there and decodes, keep it as the line's intermediate file, convert it to the line's
// M4A clip and measure that.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string_view>

#include "base/error.h"
#include "dubbing/pipeline/tts_provider.h"

namespace zv::DubPipeline {

enum class ReplyAudioFormat { wav, mp3 };

// Fails (v5Error, `service` named in the text) unless the bytes are audio of the format
// that is not shorter than its own header states (a WAV data chunk of its stated size,
// where 0xFFFFFFFF, which streaming writers use for "unknown", states nothing; an MP3
// stream of the byte count its Xing/Info frame gives). Decoding is checked separately.
Status checkStatedLength(std::string_view bytes, ReplyAudioFormat format, std::string_view service);

// Checks the bytes as above and that they decode to the end, then writes them to outDir / ("seg_" + index + ".wav" or ".mp3")
// (replacing it whole, never writing through a link), removes an older "seg_" + index +
// ".m4a", converts, and returns the clip with its length. Audio that fails the check
// leaves every file as it was.
Result<DubTTSAudio> storeReplyAudio(std::string_view bytes, ReplyAudioFormat format, std::string_view service,
                                    const std::filesystem::path& outDir, int64_t index, std::stop_token stop);

}  // namespace zv::DubPipeline
