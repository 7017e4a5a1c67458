#pragma once
// What every speech provider does with the audio a service returned: check that all of it
// is there and decodes, keep it as the line's intermediate file, convert it to the line's
// M4A clip and measure that. This is the CPU-bound half of a line (the request is the
// other): callers that run many lines give it its own threads.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stop_token>
#include <string_view>

#include "base/error.h"
#include "dubbing/pipeline/tts_provider.h"

namespace zv::DubPipeline {

using ReplyAudioFormat = DubTTSReply::Format;

// Fails (v5Error, `service` named in the text) unless the bytes are audio of the format
// that is not shorter than its own header states (a WAV data chunk of its stated size,
// where 0xFFFFFFFF, which streaming writers use for "unknown", states nothing; an MP3
// stream of the byte count its Xing/Info frame gives). Decoding is checked separately.
Status checkStatedLength(std::string_view bytes, ReplyAudioFormat format, std::string_view service);

// Checks the reply's audio as above and that it decodes to the end, writes it to
// outDir / ("seg_" + index + ".wav" or ".mp3") (replacing it whole, never writing through
// a link), replaces "seg_" + index + ".m4a" with its conversion (AAC, fast quantiser
// search: the clip is decoded again when the dub is assembled) and returns the clip with
// its length. The audio is decoded once, for the check and the conversion together. Audio
// that fails the check, and a stop, leave every file as it was. Audio longer than `longest`
// seconds is judged as soon as its length is known (stated by its header, or decoded past
// it) and not converted: the result then has an empty url and that length, and every file
// is left as it was.
Result<DubTTSAudio> storeReplyAudio(const DubTTSReply& reply, const std::filesystem::path& outDir, int64_t index,
                                    std::stop_token stop,
                                    double longest = std::numeric_limits<double>::infinity());

}  // namespace zv::DubPipeline
