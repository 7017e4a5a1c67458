/*
 * Runs an HTTP server, or an HTTPS one with a self-signed certificate, on a loopback port,
 * standing in for the speech services in tests. Each GET or POST is copied into a RecordedRequest
 * and passed to handle(). handle() logs it, finds its route by exact path and applies that route's
 * switches: delay, hold, gathering, forced failures or a fixed status. Otherwise it calls the
 * route's handler, whose reported faults pile up in violations() and are answered with 400. The
 * reply's switches then choose how the body is streamed: whole, in eighths, a byte at a time,
 * looping endlessly or cut short. One mutex guards routes, the request log, violations and
 * in-flight accounting, and releaseHolds(), which the destructor calls first, wakes every held,
 * dripping or gathering request.
 */
#include "support/fake_speech_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <cstring>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv::testing {
namespace {

using Json = nlohmann::ordered_json;

// Equality that ignores case, used for header names.
bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A certificate for 127.0.0.1 signed by its own key: valid in form, trusted by nobody.
std::pair<X509*, EVP_PKEY*> selfSignedCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // 2 means X.509 version 3, since the field counts from 0.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Backdated an hour, so a client whose clock runs slightly behind still finds it valid; it
    // expires a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer set to the subject's own name, which together with signing by its own key makes it
    // self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    return {cert, key};
}

// Accepts only the 8-4-4-4-12 form, with hyphens at 8, 13, 18 and 23 and every other character a
// digit or an uppercase A to F; lowercase hex fails.
bool isUpperUuid(std::string_view text)
{
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Snapped to the 0.05 s grid, plus a microsecond so that a cut to whole milliseconds
// shows the grid's own digits (0.2 is stored just below itself).
double onGrid(double seconds) { return std::round(seconds * 20) / 20 + 1e-6; }

// A direct request must carry exactly one Authorization equal to "Bearer " plus the key, else
// `refusal` gets the service's 401. A relay request never gets a refusal: its faults go to
// `violations` and so end as a 400.
void checkAuthorization(const RecordedRequest& r, bool relay, const OpenAIRouteConfig& config,
                        std::vector<std::string>& violations, std::optional<RouteReply>& refusal)
{
    const std::string& key = config.key;
    const std::string auth = r.header("Authorization");
    if (relay) {
        checkRelayAuthorization(r, config.relayAuthorization, violations);
        return;
    }
    if (r.headerCount("Authorization") != 1 || auth != "Bearer " + key) {
        // Like the real service, the error quotes the key that was sent.
        const std::string sent = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : auth;
        refusal = RouteReply{401, "application/json",
                             Json{{"error", {{"message", "Incorrect API key provided: " + sent + "."},
                                             {"type", "invalid_request_error"},
                                             {"code", "invalid_api_key"}}}}
                                 .dump()};
    }
}

// Checks the upload's form, then builds a word-timed transcript from the audio itself, with one
// word for each non-silent span of the uploaded file.
RouteReply transcriptionReply(const RecordedRequest& r, bool relay, const OpenAIRouteConfig& config,
                              std::vector<std::string>& violations)
{
    std::optional<RouteReply> refusal;
    checkAuthorization(r, relay, config, violations, refusal);
    if (refusal) return *refusal;
    if (r.headerCount("Content-Type") != 1) violations.push_back("Content-Type sent " + std::to_string(r.headerCount("Content-Type")) + " times");
    const std::string type = r.header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=zorvella-";
    // The boundary must be the fixed prefix followed by an uppercase UUID.
    if (type.rfind(prefix, 0) != 0 || !isUpperUuid(type.substr(prefix.size())))
        violations.push_back("unexpected Content-Type: " + type);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"model", "whisper-1"}, {"response_format", "verbose_json"}, {"timestamp_granularities[]", "word"}};
    // Returns here because the checks below index parts 0 to 3.
    if (r.parts.size() != 4) {
        violations.push_back("expected 4 parts, got " + std::to_string(r.parts.size()));
        return {};
    }
    for (size_t k = 0; k < fields.size(); ++k) {
        const MultipartPart& p = r.parts[k];
        if (p.name != fields[k].first || p.data != fields[k].second || !p.fileName.empty() || !p.contentType.empty())
            violations.push_back("part " + std::to_string(k) + " is " + p.name + "=" + p.data);
    }
    const MultipartPart& file = r.parts[3];
    if (file.name != "file" || file.fileName != "mic.m4a" || file.contentType != "audio/mp4")
        violations.push_back("file part is " + file.name + " / " + file.fileName + " / " + file.contentType);
    if (!violations.empty()) return {};

    Json words = Json::array();
    const auto spans = nonSilentSpans(file.data);
    std::string text;
    for (size_t k = 0; k < spans.size(); ++k) {
        // Words cycle through the vocabulary by span index: with {"a","b"} and three spans the
        // words are a, b, a; without a vocabulary each word is "word".
        std::string word = config.vocabulary.empty() ? "word" : config.vocabulary[k % config.vocabulary.size()];
        // A word closes a sentence with a full stop when it is the last one, or when the next span
        // starts 0.5 s or more after this one ends.
        const bool pauseFollows = k + 1 == spans.size() || spans[k + 1].first - spans[k].second >= 0.5;
        if (pauseFollows) word += ".";
        // Example: a span from 0.12 to 0.47 s is reported as 0.100001 and 0.450001.
        words.push_back(Json{{"word", word}, {"start", onGrid(spans[k].first)}, {"end", onGrid(spans[k].second)}});
        text += (text.empty() ? "" : " ") + word;
    }
    return RouteReply{200, "application/json",
                      Json{{"task", "transcribe"}, {"language", "english"}, {"text", text}, {"words", words}}.dump()};
}

