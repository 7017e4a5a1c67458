/*
 * Talks to the ElevenLabs service. A cloud dubbing job is created from an uploaded recording and
 * polled until it reports "dubbed"; its transcript and audio are then fetched by the job
 * identifier it returned. elevenLabsTTS speaks one text in one voice. Every request is built by
 * request(), which carries the key in "xi-api-key" and takes its address from the configured
 * service base. Each public call checks the key and every identifier it puts into a path before
 * sending anything. The polling interval is process-wide atomic state, replaceable through
 * overridePollInterval.
 */
#include "dubbing/engine/jobs/elevenlabs_client.h"

#include "base/service_text.h"

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "base/file_io.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/service_hosts.h"
#include "dubbing/engine/service_key_form.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/speech_requests.h"
#include "media/audio_reader.h"
#include "net/http_client.h"
#include "net/multipart.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// At the default interval of 5000 ms, 240 polls wait about 20 minutes before the job counts as
// timed out.
constexpr int kMaxPolls = 240;
// The whole dubbed recording as MP3: hours of it at the service's bit rate.
constexpr size_t kMaxDubbedAudioBytes = size_t{256} << 20;
// Milliseconds set by overridePollInterval, where -1 means unset. It is atomic because it may be
// set on one thread while another polls.
std::atomic<long long> pollOverrideMs{-1};

std::chrono::milliseconds timeout(std::chrono::seconds nominal) { return DubPipeline::requestTimeout(nominal); }

// Fails without sending when no ElevenLabs base address is available. Otherwise `path` is appended
// as it is, so callers must already have checked each identifier in it.
Result<std::string> url(const std::string& path)
{
    auto base = serviceBaseURL(SpeechService::elevenLabs);
    if (!base) return fail(base.error());
    return *base + path;
}

// The headers start with the key alone; callers append others, such as Content-Type.
net::HttpRequest request(std::string method, std::string address, const std::string& key,
                         std::chrono::seconds nominal)
{
    net::HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(address);
    r.timeout = timeout(nominal);
    r.service = serviceName(SpeechService::elevenLabs);
    r.headers = {{"xi-api-key", key}};
    return r;
}

Result<std::string> get(const std::string& path, const std::string& key, std::chrono::seconds nominal,
                        std::stop_token stop)
{
    auto address = url(path);
    if (!address) return fail(address.error());
    return DubPipeline::sendChecked(request("GET", *address, key, nominal), dubError, stop);
}

// Refuses an identifier that would change the request path or a file name.
Status checkPathPart(const std::string& value, const char* what)
{
    // Runs the same test as checkFileNamePart but with its own texts, including one for a dubbing
    // job identifier. An unknown label falls back to the label plus a fixed suffix.
    if (isSafeFileNamePart(value)) return {};
    const std::string_view subject(what);
    if (subject == "语言代码")
        return fail(dubFailure("The language code is invalid (only letters, digits, \"-\" and \"_\" are allowed)"));
    if (subject == "声音 ID")
        return fail(dubFailure("The voice ID is invalid (only letters, digits, \"-\" and \"_\" are allowed)"));
    if (subject == "配音任务 ID")
        return fail(dubFailure("The dubbing job ID is invalid (only letters, digits, \"-\" and \"_\" are allowed)"));
    return fail(dubError(std::string(what) + "无效(只允许字母、数字、\"-\"、\"_\")"));
}

Status writeAll(int fd, std::string_view bytes)
{
    // Loops because write may take only part of the bytes, and retries a call interrupted by a
    // signal.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error{kIoDomain, errno, std::string("Cannot write ") + std::strerror(errno)});
        }
        bytes.remove_prefix(size_t(n));
    }
    return {};
}

// True when the file decodes to its end and holds sound.
bool decodesWhole(const fs::path& file)
{
    // Decodes the whole file, so a truncated reply fails. Any read error gives false, and so does
    // a file that opens but yields no frames.
    auto reader = AudioReader::open(file, -1, 0, 0);
    if (!reader) return false;
    std::vector<float> buffer(8192);
    long long frames = 0;
    for (;;) {
        auto got = (*reader)->read(buffer);
        if (!got) return false;
        if (*got == 0) break;
        frames += *got;
    }
    return frames > 0;
}

}  // namespace

// The creation reply must hold "dubbing_id"; a poll reply must hold "status".
bool readJson(const Json& json, R& out, std::string& error)
{
    JsonObjectReader r(json);
    r.required("dubbing_id", out.dubbing_id);
    return r.finish(error);
}

bool readJson(const Json& json, S& out, std::string& error)
{
    JsonObjectReader r(json);
    r.required("status", out.status);
    return r.finish(error);
}

std::string elevenLabsKey() { return userSetting("zorvella.elevenLabsKey"); }

