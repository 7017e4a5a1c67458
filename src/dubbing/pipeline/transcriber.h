#pragma once
// Transcription of the microphone track with word times, and the project's word cache
// "transcript.words.json", which answers every later request of the project while it
// holds at least one word.
//
// Both block their thread while the request runs (call them from a worker); `stop` ends
// a request in flight.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "dubbing/pipeline/speech_requests.h"
#include "model/dub_word.h"

namespace zv::DubTranscriber {

using StepCallback = std::function<void(const std::string&)>;

// The message when there is neither an OpenAI key nor a relay.
extern const char* const kNoKeyMessage;

// Sends the audio file (as "mic.m4a") to the transcription service and returns its words
// in order, a blank put before a word that starts with an ASCII letter or digit when the
// word before ends with one.
Result<std::vector<DubWord>> transcribe(const std::filesystem::path& audio, std::stop_token stop = {});

// The words of "transcript.words.json" in `projectDir` when it holds at least one; else
// calls onStep("transcribe"), transcribes, stores the words (also none) and returns them.
// A failed transcription leaves the cache file as it was.
Result<std::vector<DubWord>> transcribeCached(const std::filesystem::path& audio,
                                              const std::filesystem::path& projectDir,
                                              const StepCallback& onStep = {}, std::stop_token stop = {});

// The blank rule applied to the service's words in order (exposed for tests).
std::vector<DubWord> wordsFromReply(const std::vector<W>& words);

}  // namespace zv::DubTranscriber
