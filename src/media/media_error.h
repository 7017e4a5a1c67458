#pragma once
// Errors of the media layer: one domain, small fixed codes.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zv {

inline constexpr const char* kMediaDomain = "Zorvella.Media";

enum class MediaErrorCode : int {
    openFailed = 1,        // the file cannot be opened or holds no readable media
    noTrack = 2,           // the wanted track or media type is missing
    decodeFailed = 3,      // reading or decoding stopped with an error
    encodeFailed = 4,      // the encoder refused the settings or the samples
    writeFailed = 5,       // the output could not be written, finished or moved into place
    invalidRange = 6,      // an edit was given a range it cannot take (empty, invalid, outside the source)
    incompatibleTrack = 7, // an edit mixed media types
    cancelled = 8,         // the caller's stop token fired
    processingFailed = 9,  // resampling or time-stretching failed
};

Error mediaError(MediaErrorCode code, std::string description);
// A media error whose description ends with FFmpeg's own text for `averror`.
Error mediaError(MediaErrorCode code, std::string_view what, int averror);

// Succeeds when `path` names a regular file (after links), else an open error: a FIFO would
// block the demuxer forever and a device would never end. Checked before every media open.
Status checkMediaFile(const std::filesystem::path& path);

// The error as one line in the form the debug log shows failures:
// Error Domain=<domain> Code=<code> "<description>"
std::string fullDescription(const Error& error);

}  // namespace zv
