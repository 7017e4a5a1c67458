#pragma once
// A whole cloud dubbing job for one language: upload the project's microphone track, wait
// for the service, keep its transcript and dubbed audio in the project folder.

#include <filesystem>
#include <stop_token>
#include <string>

#include "base/error.h"

namespace zv::DubbingEngine {

// Writes "dub_" + lang + ".id", ".srt" (when the transcript arrives), ".mp3" and ".m4a" into
// `projectDir` and returns the ".m4a". Blocks; `stop` ends it at the next request or wait.
Result<std::filesystem::path> runCloudDubbing(const std::filesystem::path& projectDir, const std::string& lang,
                                              std::stop_token stop = {});

}  // namespace zv::DubbingEngine
