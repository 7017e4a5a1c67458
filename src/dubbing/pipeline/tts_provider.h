#pragma once
// The speech-provider interface of the dubbing pipeline and the factory that picks the
// provider from the user's setting.
//
// Providers are stateless values: they read every key, model and route setting afresh on
// every call, so one provider may be shared read-only by any number of threads. Calls
// block their thread while the request runs (call them from a worker); `stop` ends a
// request in flight. Concurrent synthesize calls into one folder must use different
// indexes, since the file names come from the index alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/error.h"

namespace zv {

// One synthesised line: the clip "seg_" + index + ".m4a" in the output folder and its
// length in seconds (0 when the length cannot be read). The file belongs to the caller.
struct DubTTSAudio {
    std::filesystem::path url;
    double duration = 0;
};

// What a service answered for one line, before anything is written: the audio file as
// received (over 500 bytes), its kind, and the service's name for error texts.
struct DubTTSReply {
    enum class Format { wav, mp3 };
    std::string audio;
    Format format = Format::mp3;
    std::string service;  // "Cartesia", "Fish" or "MiniMax"; "Fish Audio relay" when the relay answered
};

class DubTTSProvider {
public:
    virtual ~DubTTSProvider() = default;

    // "cartesia", "fish" or "minimax".
    virtual const std::string& name() const = 0;

    // The voice to speak with on this provider's service: the saved clone, or a new clone
    // made from the project's reference audio (then saved). `voiceID` is ignored.
    virtual Result<std::string> cloneVoice(const std::filesystem::path& projectDir, const std::string& voiceID,
                                           std::stop_token stop = {}) const = 0;

    // The request alone: asks the service to speak `text` with `voiceID` and returns its
    // audio, checked for size only; writes nothing. One request, no retry, no log. `prev`
    // and `next` are unused by every provider; only Cartesia sends `lang`. It waits on the
    // network and uses next to no CPU, so a caller bounding requests in flight bounds this.
    virtual Result<DubTTSReply> requestSpeech(const std::string& text, const std::string& voiceID,
                                              const std::optional<std::string>& prev,
                                              const std::optional<std::string>& next, const std::string& lang,
                                              std::stop_token stop = {}) const = 0;

    // requestSpeech, then storeReplyAudio (reply_audio.h): speaks `text` into
    // outDir / ("seg_" + index + ".m4a"), replacing an older clip of that name; the
    // service's own file ("seg_" + index + ".wav" or ".mp3") is left beside it.
    Result<DubTTSAudio> synthesize(const std::string& text, const std::string& voiceID,
                                   const std::optional<std::string>& prev, const std::optional<std::string>& next,
                                   const std::string& lang, const std::filesystem::path& outDir, int64_t index,
                                   std::stop_token stop = {}) const;
};

// "zorvella.ttsProvider" (file "tts_provider"), compared exactly: "cartesia" gives
// CartesiaTTS, "minimax" gives MiniMaxTTS, anything else (empty, "elevenlabs", other
// capitals) gives FishTTS. Never fails.
std::unique_ptr<DubTTSProvider> makeTTSProvider();

}  // namespace zv
