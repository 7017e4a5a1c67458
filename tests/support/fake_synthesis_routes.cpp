/*
 * Implements the synthesis and voice-clone routes of the fake server, plus the audio they answer
 * with. Each handler checks the request's key, headers and JSON or multipart body against what the
 * real service expects, appends any mismatch to the violations, and otherwise builds the reply.
 * WAV tones are built in memory. MP3 tones come from ffmpeg and are cached per tenth of a second.
 * addSynthesisRoutes copies the config into every handler, so the routes do not depend on the
 * caller's config staying alive.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "support/fake_speech_server.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zv::testing {
namespace {

using Json = nlohmann::ordered_json;

// Little-endian, low byte first: 0x1234 is written as 0x34 then 0x12.
void put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
// Low half first, so the whole 32-bit value comes out little-endian.
void put32(std::string& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// The key check of a direct route: 401 quoting what was sent, like the real services.
std::optional<RouteReply> keyRefusal(const RecordedRequest& r, const std::string& header, const std::string& expected)
{
    // The header must be sent exactly once. A correct key sent twice is refused, and so is an
    // absent header, which is quoted as empty; nullopt means the key is accepted.
    if (r.headerCount(header) == 1 && r.header(header) == expected) return std::nullopt;
    return RouteReply{401, "application/json",
                      Json{{"error", "invalid api key: " + r.header(header)}}.dump()};
}

void expectJsonContentType(const RecordedRequest& r, std::vector<std::string>& v)
{
    // The value must match exactly, so "application/json; charset=utf-8" is a violation; the
    // message reports only the count.
    if (r.headerCount("Content-Type") != 1 || r.header("Content-Type") != "application/json")
        v.push_back("needs exactly one Content-Type: application/json, got " +
                    std::to_string(r.headerCount("Content-Type")));
}

Json jsonBody(const RecordedRequest& r, std::vector<std::string>& v)
{
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object.
    // Returning an empty object lets the field checks that follow record their own violations
    // instead of throwing.
    Json body = Json::parse(r.body, nullptr, false);
    if (!body.is_object()) {
        v.push_back("body is not a JSON object");
        return Json::object();
    }
    return body;
}

void expectString(const Json& body, const char* key, std::vector<std::string>& v)
{
    if (!body.contains(key) || !body[key].is_string()) v.push_back(std::string("\"") + key + "\" is not a text");
}

void expectInteger(const Json& body, const char* key, long long value, std::vector<std::string>& v)
{
    // is_number_integer rejects floating values, so 1.0 where 1 is expected is a violation.
    if (!body.contains(key) || !body[key].is_number_integer() || body[key].get<long long>() != value)
        v.push_back(std::string("\"") + key + "\" is not the integer " + std::to_string(value));
}

// Text fields in order, then one file part "sample.m4a" of audio/mp4.
void expectUpload(const RecordedRequest& r, const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& fileField, std::vector<std::string>& v)
{
    const std::string type = r.header("Content-Type");
    // rfind at position 0 is a starts-with test on the boundary prefix.
    if (r.headerCount("Content-Type") != 1 || type.rfind("multipart/form-data; boundary=zorvella-", 0) != 0)
        v.push_back("unexpected Content-Type: " + type);
    // Returning here keeps the loop below in range and keeps back() off an empty list.
    if (r.parts.size() != fields.size() + 1) {
        v.push_back("expected " + std::to_string(fields.size() + 1) + " parts, got " + std::to_string(r.parts.size()));
        return;
    }
    // Text parts must match name and value in order and must carry no file name.
    for (size_t k = 0; k < fields.size(); ++k)
        if (r.parts[k].name != fields[k].first || r.parts[k].data != fields[k].second || !r.parts[k].fileName.empty())
            v.push_back("part " + std::to_string(k) + " is " + r.parts[k].name + "=" + r.parts[k].data);
    const MultipartPart& file = r.parts.back();
    if (file.name != fileField || file.fileName != "sample.m4a" || file.contentType != "audio/mp4" || file.data.empty())
        v.push_back("file part is " + file.name + " / " + file.fileName + " / " + file.contentType);
}

std::string hex(const std::string& bytes)
{
    // Lowercase, high nibble first: 0x0A becomes "0a" and 0xFF becomes "ff".
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

RouteReply fishTTS(const RecordedRequest& r, bool relay, const SynthesisRouteConfig& c, std::vector<std::string>& v)
{
    // The relay path only records a wrong Authorization as a violation. The direct path answers
    // 401 at once.
    if (relay) {
        checkRelayAuthorization(r, c.relayAuthorization, v);
    } else if (auto refusal = keyRefusal(r, "Authorization", "Bearer " + c.fishKey)) {
        return *refusal;
    }
    // Only the count of "model" headers is checked, not its value.
    if (r.headerCount("model") != 1) v.push_back("\"model\" header sent " + std::to_string(r.headerCount("model")) + " times");
    expectJsonContentType(r, v);
    const Json body = jsonBody(r, v);
    expectString(body, "text", v);
    expectString(body, "reference_id", v);
    // A size of 3 forbids any key beyond text, reference_id and format.
    if (body.value("format", "") != "mp3" || body.size() != 3) v.push_back("Fish body is not {text, reference_id, format mp3}");
    // With violations present the server answers 400, so this reply is unused. Returning here also
    // keeps body["text"] from being read when it is missing or not text.
    if (!v.empty()) return {};
    return RouteReply{200, "audio/mpeg", makeMp3Bytes(spokenSeconds(body["text"].get<std::string>()))};
}

RouteReply cartesiaTTS(const RecordedRequest& r, const SynthesisRouteConfig& c, std::vector<std::string>& v)
{
    if (auto refusal = keyRefusal(r, "X-API-Key", c.cartesiaKey)) return *refusal;
    // An absent header reads as empty and counts as a wrong version.
    if (r.header("Cartesia-Version") != "2025-04-16") v.push_back("Cartesia-Version is " + r.header("Cartesia-Version"));
    expectJsonContentType(r, v);
    const Json body = jsonBody(r, v);
    expectString(body, "transcript", v);
    expectString(body, "language", v);
    if (body.value("model_id", "") != "sonic-2") v.push_back("model_id is not sonic-2");
    // A missing "voice" becomes an empty object, so the mode and id checks fail instead of
    // throwing.
    const Json voice = body.value("voice", Json::object());
    if (voice.value("mode", "") != "id" || !voice.contains("id") || !voice["id"].is_string()) v.push_back("bad voice");
    const Json format = body.value("output_format", Json::object());
    if (format.value("container", "") != "wav" || format.value("encoding", "") != "pcm_s16le") v.push_back("bad output_format");
    expectInteger(format, "sample_rate", 44100, v);
    if (!v.empty()) return {};
    return RouteReply{200, "audio/wav", makeWavBytes(spokenSeconds(body["transcript"].get<std::string>()))};
}

RouteReply minimaxTTS(const RecordedRequest& r, const SynthesisRouteConfig& c, std::vector<std::string>& v)
{
    if (auto refusal = keyRefusal(r, "Authorization", "Bearer " + c.minimaxKey)) return *refusal;
    expectJsonContentType(r, v);
    const Json body = jsonBody(r, v);
    expectString(body, "model", v);
    expectString(body, "text", v);
    // The default of true means a missing "stream" is a violation; only an explicit false passes.
    if (body.value("stream", true) != false || body.value("language_boost", "") != "auto" ||
        body.value("output_format", "") != "hex")
        v.push_back("stream/language_boost/output_format wrong");
    const Json voice = body.value("voice_setting", Json::object());
    expectString(voice, "voice_id", v);
    // speed and vol must be the integer 1, and pitch the integer 0.
    expectInteger(voice, "speed", 1, v);
    expectInteger(voice, "vol", 1, v);
    expectInteger(voice, "pitch", 0, v);
    const Json audio = body.value("audio_setting", Json::object());
    expectInteger(audio, "sample_rate", 32000, v);
    expectInteger(audio, "bitrate", 128000, v);
    expectInteger(audio, "channel", 1, v);
    if (audio.value("format", "") != "mp3") v.push_back("audio format is not mp3");
    if (!v.empty()) return {};
    // The audio goes back as lowercase hex inside data.audio, with base_resp status_code 0.
    const std::string mp3 = makeMp3Bytes(spokenSeconds(body["text"].get<std::string>()));
    return RouteReply{200, "application/json",
                      Json{{"data", {{"audio", hex(mp3)}, {"status", 2}}},
                           {"extra_info", {{"audio_format", "mp3"}}},
                           {"trace_id", "fake"},
                           {"base_resp", {{"status_code", 0}, {"status_msg", "success"}}}}
                          .dump()};
}

}  // namespace

double spokenSeconds(std::string_view text)
{
    size_t characters = 0;
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). "Hola" gives 4
    // characters, so 0.4 + 0.2 = 0.6 s. The 4 s cap is reached at 72 characters.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return std::min(4.0, 0.4 + 0.05 * static_cast<double>(characters));
}

std::string makeWavBytes(double seconds)
{
    // 0.6 s gives 26460 frames, so a data chunk of 52920 bytes and a RIFF size of 36 + 52920 =
    // 52956.
    const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * 44100));
    std::string out = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: "WAVE", the 24-byte fmt chunk, the
    // 8-byte data header, then the samples.
    put32(out, 36 + frames * 2);
    out += "WAVEfmt ";
    // fmt chunk: length 16, format 1 (PCM), 1 channel, 44100 Hz, 88200 bytes per second, 2-byte
    // frames, 16 bits.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 44100);
    put32(out, 44100 * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, frames * 2);
    for (uint32_t k = 0; k < frames; ++k)
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 330 * k / 44100.0))));
    return out;
}

std::string makeMp3Bytes(double seconds)
{
    // Made with the encoder once per length (tenths of a second) and kept.
    static std::mutex mutex;
    static std::map<long, std::string> made;
    // Lengths are rounded to tenths, so 0.58 s and 0.63 s both map to 6 and share one 0.6 s file.
    // The cache serves the whole process.
    const long tenths = std::lround(seconds * 10);
    // The lock is held through the ffmpeg run, so concurrent callers wait for one encoding rather
    // than each running their own.
    std::lock_guard lock(mutex);
    if (auto found = made.find(tenths); found != made.end()) return found->second;
    TempDir dir;
    const std::string file = (dir.path() / "tone.mp3").string();
    // A 330 Hz mono tone of tenths/10 seconds, encoded at 64 kbit/s into a file in the temporary
    // directory. The file is then read back whole and cached.
    runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=" + std::to_string(tenths / 10.0),
               "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k", file});
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    made[tenths] = bytes;
    return bytes;
}

void FakeSpeechServer::addSynthesisRoutes(const SynthesisRouteConfig& config)
{
    // Taken by value so every lambda owns its copy.
    const SynthesisRouteConfig c = config;
    addRoute("/v1/tts", [c](const RecordedRequest& r, std::vector<std::string>& v) { return fishTTS(r, false, c, v); });
    addRoute("/v1/fish/tts", [c](const RecordedRequest& r, std::vector<std::string>& v) { return fishTTS(r, true, c, v); });
    addRoute("/tts/bytes", [c](const RecordedRequest& r, std::vector<std::string>& v) { return cartesiaTTS(r, c, v); });
    addRoute("/v1/t2a_v2", [c](const RecordedRequest& r, std::vector<std::string>& v) { return minimaxTTS(r, c, v); });

    const std::vector<std::pair<std::string, std::string>> fishFields = {
        {"type", "tts"}, {"title", "Zorvella Voice"}, {"train_mode", "fast"}, {"visibility", "private"}};
    // One handler serves both clone paths: the direct path answers 401 on a wrong key, while the
    // relay path only records a violation.
    for (bool relay : {false, true}) {
        addRoute(relay ? "/v1/fish/model" : "/model",
                 [c, relay, fishFields](const RecordedRequest& r, std::vector<std::string>& v) {
                     if (relay) {
                         checkRelayAuthorization(r, c.relayAuthorization, v);
                     } else if (auto refusal = keyRefusal(r, "Authorization", "Bearer " + c.fishKey)) {
                         return *refusal;
                     }
                     // Clone handlers return their success reply even after recording violations.
                     // Per the server's rule, those violations still turn the answer into 400.
                     expectUpload(r, fishFields, "voices", v);
                     return RouteReply{200, "application/json",
                                       Json{{"_id", c.fishVoice}, {"type", "tts"}, {"title", "Zorvella Voice"}}.dump()};
                 });
    }
    addRoute("/voices/clone", [c](const RecordedRequest& r, std::vector<std::string>& v) {
        if (auto refusal = keyRefusal(r, "X-API-Key", c.cartesiaKey)) return *refusal;
        if (r.header("Cartesia-Version") != "2025-04-16") v.push_back("Cartesia-Version is " + r.header("Cartesia-Version"));
        // Cartesia expects the fields name then language "en", followed by the file under "clip".
        expectUpload(r, {{"name", "Zorvella Voice"}, {"language", "en"}}, "clip", v);
        return RouteReply{200, "application/json",
                          Json{{"id", c.cartesiaVoice}, {"name", "Zorvella Voice"}, {"language", "en"}}.dump()};
    });
    addRoute("/v1/files/upload", [c](const RecordedRequest& r, std::vector<std::string>& v) {
        if (auto refusal = keyRefusal(r, "Authorization", "Bearer " + c.minimaxKey)) return *refusal;
        // This reply's file_id is the one /v1/voice_clone later requires.
        expectUpload(r, {{"purpose", "voice_clone"}}, "file", v);
        return RouteReply{200, "application/json",
                          Json{{"file", {{"file_id", c.minimaxFileID}, {"purpose", "voice_clone"}}},
                               {"base_resp", {{"status_code", 0}, {"status_msg", "success"}}}}
                              .dump()};
    });
    addRoute("/v1/voice_clone", [c](const RecordedRequest& r, std::vector<std::string>& v) {
        if (auto refusal = keyRefusal(r, "Authorization", "Bearer " + c.minimaxKey)) return *refusal;
        expectJsonContentType(r, v);
        const Json body = jsonBody(r, v);
        // The id must come back as the same integer, not as text.
        expectInteger(body, "file_id", c.minimaxFileID, v);
        // "zorvella_", then 8 and 3 uppercase hex digits joined by a hyphen; lowercase digits
        // fail. Being static, the regex is built once.
        static const std::regex id("^zorvella_[0-9A-F]{8}-[0-9A-F]{3}$");
        if (!body.contains("voice_id") || !body["voice_id"].is_string() ||
            !std::regex_match(body["voice_id"].get<std::string>(), id))
            v.push_back("voice_id is not zorvella_XXXXXXXX-XXX");
        return RouteReply{200, "application/json",
                          Json{{"base_resp", {{"status_code", 0}, {"status_msg", "success"}}}}.dump()};
    });
}

}  // namespace zv::testing