// Checks the chat request's shape and answers with one assistant choice whose content is itself a
// JSON text.
RouteReply chatReply(const RecordedRequest& r, bool relay, const OpenAIRouteConfig& config,
                     std::vector<std::string>& violations)
{
    std::optional<RouteReply> refusal;
    checkAuthorization(r, relay, config, violations, refusal);
    if (refusal) return *refusal;
    if (r.headerCount("Content-Type") != 1 || r.header("Content-Type") != "application/json")
        violations.push_back("chat needs exactly one Content-Type: application/json");
    const Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object()) {
        violations.push_back("chat body is not a JSON object");
        return {};
    }
    if (!body.contains("model") || !body["model"].is_string()) violations.push_back("\"model\" is not a text");
    if (!body.contains("messages") || !body["messages"].is_array() || body["messages"].empty()) {
        violations.push_back("\"messages\" is not a list");
        return {};
    }
    std::string user;
    for (const Json& m : body["messages"]) {
        if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content") ||
            !m["content"].is_string()) {
            violations.push_back("a message lacks a text role or content");
            return {};
        }
        // Only the last user message is kept. With none, `user` stays empty and parses to no
        // array, so no translations come back.
        if (m["role"] == "user") user = m["content"].get<std::string>();
    }
    // A non-empty chatContent is sent as it is. Otherwise the user message is read as an array of
    // {i, text} items, and each is translated by translateLine, or given a "[tr] " prefix when
    // translateLine is not set.
    std::string content = config.chatContent;
    if (content.empty()) {
        Json translations = Json::array();
        const Json items = Json::parse(user, nullptr, false);
        if (items.is_array()) {
            for (const Json& item : items) {
                if (!item.is_object() || !item.contains("i") || !item.contains("text") || !item["text"].is_string())
                    continue;
                const std::string text = item["text"].get<std::string>();
                const std::optional<std::string> line =
                    config.translateLine ? config.translateLine(text) : std::optional<std::string>("[tr] " + text);
                // A translateLine that returns nullopt drops that item, and items lacking i or a
                // text are skipped, so the reply can hold fewer lines than were asked for.
                if (line) translations.push_back(Json{{"i", item["i"]}, {"text", *line}});
            }
        }
        content = Json{{"translations", translations}}.dump();
    }
    Json reply{{"id", "chatcmpl-fake"},
               {"object", "chat.completion"},
               {"choices", Json::array({Json{{"index", 0},
                                             {"message", {{"role", "assistant"}, {"content", content}}},
                                             {"finish_reason", "stop"}}})}};
    return RouteReply{200, "application/json", reply.dump()};
}

}  // namespace

