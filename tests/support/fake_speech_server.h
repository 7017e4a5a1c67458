#pragma once
// A stand-in for the speech and language services, run inside the test process on
// 127.0.0.1 (a free port; plain http, or https with a freshly made self-signed
// certificate that no client should trust).
//
// Routes form a table keyed by path. Each route has a handler that checks what arrived
// (the problems it finds are collected as violations, and the request is refused with
// 400) and builds the service's reply, plus switches that change how the reply goes out:
// a status with a chosen body, latency, a hold past the client's time-out, a close before
// the promised length, malformed JSON, audio cut short or replaced by bytes that are not
// audio, and failing the first N requests. Every request is recorded, and the largest
// number of requests handled at once is kept.
//
// addOpenAIRoutes() adds the OpenAI transcription and chat routes, direct and relay.
// Further services add their routes with addRoute().

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace zv::testing {

struct MultipartPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target;  // path with its query, as sent
    // As the server library hands them over: grouped by name, not in wire order (see
    // RawHttpServer for wire order).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                  // empty for a multipart request: see parts
    std::vector<MultipartPart> parts;  // multipart requests, in the order sent

    // The first value of the header (name compared without case), empty when absent.
    std::string header(std::string_view name) const;
    size_t headerCount(std::string_view name) const;
    const MultipartPart* part(std::string_view name) const;
};

struct RouteReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

struct RouteSwitches {
    int status = 0;       // non-zero: answer with this status and `body` instead
    std::string body;
    std::chrono::milliseconds latency{0};  // wait before answering
    bool hold = false;         // answer nothing until the server ends (or releaseHolds)
    std::chrono::milliseconds trickle{0};  // send the body in 8 pieces this far apart
    bool closeEarly = false;   // promise the whole reply, send half of it, close
    // A chunked reply (no stated length) that sends the body again and again and never
    // ends: it stops only when the client goes away.
    bool endless = false;
    // Non-zero: a chunked reply of one byte this far apart (the body in turn, for ever
    // when `endless`).
    std::chrono::milliseconds drip{0};
    bool malformedJson = false;
    bool shortAudio = false;   // an audio reply cut to its first 16 bytes
    bool notAudio = false;     // an audio reply replaced by text
    int failFirst = 0;         // the first N requests after setSwitches get 500 "temporarily unavailable"
    std::string failWhenBodyHas{};  // non-empty: a request whose body holds this text gets 500
    // Non-zero: requests of the route are answered in groups of this many, each group as soon
    // as it is whole (a request waits at most `gatherWait` for its group), so a client that
    // keeps this many requests in flight is never slowed and one sending fewer shows it.
    int gather = 0;
    std::chrono::milliseconds gatherWait{1000};
};

// Checks and answers one request; appends what is wrong with it to `violations`.
using RouteHandler = std::function<RouteReply(const RecordedRequest&, std::vector<std::string>& violations)>;

struct FakeServerOptions {
    bool selfSignedTls = false;
    int workers = 16;
};

// OpenAI: "/v1/audio/transcriptions" and "/v1/chat/completions" need "Authorization:
// Bearer " + key (else 401 with a body that quotes the key sent); the relay paths
// "/v1/openai/transcribe" and "/v1/openai/chat" must carry no Authorization.
// Transcription finds the words as the non-silent spans of the uploaded audio (times
// on a 0.05 s grid, plus 1 µs), names them from `vocabulary` in turn, and ends a word with "."
// when a pause of 0.5 s or more follows it. Chat answers `chatContent` when set, else
// translates every item {"i","text"} of the user message to "[tr] " + text.
struct OpenAIRouteConfig {
    std::string key = "sk-test-0123456789";
    std::vector<std::string> vocabulary = {"Hello", "world", "this", "is", "a", "test"};
    std::string chatContent;
    // When set (and chatContent is empty), the translation of each item, or none to leave the
    // item out of the reply; else "[tr] " + text.
    std::function<std::optional<std::string>(const std::string& text)> translateLine;
    // The "Authorization" the relay paths must carry: "Basic " + base64 of "user:password" for a
    // relay address with a user name and password; empty: none at all.
    std::string relayAuthorization;
};

// Speech synthesis and voice cloning: Fish Audio "/v1/tts" and "/model" (Bearer key) with
// the relay paths "/v1/fish/tts" and "/v1/fish/model" (no Authorization); Cartesia
// "/tts/bytes" and "/voices/clone" (X-API-Key, Cartesia-Version); MiniMax "/v1/t2a_v2",
// "/v1/files/upload" and "/v1/voice_clone" (Bearer key). A wrong key gets 401 quoting it.
// Synthesis answers real audio whose length follows the text: WAV (16-bit, 44.1 kHz) from
// Cartesia, MP3 from Fish Audio, hexadecimal MP3 inside JSON from MiniMax. Clones answer
// the ids below.
struct SynthesisRouteConfig {
    std::string fishKey = "fish-test-key-0001";
    std::string cartesiaKey = "cartesia-test-key-0001";
    std::string minimaxKey = "minimax-test-key-0001";
    std::string fishVoice = "fish-voice-0001";
    std::string cartesiaVoice = "cartesia-voice-0001";
    long long minimaxFileID = 123456789012345LL;
    // As OpenAIRouteConfig's, for the Fish Audio relay paths.
    std::string relayAuthorization;
};

