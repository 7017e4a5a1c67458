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

// The failure text (its key) when there is neither an OpenAI key nor a relay.
extern const char* const kNoKeyMessage;

// Sends the audio file (as "mic.m4a") to the transcription service and returns its words
// in the order of their starts (the reply's order among equal starts), a blank put before a
// word that starts with an ASCII letter or digit when the word before ends with one.
Result<std::vector<DubWord>> transcribe(const std::filesystem::path& audio, std::stop_token stop = {});

// The words of "transcript.words.json" in `projectDir` when it holds at least one; else
// calls onStep("transcribe"), transcribes, stores the words (also none) and returns them.
// A failed transcription leaves the cache file as it was. Either way the words are those
// of wordsInRecording for the length of `audio` (a warning line in the debug log counts
// the words dropped).
Result<std::vector<DubWord>> transcribeCached(const std::filesystem::path& audio,
                                              const std::filesystem::path& projectDir,
                                              const StepCallback& onStep = {}, std::stop_token stop = {});

// The blank rule applied to the service's words in order (exposed for tests).
std::vector<DubWord> wordsFromReply(const std::vector<W>& words);

// The words in the order of their starts, none outside the transcribed audio of `length`
// seconds: a word with a time that is not finite, or that ends before 0 or starts at or
// after `length`, is dropped and counted in `dropped`; the others are cut to [0, length],
// an end before its start set to the start. A `length` that is not above 0 or not finite
// (unknown) cuts nothing at the end. A service can answer words out of order or beyond the
// audio it was sent; laid as they came they would make a dub longer than the recording.
std::vector<DubWord> wordsInRecording(std::vector<DubWord> words, double length, size_t& dropped);

}  // namespace zv::DubTranscriber
