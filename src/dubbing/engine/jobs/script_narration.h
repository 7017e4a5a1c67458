#pragma once
// A narration track spoken from a typed script by the chosen speech provider.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"

namespace zv::DubbingEngine {

// The sentence pieces of one line, in order, each ending at "。", "!", "?", "." or ";"
// (kept), the text after the last one forming the last piece. Nothing is trimmed.
std::vector<std::string> splitScriptSentences(const std::string& line);

// Saves the trimmed script as "narration.txt", speaks it in chunks of at most 2400
// characters (whole sentences, except a longer single sentence) into "tts_tmp", joins the
// clips without pauses and exports "dub_narration.m4a", which replaces an earlier file
// only once complete. "tts_tmp" is removed on every path. `onStep` gets "tts k/n".
Result<std::filesystem::path> generateNarration(const std::filesystem::path& projectDir, const std::string& script,
                                                const std::string& voiceID,
                                                const std::function<void(const std::string&)>& onStep = {},
                                                std::stop_token stop = {});

}  // namespace zv::DubbingEngine
