/*
 * Installs fake dubbing and text-to-speech routes on the fake server, each checking a request's
 * key, method, query, headers and body against what the client is expected to send. A route that
 * finds a fault pushes a text into the violation list it is given and returns an empty reply,
 * which the server's handle() turns into a 400 carrying those texts. A wrong key is answered with
 * a 401 instead. The config is copied into every handler, and one poll counter is shared by all
 * copies of the job handler, so successive polls walk through the configured statuses.
 */
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "support/fake_speech_server.h"

namespace zv::testing {
namespace {

using Json = nlohmann::ordered_json;

// Passes (nullopt) only when exactly one xi-api-key header is sent and it equals the key; header
// names match regardless of case. Otherwise the 401 body echoes what was sent, which is empty when
// no header came.
std::optional<RouteReply> keyRefusal(const RecordedRequest& r, const std::string& key)
{
    if (r.headerCount("xi-api-key") == 1 && r.header("xi-api-key") == key) return std::nullopt;
    return RouteReply{401, "application/json",
                      Json{{"detail", {{"status", "invalid_api_key"}, {"message", "bad key: " + r.header("xi-api-key")}}}}.dump()};
}

// Compares everything after the first '?' with `query` exactly; expecting "" demands no query, and
// a bare trailing '?' also passes.
void expectQuery(const RecordedRequest& r, const std::string& query, std::vector<std::string>& v)
{
    const size_t at = r.target.find('?');
    const std::string sent = at == std::string::npos ? std::string() : r.target.substr(at + 1);
    if (sent != query) v.push_back("query of " + r.path + " is \"" + sent + "\", not \"" + query + "\"");
}

void expectMethod(const RecordedRequest& r, const char* method, std::vector<std::string>& v)
{
    if (r.method != method) v.push_back(r.path + " needs " + method + ", got " + r.method);
}

// Parts must come in this order: four plain fields, then the upload. An empty expected value, as
// for target_lang, accepts any text, and target_lang is then checked against the served languages
// instead.
RouteReply createReply(const RecordedRequest& r, const ElevenLabsRouteConfig& c, std::vector<std::string>& v)
{
    if (auto refusal = keyRefusal(r, c.key)) return *refusal;
    expectMethod(r, "POST", v);
    const std::string type = r.header("Content-Type");
    if (r.headerCount("Content-Type") != 1 || type.rfind("multipart/form-data; boundary=zorvella-", 0) != 0)
        v.push_back("unexpected Content-Type: " + type);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"target_lang", ""}, {"source_lang", "auto"}, {"num_speakers", "1"}, {"name", "Zorvella dub"}};
    // Returns here because the checks below index parts 0 to 4.
    if (r.parts.size() != 5) {
        v.push_back("expected 5 parts, got " + std::to_string(r.parts.size()));
        return {};
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const MultipartPart& p = r.parts[i];
        if (p.name != fields[i].first || !p.fileName.empty() || !p.contentType.empty())
            v.push_back("part " + std::to_string(i) + " is " + p.name);
        else if (!fields[i].second.empty() && p.data != fields[i].second)
            v.push_back(p.name + " is " + p.data);
    }
    if (std::find(c.languages.begin(), c.languages.end(), r.parts[0].data) == c.languages.end())
        v.push_back("target_lang " + r.parts[0].data + " not served");
    const MultipartPart& file = r.parts[4];
    if (file.name != "file" || file.fileName != "mic.m4a" || file.contentType != "audio/mp4" || file.data.empty())
        v.push_back("bad file part");
    if (!v.empty()) return {};
    return RouteReply{200, "application/json", Json{{"dubbing_id", c.dubbingID}, {"expected_duration_sec", 12.5}}.dump()};
}

}  // namespace

