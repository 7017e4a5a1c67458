#pragma once
// The client of the ElevenLabs service: cloud dubbing jobs (upload, wait, transcript,
// dubbed audio) and text-to-speech of one line.
//
// Every operation blocks its calling thread and ends early when `stop` is triggered (the
// request in flight and the wait between polls alike). No state is kept between calls and
// nothing is retried. Dubbing identifiers, language codes and voice identifiers go into
// request paths (and file names) as they are, so each is checked first (ASCII letters,
// digits, "-" and "_"); a key that cannot be sent as it is (see checkElevenLabsKey) is
// refused before anything is sent.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "base/json_coding.h"

namespace zv::DubbingEngine {

// The creation reply; other members are ignored.
struct R {
    std::string dubbing_id;
};
// The status reply; other members are ignored.
struct S {
    std::string status;
};
bool readJson(const Json& json, R& out, std::string& error);
bool readJson(const Json& json, S& out, std::string& error);

// "zorvella.elevenLabsKey" as stored (secret store), not trimmed; empty when absent.
std::string elevenLabsKey();
// Fails (dubbing error naming ElevenLabs and the fault, never the key) for a key holding a
// line break or NUL, longer than kMaxServiceKeyBytes, or not UTF-8 text.
Status checkElevenLabsKey(const std::string& key);

// Appends one text part of a multipart form: "--" boundary, the Content-Disposition line
// naming the part, a blank line, the value, CR LF.
void appendFormField(std::string& body, const std::string& boundary, const std::string& name,
                     const std::string& value);

// Uploads the audio file as a new dubbing job into `targetLang`; returns its identifier.
Result<std::string> createDubbing(const std::filesystem::path& audio, const std::string& targetLang,
                                  const std::string& key, std::stop_token stop = {});

// Polls the job (one poll after each wait, at most 240) until it is dubbed.
Status waitForDubbing(const std::string& dubbingID, const std::string& key, std::stop_token stop = {});

// The job's transcript in `lang` as SRT text.
Result<std::string> fetchDubbingTranscript(const std::string& dubbingID, const std::string& lang,
                                           const std::string& key, std::stop_token stop = {});

// Downloads the dubbed audio into `destination`. The body goes to a temporary file beside
// it, must decode to the end, and only then replaces `destination`: a failed download
// leaves an earlier file as it was.
Status downloadDubbedAudio(const std::string& dubbingID, const std::string& lang, const std::string& key,
                           const std::filesystem::path& destination, std::stop_token stop = {});

// Speaks one line in `voice` (MP3, 44.1 kHz, 128 kbit/s). Empty neighbour texts are left out.
Result<std::string> elevenLabsTTS(const std::string& text, const std::string& voice,
                                  const std::optional<std::string>& previous,
                                  const std::optional<std::string>& next, std::stop_token stop = {});

// The wait before each poll; tests shorten it. None restores 5 s.
std::chrono::milliseconds pollInterval();
void overridePollInterval(std::optional<std::chrono::milliseconds> interval);

}  // namespace zv::DubbingEngine
