#pragma once
// The shared pieces of every exchange of the dubbing pipeline with a speech or language
// service: the pipeline's error, the reply check, the JSON POST, the relay routing and
// the reply records of the OpenAI transcription and chat services.
//
// Keys are read through readServiceKey only. They travel in request headers and nowhere
// else: a failure text never carries one (whatever a failure quotes of a reply, whatever the
// reply's status, is masked of the keys in play: quotedServiceText).

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_coding.h"
#include "base/service_text.h"
#include "dubbing/engine/service_hosts.h"
#include "dubbing/pipeline/reply_errors.h"
#include "net/http_client.h"

namespace zv::DubPipeline {

inline constexpr const char* kV5Domain = "Zorvella.DubV5";
inline constexpr int kV5Code = 61;

// Domain "Zorvella.DubV5", code 61, `message` as the readable description.
Error v5Error(std::string message);
// Domain "Zorvella.DubV5", code 61, made with one of the failure texts (l10n failureError).
Error v5Failure(std::string key, std::vector<FailureArg> args = {});
inline Error v5Failure(FailureText failure) { return v5Failure(std::move(failure.key), std::move(failure.args)); }
// The same, followed by what led to it: made with the row `failure.key` + ": %@" (l10n
// failureError with a cause).
Error v5Failure(FailureText failure, Error cause);

using MakeError = std::function<Error(std::string)>;

// Not an HTTP reply: makeError("无效的服务器响应"). A status outside 200–299:
// makeError("HTTP " + status + " " + the body's start as a service's words: at most 300
// bytes, cut on a character boundary, cleaned as base/service_text.h says). Either failure
// carries its key; a status names `service` and quotes what the service said: the message of
// a JSON error envelope, else the body's start (serviceReplyText). Both quotes are masked of
// `keys`, the keys the request carried (requestKeys). A `service` of the relay route (its name
// ends in kRelaySuffix) is told as the relay's answer to that service's request, so a failing
// relay is not taken for a failing service; so is a reply of it that is not HTTP.
Status checkHTTPResponse(const net::HttpResponse& response, const MakeError& makeError, std::string_view service,
                         const ServiceKeys& keys);

// The keys a request carries: the values of its "Authorization" (the bearer's token alone as
// well), "X-API-Key" and "xi-api-key" headers, and the user name and password of its address
// (net::urlCredentials).
ServiceKeys requestKeys(const net::HttpRequest& request);

// The keys a reply of a request with a relay path may echo, for the texts quoted from it
// later (a log line of the reply): `key` and the user name and password of the relay address.
ServiceKeys replyKeys(const std::string& key);

// Sends, then checks the reply with checkHTTPResponse, masking the keys of the request's
// headers in whatever it quotes of a failed reply. Returns the body. A request of the relay
// route (its service's name ends in kRelaySuffix) that fails on the way (refused, reset, a
// certificate, a time-out, a reply too large) is told as the relay's failure, naming the
// service it was asked for.
Result<std::string> sendChecked(const net::HttpRequest& request, const MakeError& makeError,
                                std::stop_token stop = {});

// Who answers a request, as the user knows the service (named when a reply is refused for
// its size or its time), and how large its reply may grow.
struct ReplyLimit {
    std::string service;
    std::size_t maxBytes = net::kMaxTextReplyBytes;
};

// The most bytes a reply of synthesised speech for `text` may hold: room for very slow
// speech of every character as uncompressed 48 kHz stereo audio, twice that when the audio
// comes hex-coded inside JSON. A reply beyond it is no reading of the line.
std::size_t speechReplyBytes(std::string_view text, bool hexCoded = false);

// POSTs `body` as compact JSON with "Content-Type: application/json" first, then
// `headers` in order (a later header of the same name replaces the earlier value), and
// returns the reply body after checkHTTPResponse with v5Error. A body that cannot be
// encoded (a NaN, an infinity) fails before anything is sent; a reply beyond `reply`'s
// limit fails naming its service.
Result<std::string> postJSON(const std::string& url, const net::HttpHeaders& headers, const OrderedJson& body,
                             std::chrono::milliseconds timeout, const ReplyLimit& reply, std::stop_token stop = {});

// The relay base: "zorvella.backendURL" trimmed of white space and line ends, with the user
// name and password the secret store keeps for it (readRelayAddress, which also mends an address
// stored the old way); there is no built-in relay, so an unset base is empty. May wait on the
// keyring: workers only.
std::string relayBaseURL();

// True when the relay base is not empty and `key` is empty or "zorvella.forceBackend" is
// true.
bool usesRelay(const std::string& key);
// The same rule for settings already read: `relayBase` as relayBaseURL() gives it, `force` as
// "zorvella.forceBackend".
bool usesRelay(const std::string& key, const std::string& relayBase, bool force);

// Where one request with a relay path goes, and the headers the route needs.
struct ServiceRoute {
    std::string url;
    net::HttpHeaders headers;  // "Authorization: Bearer " + key on the direct route; none to the relay
    bool relay = false;
    std::string service;  // the service's name, with kRelaySuffix on the relay route
};

// The OpenAI key as readServiceKey reads it ("zorvella.openAIKey", ZORVELLA_OPENAI_KEY,
// "openai.key").
std::string openAIKey();

// Routes an OpenAI request: relay base + relayPath when usesRelay(key), else the OpenAI
// base + directPath with the bearer header. An address that is not https (or http to this
// machine) or not a URL at all is a v5Error; nothing is sent.
Result<ServiceRoute> openAIRoute(const std::string& key, const std::string& directPath, const std::string& relayPath);

// Routes a request of `service` that has a relay path: relay base + relayPath when
// usesRelay(key) (no key header), else the service base + directPath with "Authorization:
// Bearer " + key. A relay address that is not https (or http to this machine) is a
// v5Error; nothing is sent.
Result<ServiceRoute> relayRoute(DubbingEngine::SpeechService service, const std::string& key,
                                const std::string& directPath, const std::string& relayPath);

// A request time-out as the services are given it, or the shorter one tests set.
std::chrono::milliseconds requestTimeout(std::chrono::seconds nominal);
// Replaces every request time-out (tests); none restores the nominal ones.
void overrideRequestTimeouts(std::optional<std::chrono::milliseconds> timeout);

}  // namespace zv::DubPipeline

namespace zv::DubTranscriber {

struct W {
    std::string word;
    double start = 0;
    double end = 0;
    bool operator==(const W&) const = default;
};

// The transcription reply; other keys are ignored.
struct R {
    std::optional<std::vector<W>> words;  // absent or null: none
};

// Strict: "word", "start" and "end" are required in every word.
bool readJson(const Json& json, W& out, std::string& error);
bool readJson(const Json& json, R& out, std::string& error);

}  // namespace zv::DubTranscriber

namespace zv::DubTranslator {

// The chat-completion reply; only the first choice is read.
struct Resp {
    struct Choice {
        struct Msg {
            std::string content;
        };
        Msg message;
    };
    std::vector<Choice> choices;

    // The first choice's content, or the empty text when there is no choice.
    std::string firstContent() const { return choices.empty() ? std::string() : choices.front().message.content; }
};

// Strict: "choices", each choice's "message" and its text "content" are required.
bool readJson(const Json& json, Resp::Choice::Msg& out, std::string& error);
bool readJson(const Json& json, Resp::Choice& out, std::string& error);
bool readJson(const Json& json, Resp& out, std::string& error);

}  // namespace zv::DubTranslator
