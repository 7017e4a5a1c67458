/*
 * Sends the dub's HTTP requests, either directly to a service or through the user's relay, and
 * turns each failure into a kV5Domain error. postJSON encodes a body and calls sendChecked, which
 * runs net::send and rewords a relayed request's transport failure as the relay's.
 * checkHTTPResponse then rejects non-2xx replies, passing the secrets from requestKeys to the
 * helpers that quote the reply body. relayRoute chooses between the relay and the direct address.
 * A process-wide timeout override, guarded by one mutex, replaces the nominal timeouts. The
 * readJson overloads decode transcription and chat replies.
 */
#include "dubbing/pipeline/speech_requests.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "base/service_text.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_hosts.h"
#include "dubbing/engine/service_key_form.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/relay_address.h"
#include "l10n/l10n.h"

namespace zv::DubPipeline {
namespace {

std::mutex& timeoutMutex()
{
    static std::mutex m;
    return m;
}

std::optional<std::chrono::milliseconds>& timeoutOverride()
{
    // Empty means each request keeps its nominal timeout; overrideRequestTimeouts sets it and
    // requestTimeout reads it, both under timeoutMutex.
    static std::optional<std::chrono::milliseconds> value;
    return value;
}

bool isSecretHeader(const std::string& name)
{
    std::string lower;
    // Header names compare case-insensitively, so "Authorization" and "AUTHORIZATION" both count.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "authorization" || lower == "x-api-key" || lower == "xi-api-key";
}

// The transport's failures of a request the relay was to carry, told as the relay's: each
// names the service first, as the transport's own wording does, so the values carry over.
constexpr std::pair<std::string_view, std::string_view> kRelayedTransportFailures[] = {
    {"The request to %@ failed: %@", "The relay could not carry the %@ request: %@"},
    {"The request to %@ timed out.", "The relay did not answer the %@ request in time."},
    {"The request to %@ took longer than %@ in all; it was stopped.",
     "The relay's answer to the %@ request took longer than %@ in all; it was stopped."},
    {"The reply of %@ is larger than %@; reading stopped there.",
     "The relay's reply to the %@ request is larger than %@; reading stopped there."},
};

Error relayedTransportFailure(Error error, const std::string& service)
{
    const auto relayed = relayedService(service);
    // Only a relayed service with a structured failure that has a first argument is reworded;
    // anything else passes through unchanged.
    if (!relayed || !error.failure || error.failure->args.empty()) return error;
    for (const auto& [direct, relayedKey] : kRelayedTransportFailures) {
        // Keys must match exactly; the first match swaps in the relay wording and puts the relayed
        // name in the first argument, keeping the rest, such as the reason or size.
        if (error.failure->key != direct) continue;
        error.failure->key = relayedKey;
        error.failure->args.front() = *relayed;
        break;
    }
    return error;
}

}  // namespace

Error v5Error(std::string message) { return Error{kV5Domain, kV5Code, std::move(message)}; }

Error v5Failure(std::string key, std::vector<FailureArg> args)
{
    return failureError(kV5Domain, kV5Code, std::move(key), std::move(args));
}

Error v5Failure(FailureText failure, Error cause)
{
    return failureError(kV5Domain, kV5Code, std::move(failure.key), std::move(failure.args), std::move(cause));
}

Status checkHTTPResponse(const net::HttpResponse& response, const MakeError& makeError, std::string_view service,
                         const ServiceKeys& keys)
{
    // The relay is the user's own address: its failure is its own, not the service's.
    std::optional<std::string> relayed = relayedService(service);
    // No status means the transport got an answer that was not an HTTP reply.
    if (!response.status) {
        if (relayed)
            return fail(withFailure(makeError("无效的服务器响应"),
                                    "The relay's answer to the %@ request is not an HTTP reply", {std::move(*relayed)}));
        return fail(withFailure(makeError("无效的服务器响应"), "Invalid server response", {}));
    }
    const int status = *response.status;
    // Any 2xx status passes without the body being looked at.
    if (status >= 200 && status <= 299) return {};
    // The log keeps the body's start; the user reads what the service said in it.
    Error error = makeError("HTTP " + std::to_string(status) + " " + quotedServiceText(response.body, keys));
    ServiceText words = serviceReplyText(response.body, keys);
    // When the reply yields no service words, the variant without the trailing text is used;
    // relayed requests name the relay as the one that answered.
    if (relayed) {
        if (words.text.empty())
            return fail(withFailure(std::move(error), "The relay answered HTTP %d to the %@ request",
                                    {std::int64_t{status}, std::move(*relayed)}));
        return fail(withFailure(std::move(error), "The relay answered HTTP %d to the %@ request: %@",
                                {std::int64_t{status}, std::move(*relayed), std::move(words)}));
    }
    if (words.text.empty())
        return fail(withFailure(std::move(error), "%@ answered HTTP %d", {std::string(service), std::int64_t{status}}));
    return fail(withFailure(std::move(error), "%@ answered HTTP %d: %@",
                            {std::string(service), std::int64_t{status}, std::move(words)}));
}

ServiceKeys requestKeys(const net::HttpRequest& request)
{
    ServiceKeys keys;
    for (const auto& [name, value] : request.headers) {
        if (!isSecretHeader(name)) continue;
        keys.add(value);
        // A Bearer value is also added without its prefix, so the bare key is caught on its own
        // too.
        if (value.rfind("Bearer ", 0) == 0) keys.add(std::string_view(value).substr(7));
    }
    // A user name or password embedded in the URL counts as a secret as well.
    for (const std::string& secret : net::urlCredentials(request.url)) keys.add(secret);
    return keys;
}

ServiceKeys replyKeys(const std::string& key)
{
    ServiceKeys keys{key};
    // The relay address's credentials join the single key, since the reply of a relayed request
    // may hold them.
    for (const std::string& secret : net::urlCredentials(relayBaseURL())) keys.add(secret);
    return keys;
}

Result<std::string> sendChecked(const net::HttpRequest& request, const MakeError& makeError, std::stop_token stop)
{
    auto response = net::send(request, stop);
    if (!response) return fail(relayedTransportFailure(std::move(response.error()), request.service));
    if (auto ok = checkHTTPResponse(*response, makeError, request.service, requestKeys(request)); !ok)
        return fail(ok.error());
    return std::move(response->body);
}

std::size_t speechReplyBytes(std::string_view text, bool hexCoded)
{
    // Half a minute of lead and one second per character (slower than anyone speaks), at
    // 48 kHz, two channels of 32-bit samples, plus room for headers and JSON around it.
    constexpr std::size_t kBytesPerSecond = 48'000 * 2 * 4;
    std::size_t characters = 0;
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx).
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // With 10 characters: (30 + 10) × 384,000 = 15,360,000 bytes of audio, plus 1 MiB =
    // 16,408,576. Hex coding doubles only the audio part, giving 31,768,576. The 100,000-character
    // cap bounds the product.
    const std::size_t audio = (30 + std::min<std::size_t>(characters, 100'000)) * kBytesPerSecond;
    return (hexCoded ? 2 * audio : audio) + (std::size_t{1} << 20);
}

Result<std::string> postJSON(const std::string& url, const net::HttpHeaders& headers, const OrderedJson& body,
                             std::chrono::milliseconds timeout, const ReplyLimit& reply, std::stop_token stop)
{
    // Keys go out in declaration order, in compact layout.
    auto encoded = encodeJson(body, JsonKeyOrder::declaration, JsonLayout::compact);
    if (!encoded) return fail(encoded.error());
    net::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = timeout;
    request.service = reply.service;
    request.maxReplyBytes = reply.maxBytes;
    request.headers = {{"Content-Type", "application/json"}};
    // The JSON content type is set first, and the caller's headers are applied after it through
    // setHeader.
    for (const auto& [name, value] : headers) net::setHeader(request.headers, name, value);
    request.body = std::move(*encoded);
    return sendChecked(request, v5Error, stop);
}

std::string relayBaseURL() { return readRelayAddress().full(); }

bool usesRelay(const std::string& key)
{
    return usesRelay(key, relayBaseURL(), SettingsStore::shared().boolValue("zorvella.forceBackend").value_or(false));
}

bool usesRelay(const std::string& key, const std::string& relayBase, bool force)
{
    // The relay is used only when an address is set and either no key is given or the force
    // setting is on; a key without force goes direct.
    return !relayBase.empty() && (key.empty() || force);
}

std::string openAIKey() { return DubbingEngine::readServiceKey(DubbingEngine::ServiceKey::openAI).value; }

Result<ServiceRoute> relayRoute(DubbingEngine::SpeechService service, const std::string& key,
                                const std::string& directPath, const std::string& relayPath)
{
    ServiceRoute route;
    // Read once: the relay's user name and password come from the secret store.
    const std::string relayBase = relayBaseURL();
    // Relayed requests carry no Authorization header, and the relay URL must pass checkServiceURL.
    if (usesRelay(key, relayBase, SettingsStore::shared().boolValue("zorvella.forceBackend").value_or(false))) {
        route.url = relayBase + relayPath;
        route.relay = true;
        route.service = std::string(DubbingEngine::serviceName(service)) + std::string(kRelaySuffix);
        if (!net::checkServiceURL(route.url))
            return fail(v5Failure("The relay address is invalid (https is needed; plain http only to this computer): zorvella.backendURL"));
        return route;
    }
    auto base = DubbingEngine::serviceBaseURL(service);
    // A base-address failure is raised again in the kV5Domain domain, keeping its description and
    // failure text.
    if (!base) return fail(Error{kV5Domain, kV5Code, base.error().description, base.error().failure});
    route.url = *base + directPath;
    route.service = DubbingEngine::serviceName(service);
    route.headers = {{"Authorization", "Bearer " + key}};
    return route;
}

Result<ServiceRoute> openAIRoute(const std::string& key, const std::string& directPath, const std::string& relayPath)
{
    return relayRoute(DubbingEngine::SpeechService::openAI, key, directPath, relayPath);
}

std::chrono::milliseconds requestTimeout(std::chrono::seconds nominal)
{
    std::lock_guard lock(timeoutMutex());
    // A set override replaces the nominal timeout of every request; nullopt restores each nominal
    // value.
    return timeoutOverride().value_or(std::chrono::duration_cast<std::chrono::milliseconds>(nominal));
}

void overrideRequestTimeouts(std::optional<std::chrono::milliseconds> timeout)
{
    std::lock_guard lock(timeoutMutex());
    timeoutOverride() = timeout;
}

}  // namespace zv::DubPipeline

namespace zv::DubTranscriber {

bool readJson(const Json& json, W& out, std::string& error)
{
    JsonObjectReader r(json);
    // All three fields are required; finish reports any that is missing.
    r.required("word", out.word).required("start", out.start).required("end", out.end);
    return r.finish(error);
}

bool readJson(const Json& json, R& out, std::string& error)
{
    JsonObjectReader r(json);
    // A reply without "words" still reads.
    r.optional("words", out.words);
    return r.finish(error);
}

}  // namespace zv::DubTranscriber

namespace zv::DubTranslator {

bool readJson(const Json& json, Resp::Choice::Msg& out, std::string& error)
{
    JsonObjectReader r(json);
    r.required("content", out.content);
    return r.finish(error);
}

bool readJson(const Json& json, Resp::Choice& out, std::string& error)
{
    JsonObjectReader r(json);
    r.required("message", out.message);
    return r.finish(error);
}

bool readJson(const Json& json, Resp& out, std::string& error)
{
    JsonObjectReader r(json);
    // Each level is required: choices, then message, then content.
    r.required("choices", out.choices);
    return r.finish(error);
}

}  // namespace zv::DubTranslator