// Returns the first header whose name matches regardless of case, or an empty text when none does;
// headerCount tells an absent header from an empty one.
std::string RecordedRequest::header(std::string_view name) const
{
    for (const auto& [n, v] : headers)
        if (sameText(n, name)) return v;
    return {};
}

// Counts duplicates too, which lets the checks insist on exactly one.
size_t RecordedRequest::headerCount(std::string_view name) const
{
    return static_cast<size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return sameText(h.first, name); }));
}

// Returns the first part with that name, matched with its exact case, or null.
const MultipartPart* RecordedRequest::part(std::string_view name) const
{
    for (const MultipartPart& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

// Decodes the upload with ffmpeg to 16 kHz mono 16-bit PCM and returns, in seconds, the stretches
// of loud 10 ms windows; a failed decode gives no spans.
std::vector<std::pair<double, double>> nonSilentSpans(const std::string& audioBytes)
{
    TempDir dir;
    const auto input = dir.write("upload.m4a", audioBytes);
    const auto output = dir / "pcm.raw";
    if (!runFfmpeg({"-i", input.string(), "-f", "s16le", "-ac", "1", "-ar", "16000", output.string()})) return {};
    std::ifstream in(output, std::ios::binary);
    const std::string pcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes make a sample; a last window shorter than 160 samples is ignored.
    const size_t samples = pcm.size() / 2;
    constexpr size_t window = 160;  // 10 ms
    std::vector<bool> loud;
    for (size_t start = 0; start + window <= samples; start += window) {
        double sum = 0;
        for (size_t k = start; k < start + window; ++k) {
            int16_t v = 0;
            std::memcpy(&v, pcm.data() + 2 * k, 2);
            sum += double(v) * double(v);
        }
        // A window counts as loud when its root mean square, in raw 16-bit units, is above 600.
        loud.push_back(std::sqrt(sum / window) > 600);
    }
    std::vector<std::pair<double, double>> spans;
    size_t k = 0;
    while (k < loud.size()) {
        if (!loud[k]) {
            ++k;
            continue;
        }
        size_t end = k;
        // A word may dip for a window or two; only a longer quiet ends it.
        while (end < loud.size() && (loud[end] || (end + 2 < loud.size() && (loud[end + 1] || loud[end + 2])))) ++end;
        // Spans shorter than three windows (30 ms) are dropped.
        if (end - k >= 3) spans.emplace_back(double(k) * 0.01, double(end) * 0.01);
        k = end;
    }
    return spans;
}

FakeSpeechServer::FakeSpeechServer(FakeServerOptions options) : options_(options)
{
    if (options_.selfSignedTls) {
        auto [cert, key] = selfSignedCertificate();
        server_ = std::make_unique<httplib::SSLServer>(cert, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // At least 16 worker threads whatever the options ask: workers 4 gives 16, and 32 gives 32.
    const int workers = std::max(options_.workers, 16);
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };

    auto serve = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        for (const auto& [name, value] : req.headers) {
            // httplib puts the connection's addresses and ports among the headers; they are left
            // out, so the recorded headers are only what the client sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            r.headers.emplace_back(name, value);
        }
        if (reader) {
            // Each part's header opens a new MultipartPart, and the content chunks that follow
            // append to the last one. A body that is not multipart is gathered whole into `body`.
            if (req.is_multipart_form_data()) {
                (*reader)(
                    [&](const httplib::MultipartFormData& file) {
                        r.parts.push_back({file.name, file.filename, file.content_type, {}});
                        return true;
                    },
                    [&](const char* data, size_t n) {
                        if (!r.parts.empty()) r.parts.back().data.append(data, n);
                        return true;
                    });
            } else {
                (*reader)([&](const char* data, size_t n) {
                    r.body.append(data, n);
                    return true;
                });
            }
        }
        // Raises peak_ to the most requests in handling at once. The loop retries until the stored
        // peak is at least `now`, because another thread may raise it in between.
        const int now = ++inFlight_;
        int seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
        // Feeds the time-weighted count behind meanInFlight().
        countInFlight(+1);
        Outgoing out = handle(r);
        res.status = out.status;
        auto shared = std::make_shared<std::string>(std::move(out.body));
        if ((out.endless || out.drip.count() > 0) && !shared->empty()) {
            // Chunked: no length is stated, so only the client can end an endless one.
            res.set_chunked_content_provider(
                out.contentType, [this, shared, endless = out.endless, drip = out.drip](size_t offset,
                                                                                       httplib::DataSink& sink) {
                    // Without endless, the chunked body ends once the whole text is sent. With
                    // endless, offsets wrap around the body, so it repeats until the client stops
                    // reading.
                    if (!endless && offset >= shared->size()) {
                        sink.done();
                        return true;
                    }
                    const size_t at = offset % shared->size();
                    if (drip.count() > 0) {
                        // Wakes early when the server ends, so a dripping reply never holds it.
                        std::unique_lock lock(mutex_);
                        if (holdReleased_.wait_for(lock, drip, [this] { return releaseHolds_; })) return false;
                    }
                    // A drip sends one byte each interval; otherwise the rest of the body from
                    // `at` goes in one write.
                    const size_t n = drip.count() > 0 ? 1 : shared->size() - at;
                    return sink.write(shared->data() + at, n);
                });
        } else if (out.closeEarly) {
            res.set_content_provider(shared->size(), out.contentType,
                                     [shared](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write(shared->data(), shared->size() / 2);
                                         return false;  // closes the connection short of the promised length
                                     });
        } else if (out.trickle.count() > 0 && !shared->empty()) {
            // The body goes in eight pieces of ceil(size/8) bytes, each after a sleep of the
            // trickle gap: a 100-byte body goes as seven 13-byte pieces and one of 9.
            const size_t piece = std::max<size_t>(1, (shared->size() + 7) / 8);
            res.set_content_provider(shared->size(), out.contentType,
                                     [shared, piece, gap = out.trickle](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(gap);
                                         sink.write(shared->data() + offset, std::min(piece, shared->size() - offset));
                                         return true;
                                     });
        } else {
            res.set_content(*shared, out.contentType);
        }
        // The count covers handle() only: httplib calls the content providers after this lambda
        // returns, so time spent streaming is not counted.
        countInFlight(-1);
        --inFlight_;
    };
    // Only GET and POST reach serve, for any path; the route is looked up by exact path in
    // handle().
    server_->Post(R"(/.*)", [serve](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) { serve(req, res, &reader); });
    server_->Get(R"(/.*)", [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, nullptr); });

    // Binds an ephemeral loopback port before the listening thread starts, so port_ and baseURL()
    // are ready when the constructor returns. The loop below gives the thread up to 10 s (2000 × 5
    // ms) to start running.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int k = 0; k < 2000 && !server_->is_running(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeSpeechServer::~FakeSpeechServer()
{
    // Holds and drips are released first, so the handlers waiting on them return and stop() and
    // join() can finish instead of waiting out a 120 s hold.
    releaseHolds();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeSpeechServer::baseURL() const
{
    return std::string(options_.selfSignedTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// With no expected credentials, the relay must receive no Authorization at all; otherwise it must
// receive exactly one, equal to `expected`. Faults are recorded as violations, never answered with
// a refusal.
void checkRelayAuthorization(const RecordedRequest& r, const std::string& expected, std::vector<std::string>& violations)
{
    if (expected.empty()) {
        if (r.headerCount("Authorization") != 0) violations.push_back("the relay received an Authorization header");
    } else if (r.headerCount("Authorization") != 1 || r.header("Authorization") != expected) {
        violations.push_back("the relay did not receive the user name and password of its address");
    }
}

void FakeSpeechServer::addRoute(const std::string& path, RouteHandler handler)
{
    std::lock_guard lock(mutex_);
    // Replaces any handler on the path but keeps its switches and served count.
    routes_[path].handler = std::move(handler);
}

void FakeSpeechServer::setSwitches(const std::string& path, RouteSwitches switches)
{
    std::lock_guard lock(mutex_);
    routes_[path].switches = std::move(switches);
    // Resetting served makes failFirst count from this call: with failFirst 2, the next two
    // requests fail with 500 and the third is handled.
    routes_[path].served = 0;
}

void FakeSpeechServer::addOpenAIRoutes(const OpenAIRouteConfig& config)
{
    // Each handler is installed twice: on the service's own paths, and on the relay paths, where
    // only the authorization check differs.
    for (const bool relay : {false, true}) {
        addRoute(relay ? "/v1/openai/transcribe" : "/v1/audio/transcriptions",
                 [config, relay](const RecordedRequest& r, std::vector<std::string>& v) {
                     return transcriptionReply(r, relay, config, v);
                 });
        addRoute(relay ? "/v1/openai/chat" : "/v1/chat/completions",
                 [config, relay](const RecordedRequest& r, std::vector<std::string>& v) {
                     return chatReply(r, relay, config, v);
                 });
    }
}

std::vector<RecordedRequest> FakeSpeechServer::requests(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    // An empty path selects every recorded request in the order they reached handle(), including
    // requests that had no route.
    for (const RecordedRequest& r : requests_)
        if (path.empty() || r.path == path) out.push_back(r);
    return out;
}

size_t FakeSpeechServer::requestCount(const std::string& path) const { return requests(path).size(); }

// Polls every 10 ms for up to 10 s and returns the last count seen. On time-out that count may be
// short of `count`, so the caller must compare it.
size_t FakeSpeechServer::waitForRequests(size_t count, const std::string& path) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t seen = requestCount(path);
    while (seen < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = requestCount(path);
    }
    return seen;
}

std::vector<std::string> FakeSpeechServer::violations() const
{
    std::lock_guard lock(mutex_);
    return violations_;
}

// Adds counted_ times the time since the last change to inFlightSeconds_, then applies the change;
// the first arrival starts the measured span. Example: one request from 0 s to 2 s and another
// from 1 s to 2 s give 1×1 + 2×1 = 3 request-seconds over a 2 s span, so meanInFlight() returns
// 1.5.
void FakeSpeechServer::countInFlight(int change)
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (counted_ == 0 && change > 0 && firstArrival_ == std::chrono::steady_clock::time_point{}) firstArrival_ = now;
    if (lastChange_ != std::chrono::steady_clock::time_point{})
        inFlightSeconds_ += counted_ * std::chrono::duration<double>(now - lastChange_).count();
    lastChange_ = now;
    counted_ += change;
}

double FakeSpeechServer::meanInFlight() const
{
    std::lock_guard lock(mutex_);
    // Returns zero until some time has passed between the first arrival and the last change.
    const double span = std::chrono::duration<double>(lastChange_ - firstArrival_).count();
    return span > 0 ? inFlightSeconds_ / span : 0;
}

// The flag is set under the mutex before notifying, so a waiter cannot test it and then miss the
// wake-up. Holds and gatherings both wait on it.
void FakeSpeechServer::releaseHolds()
{
    {
        std::lock_guard lock(mutex_);
        releaseHolds_ = true;
    }
    holdReleased_.notify_all();
    gathered_.notify_all();
}

FakeSpeechServer::Outgoing FakeSpeechServer::handle(const RecordedRequest& request)
{
    RouteHandler handler;
    RouteSwitches switches;
    int served = 0;
    {
        std::lock_guard lock(mutex_);
        // Every request is logged before the lookup, so a request with no route still shows in
        // requests(), besides adding a violation.
        requests_.push_back(request);
        auto it = routes_.find(request.path);
        if (it == routes_.end() || !it->second.handler) {
            violations_.push_back("no route for " + request.method + " " + request.path);
            return Outgoing{404, "text/plain", "not found"};
        }
        // Handler and switches are copied out, so the handler runs without the mutex and a
        // setSwitches() call made meanwhile cannot change this request.
        handler = it->second.handler;
        switches = it->second.switches;
        served = ++it->second.served;
    }
    // The steps run in this order: latency, hold, gathering, forced failures, then a fixed status.
    // Only after all of them does the handler run.
    if (switches.latency.count() > 0) std::this_thread::sleep_for(switches.latency);
    if (switches.hold) {
        std::unique_lock lock(mutex_);
        // Answers 503 once released, or after 120 s without a release.
        holdReleased_.wait_for(lock, std::chrono::seconds(120), [this] { return releaseHolds_; });
        return Outgoing{503, "text/plain", "released"};
    }
    if (switches.gather > 0) {
        // A barrier: the request that makes the group whole releases all of it at once and
        // starts the next group. (Waiting for a count of waiters instead would let the first
        // waiters wake to a count already lowered by the last one and sleep on to the time-out.)
        std::unique_lock lock(mutex_);
        Gathering& g = gatherings_[request.path];
        const uint64_t group = g.group;
        if (++g.waiting >= switches.gather) {
            g.waiting = 0;
            ++g.group;
            gathered_.notify_all();
        } else if (!gathered_.wait_for(lock, switches.gatherWait,
                                       [&] { return g.group != group || releaseHolds_; })) {
            // A waiter that times out removes itself from the count, so it cannot help complete a
            // later group.
            --g.waiting;
        }
    }
    // served counts this route's requests since the last setSwitches(). failWhenBodyHas fails any
    // request whose raw body contains that text; multipart uploads fill parts instead, so their
    // body is empty.
    if (served <= switches.failFirst ||
        (!switches.failWhenBodyHas.empty() && request.body.find(switches.failWhenBodyHas) != std::string::npos))
        return Outgoing{500, "application/json", R"({"error":{"message":"temporarily unavailable"}})"};
    // A fixed status skips the handler entirely, so nothing is checked and the reply body is the
    // switch's own.
    if (switches.status != 0)
        return Outgoing{switches.status, "application/json", switches.body, switches.closeEarly, switches.trickle,
                        switches.endless, switches.drip};

    std::vector<std::string> found;
    RouteReply reply = handler(request, found);
    // Any violation turns the reply into a 400 listing them one per line, and they are also kept
    // for violations().
    if (!found.empty()) {
        std::string all;
        for (const std::string& f : found) all += f + "\n";
        std::lock_guard lock(mutex_);
        violations_.insert(violations_.end(), found.begin(), found.end());
        return Outgoing{400, "text/plain", all};
    }
    const bool audio = reply.contentType.rfind("audio/", 0) == 0;
    // Cuts a JSON reply to half its length, keeping at least one character: a 40-character body
    // keeps 20.
    if (switches.malformedJson && reply.contentType == "application/json")
        reply.body = reply.body.substr(0, std::max<size_t>(1, reply.body.size() / 2));
    // shortAudio keeps only the first 16 bytes of an audio reply; notAudio replaces an audio body
    // with plain text.
    if (switches.shortAudio && audio && reply.body.size() > 16) reply.body.resize(16);
    if (switches.notAudio && audio) reply.body = "these bytes are not audio";
    return Outgoing{reply.status, reply.contentType, std::move(reply.body), switches.closeEarly, switches.trickle,
                        switches.endless, switches.drip};
}

}  // namespace zv::testing