// serviceKeyProblem gives the failure text for a key that is wrong, if there is one.
Status checkElevenLabsKey(const std::string& key)
{
    if (auto problem = serviceKeyProblem("ElevenLabs", key)) return fail(dubFailure(*problem));
    return {};
}

// Writes one text part: boundary, disposition, blank line, value, CRLF. The caller adds the
// closing boundary after the last part.
void appendFormField(std::string& body, const std::string& boundary, const std::string& name, const std::string& value)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

Result<std::string> createDubbing(const fs::path& audio, const std::string& targetLang, const std::string& key,
                                  std::stop_token stop)
{
    if (auto ok = checkPathPart(targetLang, "语言代码"); !ok) return fail(ok.error());
    if (auto ok = checkLanguageCode(targetLang); !ok) return fail(ok.error());
    if (auto ok = checkElevenLabsKey(key); !ok) return fail(ok.error());
    auto bytes = readFileBytes(audio);
    if (!bytes) return fail(bytes.error());
    auto address = url("/v1/dubbing");
    if (!address) return fail(address.error());

    const std::string boundary = net::MultipartBody::newBoundary();
    net::HttpRequest r = request("POST", *address, key, 300s);
    r.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    // Parts in order: target_lang, source_lang "auto", num_speakers 1, name, then the recording as
    // "mic.m4a" (audio/mp4), then the closing boundary ending in "--".
    appendFormField(r.body, boundary, "target_lang", targetLang);
    appendFormField(r.body, boundary, "source_lang", "auto");
    appendFormField(r.body, boundary, "num_speakers", "1");
    appendFormField(r.body, boundary, "name", "Zorvella dub");
    r.body += "--" + boundary + "\r\n";
    r.body += "Content-Disposition: form-data; name=\"file\"; filename=\"mic.m4a\"\r\n";
    r.body += "Content-Type: audio/mp4\r\n\r\n";
    r.body += *bytes;
    r.body += "\r\n--" + boundary + "--\r\n";

    auto reply = DubPipeline::sendChecked(r, dubError, stop);
    if (!reply) return fail(reply.error());
    auto created = decodeJsonExplained<R>(*reply);
    if (!created)
        return fail(dubFailure(DubPipeline::unreadableReply("ElevenLabs", DubPipeline::ReplyStep::cloudDubbing,
                                                          created.error())));
    return created->dubbing_id;
}

Status waitForDubbing(const std::string& dubbingID, const std::string& key, std::stop_token stop)
{
    if (auto ok = checkPathPart(dubbingID, "配音任务 ID"); !ok) return ok;
    if (auto ok = checkElevenLabsKey(key); !ok) return ok;
    // These exist only to sleep. Because the predicate is always false, each wait ends at the
    // interval or as soon as `stop` is requested.
    std::mutex mutex;
    std::condition_variable_any wake;
    for (int poll = 1; poll <= kMaxPolls; ++poll) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, pollInterval(), [] { return false; });
        }
        // Checked after the wait, so a stop during it returns at once as cancelled, with no
        // further request.
        if (stop.stop_requested()) return fail(net::httpError(net::HttpErrorCode::cancelled, "已取消"));
        auto reply = get("/v1/dubbing/" + dubbingID, key, 60s, stop);
        if (!reply) return fail(reply.error());
        auto status = decodeJsonExplained<S>(*reply);
        if (!status)
            return fail(dubFailure(DubPipeline::unreadableReply("ElevenLabs", DubPipeline::ReplyStep::cloudDubbing,
                                                              status.error())));
        // Any status other than "dubbed", "failed" or "error" leads to the next poll.
        if (status->status == "dubbed") return {};
        if (status->status == "failed" || status->status == "error")
            return fail(dubFailure("Cloud dubbing failed (status=%@)", {serviceText(status->status, ServiceKeys{key})}));
    }
    return fail(dubFailure("Dubbing timed out; please try again later"));
}

Result<std::string> fetchDubbingTranscript(const std::string& dubbingID, const std::string& lang,
                                           const std::string& key, std::stop_token stop)
{
    if (auto ok = checkPathPart(dubbingID, "配音任务 ID"); !ok) return fail(ok.error());
    if (auto ok = checkPathPart(lang, "语言代码"); !ok) return fail(ok.error());
    if (auto ok = checkLanguageCode(lang); !ok) return fail(ok.error());
    if (auto ok = checkElevenLabsKey(key); !ok) return fail(ok.error());
    auto body = get("/v1/dubbing/" + dubbingID + "/transcript/" + lang + "?format_type=srt", key, 60s, stop);
    if (!body) return fail(body.error());
    if (!detail::isValidUtf8(*body)) return fail(dubFailure("Could not decode the subtitles"));
    // The reply is taken as SRT text or a JSON object holding it. A body that does not start with
    // "{", or does not parse as an object, is returned as it came.
    if (!body->starts_with("{")) return std::move(*body);
    const Json json = Json::parse(*body, nullptr, false);
    if (!json.is_object()) return std::move(*body);
    // The first of "srt", "transcript", "text" that is present decides. A string there is
    // returned; any other type ends the search. For example, {"srt": null, "text": "1"} returns
    // the raw body.
    for (const char* member : {"srt", "transcript", "text"}) {
        auto it = json.find(member);
        if (it == json.end()) continue;
        if (it->is_string()) return it->get<std::string>();
        break;
    }
    return std::move(*body);
}