// Records a violation when a relay request's "Authorization" is not `expected` (empty: when it
// has one at all).
void checkRelayAuthorization(const RecordedRequest& r, const std::string& expected, std::vector<std::string>& violations);

// ElevenLabs ("xi-api-key" must be `key`, else 401 quoting what was sent): the dubbing
// upload "/v1/dubbing" (multipart: target_lang, source_lang "auto", num_speakers "1", name,
// file "mic.m4a" of audio/mp4) answering `dubbingID`; its status "/v1/dubbing/" + id, which
// answers `statuses` in turn (the last one repeated); for each of `languages` the
// transcript ".../transcript/" + code (query "format_type=srt") answering `transcript` as
// `transcriptType`, and the audio ".../audio/" + code; the audio without a language
// ".../audio"; and "/v1/text-to-speech/" + voice for each of `voices` (query
// "output_format=mp3_44100_128"), answering MP3 whose length follows the text. The dubbed
// audio is `dubbedSeconds` of MP3.
struct ElevenLabsRouteConfig {
    std::string key = "xi-test-key-0001";
    std::string dubbingID = "dub_0001";
    std::vector<std::string> statuses = {"dubbed"};
    std::vector<std::string> languages = {"es"};
    std::string transcript = "1\n00:00:00,000 --> 00:00:01,500\nHola mundo.\n\n2\n00:00:02,000 --> 00:00:03,000\nAdios.\n";
    std::string transcriptType = "text/plain";
    std::vector<std::string> voices = {"voice_0001"};
    double dubbedSeconds = 3.0;
};

// Seconds of synthesised audio for a line: 0.4 + 0.05 per character, at most 4.
double spokenSeconds(std::string_view text);
// A 16-bit 44.1 kHz mono WAV file of a tone; a MP3 file (with its Xing/Info frame) of one.
std::string makeWavBytes(double seconds);
std::string makeMp3Bytes(double seconds);

class FakeSpeechServer {
public:
    explicit FakeSpeechServer(FakeServerOptions options = {});
    ~FakeSpeechServer();
    FakeSpeechServer(const FakeSpeechServer&) = delete;
    FakeSpeechServer& operator=(const FakeSpeechServer&) = delete;

    // "http://127.0.0.1:" + port (or https).
    std::string baseURL() const;
    int port() const { return port_; }

    void addRoute(const std::string& path, RouteHandler handler);
    void setSwitches(const std::string& path, RouteSwitches switches);

    // The OpenAI transcription and chat routes, direct and relay (see OpenAIRouteConfig).
    void addOpenAIRoutes(const OpenAIRouteConfig& config = OpenAIRouteConfig());
    // The synthesis and clone routes (see SynthesisRouteConfig).
    void addSynthesisRoutes(const SynthesisRouteConfig& config = SynthesisRouteConfig());
    // The ElevenLabs dubbing and speech routes (see ElevenLabsRouteConfig).
    void addElevenLabsRoutes(const ElevenLabsRouteConfig& config = ElevenLabsRouteConfig());

    std::vector<RecordedRequest> requests(const std::string& path = "") const;
    size_t requestCount(const std::string& path = "") const;
    // Waits (up to 10 s) until at least `count` requests to `path` (any path when empty) have
    // arrived, for a client that gave up before the server got round to its request; returns
    // the count then.
    size_t waitForRequests(size_t count, const std::string& path = "") const;
    int peakInFlight() const { return peak_.load(); }
    // The mean number of requests in the server over the time from the first arrival to the
    // last departure (0 before any request).
    double meanInFlight() const;
    std::vector<std::string> violations() const;

    // Lets held requests go (they answer 503).
    void releaseHolds();

private:
    struct Route {
        RouteHandler handler;
        RouteSwitches switches;
        int served = 0;
    };

    struct Outgoing {
        int status = 200;
        std::string contentType;
        std::string body;
        bool closeEarly = false;
        std::chrono::milliseconds trickle{0};
        bool endless = false;
        std::chrono::milliseconds drip{0};
    };
    Outgoing handle(const RecordedRequest& request);
    void countInFlight(int change);

    FakeServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable holdReleased_;
    bool releaseHolds_ = false;
    std::map<std::string, Route> routes_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::string> violations_;
    std::atomic<int> inFlight_{0};
    std::atomic<int> peak_{0};
    // Time-weighted in-flight count (under mutex_).
    std::chrono::steady_clock::time_point firstArrival_{};
    std::chrono::steady_clock::time_point lastChange_{};
    double inFlightSeconds_ = 0;  // integral of the in-flight count over time
    int counted_ = 0;
    struct Gathering {
        int waiting = 0;     // requests waiting for their group to be whole
        uint64_t group = 0;  // the number of groups released so far
    };
    std::map<std::string, Gathering> gatherings_;
    std::condition_variable gathered_;
};

// The non-silent spans (seconds) of an audio file, decoded with the ffmpeg program.
std::vector<std::pair<double, double>> nonSilentSpans(const std::string& audioBytes);

}  // namespace zv::testing
