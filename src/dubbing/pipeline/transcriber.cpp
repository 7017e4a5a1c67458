/*
 * Sends the microphone audio to the transcription service and turns its word list into DubWords.
 * transcribe builds the multipart request and sorts the reply, wordsFromReply joins Latin words
 * with blanks, and wordsInRecording drops or cuts words outside the recording. transcribeCached
 * puts the word cache in front of all this and runs wordsInRecording on cached and fresh words
 * alike, measuring the audio each time.
 */
#include "dubbing/pipeline/transcriber.h"

#include <algorithm>
#include <cmath>

#include "base/file_io.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/run_keys.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/synthesis_helpers.h"
#include "net/multipart.h"
#include "render/media_helpers.h"

namespace zv::DubTranscriber {
namespace fs = std::filesystem;
namespace {

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const char* const kNoKeyMessage =
    "Offline transcription is not available on this computer: cloud transcription needs an OpenAI key; enter it under "
    "AI Dubbing Engine in the main window.";

std::vector<DubWord> wordsFromReply(const std::vector<W>& words)
{
    std::vector<DubWord> out;
    out.reserve(words.size());
    for (const W& w : words) {
        std::string text = w.word;
        // Example: "hello" then "world" gives "hello", " world"; CJK characters, or a Latin word
        // next to one, get no blank. The test uses the last character of the previous output text
        // and the first character of this word as received.
        if (!out.empty() && !out.back().text.empty() && isAsciiAlphanumeric(out.back().text.back()) &&
            !w.word.empty() && isAsciiAlphanumeric(w.word.front()))
            text = " " + text;
        out.push_back(DubWord{w.start, w.end, std::move(text)});
    }
    return out;
}

std::vector<DubWord> wordsInRecording(std::vector<DubWord> words, double length, size_t& dropped)
{
    const bool bounded = std::isfinite(length) && length > 0;
    std::vector<DubWord> kept;
    kept.reserve(words.size());
    dropped = 0;
    for (DubWord& w : words) {
        // Example with length 10: (9.5, 10.4) becomes (9.5, 10), (−0.2, 0.3) becomes (0, 0.3) and
        // (3, 2) becomes (3, 3). (10, 10.5), (−1, −0.5) and any word with a NaN time are dropped.
        if (!std::isfinite(w.t0) || !std::isfinite(w.t1) || w.t1 < 0 || (bounded && w.t0 >= length)) {
            ++dropped;
            continue;
        }
        w.t0 = std::max(w.t0, 0.0);
        if (bounded) w.t1 = std::min(w.t1, length);
        w.t1 = std::max(w.t1, w.t0);
        kept.push_back(std::move(w));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DubWord& a, const DubWord& b) { return a.t0 < b.t0; });
    return kept;
}

Result<std::vector<DubWord>> transcribe(const fs::path& audio, std::stop_token stop)
{
    using namespace DubPipeline;
    const auto reading = DubbingEngine::readServiceKey(DubbingEngine::ServiceKey::openAI);
    const std::string& key = reading.value;
    // Without a key the request can still go through the relay; it fails only when both are
    // missing, preferring the problem reported while reading the key over the generic text.
    if (key.empty() && relayBaseURL().empty())
        return fail(v5Failure(reading.problem.value_or(FailureText{kNoKeyMessage, {}})));
    auto route = openAIRoute(key, "/v1/audio/transcriptions", "/v1/openai/transcribe");
    if (!route) return fail(route.error());
    auto bytes = readFileBytes(audio);
    if (!bytes) return fail(bytes.error());

    net::MultipartBody body;
    body.addField("model", "whisper-1");
    body.addField("response_format", "verbose_json");
    body.addField("timestamp_granularities[]", "word");
    body.addFile("file", "mic.m4a", "audio/mp4", *bytes);
    bytes->clear();
    bytes->shrink_to_fit();

    net::HttpRequest request;
    request.method = "POST";
    request.url = route->url;
    request.timeout = requestTimeout(std::chrono::seconds(600));
    request.service = route->service;
    request.headers = {{"Content-Type", body.contentType()}};
    for (auto& header : route->headers) request.headers.push_back(std::move(header));
    request.body = body.finish();

    auto reply = sendChecked(request, v5Error, stop);
    if (!reply) return fail(reply.error());
    auto decoded = decodeJsonExplained<R>(*reply);
    if (!decoded) return fail(v5Failure(unreadableReply(route->service, ReplyStep::transcription, decoded.error())));
    // A reply without a words field gives an empty list, not a failure.
    std::vector<W> words = decoded->words.value_or(std::vector<W>{});
    // The blank rule looks at the word before: it must be the word spoken before.
    std::stable_sort(words.begin(), words.end(), [](const W& a, const W& b) { return a.start < b.start; });
    return wordsFromReply(words);
}

Result<std::vector<DubWord>> transcribeCached(const fs::path& audio, const fs::path& projectDir,
                                              const StepCallback& onStep, std::stop_token stop)
{
    const fs::path cache = projectDir / "transcript.words.json";
    const auto inRecording = [&](std::vector<DubWord> words) {
        const double length = DubPipeline::audioDuration(audio);
        size_t dropped = 0;
        std::vector<DubWord> kept = wordsInRecording(std::move(words), length, dropped);
        if (dropped > 0)
            PlaybackEngine::debugLog(projectDir, "⚠️ 转写结果中 " + std::to_string(dropped) +
                                                     " 个词不在录音之内(时间无效或超出录音长度),已舍弃");
        return kept;
    };
    // An empty or unreadable cache counts as a miss, so a recording once transcribed to nothing is
    // sent again on the next run.
    if (auto cached = decodeJsonFile<std::vector<DubWord>>(cache); cached && !cached->empty()) {
        PlaybackEngine::debugLog(projectDir,
                                 "转写缓存命中:" + std::to_string(cached->size()) + " 词(跳过转写)");
        return inRecording(std::move(*cached));
    }
    if (onStep) onStep("transcribe");
    auto transcribed = transcribe(audio, stop);
    if (!transcribed) return fail(transcribed.error());
    PlaybackEngine::debugLog(projectDir, "转写(云端 OpenAI Whisper):" + std::to_string(transcribed->size()) + " 词");
    std::vector<DubWord> words = inRecording(std::move(*transcribed));
    OrderedJson list = OrderedJson::array();
    for (const DubWord& w : words) list.push_back(toJson(w));
    (void)writeJsonFile(cache, list, JsonKeyOrder::declaration, JsonLayout::compact);
    return words;
}

}  // namespace zv::DubTranscriber