void FakeSpeechServer::addElevenLabsRoutes(const ElevenLabsRouteConfig& config)
{
    // Each lambda captures its own copy, so the caller's config need not outlive this call.
    const ElevenLabsRouteConfig c = config;
    addRoute("/v1/dubbing", [c](const RecordedRequest& r, std::vector<std::string>& v) { return createReply(r, c, v); });

    // The poll count is shared so every copy of the job lambda sees one count; the mutex guards it
    // because the server's worker threads can poll at once.
    auto polls = std::make_shared<int>(0);
    auto pollMutex = std::make_shared<std::mutex>();
    const std::string job = "/v1/dubbing/" + c.dubbingID;
    addRoute(job, [c, polls, pollMutex](const RecordedRequest& r, std::vector<std::string>& v) {
        if (auto refusal = keyRefusal(r, c.key)) return *refusal;
        expectMethod(r, "GET", v);
        std::lock_guard lock(*pollMutex);
        // The k-th poll gets the k-th status and, past the end, the last one: with statuses
        // {"dubbing", "dubbed"}, three polls see dubbing, dubbed, dubbed.
        const size_t k = std::min<size_t>(size_t(*polls), c.statuses.size() - 1);
        ++*polls;
        return RouteReply{200, "application/json",
                          Json{{"dubbing_id", c.dubbingID}, {"name", "Zorvella dub"}, {"status", c.statuses[k]}}.dump()};
    });

    auto audio = [c](const RecordedRequest& r, std::vector<std::string>& v) {
        if (auto refusal = keyRefusal(r, c.key)) return *refusal;
        expectMethod(r, "GET", v);
        expectQuery(r, "", v);
        return RouteReply{200, "audio/mpeg", makeMp3Bytes(c.dubbedSeconds)};
    };
    // The same handler answers the bare audio path and each language's audio path.
    addRoute(job + "/audio", audio);
    for (const std::string& lang : c.languages) {
        addRoute(job + "/audio/" + lang, audio);
        addRoute(job + "/transcript/" + lang, [c](const RecordedRequest& r, std::vector<std::string>& v) {
            if (auto refusal = keyRefusal(r, c.key)) return *refusal;
            expectMethod(r, "GET", v);
            expectQuery(r, "format_type=srt", v);
            return RouteReply{200, c.transcriptType, c.transcript};
        });
    }
    for (const std::string& voice : c.voices) {
        addRoute("/v1/text-to-speech/" + voice, [c](const RecordedRequest& r, std::vector<std::string>& v) {
            if (auto refusal = keyRefusal(r, c.key)) return *refusal;
            expectMethod(r, "POST", v);
            expectQuery(r, "output_format=mp3_44100_128", v);
            if (r.headerCount("Content-Type") != 1 || r.header("Content-Type") != "application/json")
                v.push_back("needs one Content-Type: application/json");
            // Parsed without exceptions: bad JSON gives a discarded value, which fails
            // is_object().
            const Json body = Json::parse(r.body, nullptr, false);
            if (!body.is_object() || !body.contains("text") || !body["text"].is_string()) {
                v.push_back("body has no text \"text\"");
                return RouteReply{};
            }
            if (body.value("model_id", "") != "eleven_multilingual_v2") v.push_back("model_id wrong");
            const Json settings = body.value("voice_settings", Json::object());
            // Compared exactly, so the client must send these very numbers; a missing stability or
            // similarity_boost reads as 0.0 and fails.
            if (settings.value("stability", 0.0) != 0.75 || settings.value("similarity_boost", 0.0) != 0.8 ||
                !settings.contains("style") || settings["style"] != 0)
                v.push_back("voice_settings wrong");
            // The neighbouring lines are optional, but when sent they must be non-empty texts.
            for (const char* neighbour : {"previous_text", "next_text"})
                if (body.contains(neighbour) && (!body[neighbour].is_string() || body[neighbour].get<std::string>().empty()))
                    v.push_back(std::string(neighbour) + " present but empty");
            if (!v.empty()) return RouteReply{};
            return RouteReply{200, "audio/mpeg", makeMp3Bytes(spokenSeconds(body["text"].get<std::string>()))};
        });
    }
}

}  // namespace zv::testing