Status downloadDubbedAudio(const std::string& dubbingID, const std::string& lang, const std::string& key,
                           const fs::path& destination, std::stop_token stop)
{
    if (auto ok = checkPathPart(dubbingID, "配音任务 ID"); !ok) return ok;
    if (auto ok = checkPathPart(lang, "语言代码"); !ok) return ok;
    if (auto ok = checkLanguageCode(lang); !ok) return ok;
    if (auto ok = checkElevenLabsKey(key); !ok) return ok;
    auto address = url("/v1/dubbing/" + dubbingID + "/audio/" + lang);
    if (!address) return fail(address.error());
    net::HttpRequest download = request("GET", *address, key, 300s);
    // The reply may be a whole recording, so it is capped at 256 MiB (268,435,456 bytes).
    download.maxReplyBytes = kMaxDubbedAudioBytes;
    // Sent unchecked so a 404 can be seen: the language's audio path then falls back to the job's
    // audio path. Any other reply goes through checkHTTPResponse.
    auto first = net::send(download, stop);
    if (!first) return fail(first.error());
    std::string body;
    if (first->status && *first->status == 404) {
        auto second = get("/v1/dubbing/" + dubbingID + "/audio", key, 60s, stop);
        if (!second) return fail(second.error());
        body = std::move(*second);
    } else {
        const ServiceKeys keys = DubPipeline::requestKeys(download);
        if (auto ok = DubPipeline::checkHTTPResponse(*first, dubError, download.service, keys); !ok) return ok;
        body = std::move(first->body);
    }
    // A body of 1000 bytes or fewer is refused as too small before anything is written.
    if (body.size() <= 1000) return fail(dubFailure("The downloaded dub file is invalid (too small)"));

    // Written beside the destination and checked there, so an earlier download survives a
    // reply that is not whole audio.
    auto temporary = TemporarySibling::create(destination);
    if (!temporary) return fail(temporary.error());
    if (auto written = writeAll(temporary->fd(), body); !written) return written;
    if (!decodesWhole(temporary->path())) return fail(dubFailure("The downloaded dub file is invalid (cannot be decoded)"));
    return temporary->commit();
}

Result<std::string> elevenLabsTTS(const std::string& text, const std::string& voice,
                                  const std::optional<std::string>& previous, const std::optional<std::string>& next,
                                  std::stop_token stop)
{
    if (auto ok = checkPathPart(voice, "声音 ID"); !ok) return fail(ok.error());
    const std::string key = elevenLabsKey();
    if (auto ok = checkElevenLabsKey(key); !ok) return fail(ok.error());
    auto address = url("/v1/text-to-speech/" + voice + "?output_format=mp3_44100_128");
    if (!address) return fail(address.error());

    // The model and voice settings are fixed. Neighbouring texts are added only when present and
    // not empty, and members keep this order in the compact JSON.
    OrderedJson body = {{"text", text},
                        {"model_id", "eleven_multilingual_v2"},
                        {"voice_settings", {{"stability", 0.75}, {"similarity_boost", 0.8}, {"style", 0}}}};
    if (previous && !previous->empty()) body["previous_text"] = *previous;
    if (next && !next->empty()) body["next_text"] = *next;
    auto encoded = encodeJson(body, JsonKeyOrder::declaration, JsonLayout::compact);
    if (!encoded) return fail(encoded.error());

    net::HttpRequest r = request("POST", *address, key, 300s);
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = std::move(*encoded);
    r.maxReplyBytes = DubPipeline::speechReplyBytes(text);
    auto reply = DubPipeline::sendChecked(r, dubError, stop);
    if (!reply) return fail(reply.error());
    // A reply of 500 bytes or fewer is refused as not holding audio.
    if (reply->size() <= 500) return fail(dubFailure("Speech synthesis returned invalid audio (too small)"));
    return std::move(*reply);
}

std::chrono::milliseconds pollInterval()
{
    // A stored value of 0 or more wins, and 0 means no wait between polls; -1 gives 5000 ms.
    const long long ms = pollOverrideMs.load();
    return ms >= 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(5000);
}

void overridePollInterval(std::optional<std::chrono::milliseconds> interval)
{
    // An empty argument stores -1, restoring the default. Poll loops read the value before each
    // wait, so a change applies from the next poll.
    pollOverrideMs.store(interval ? interval->count() : -1);
}

}  // namespace zv::DubbingEngine
