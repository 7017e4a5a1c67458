#include "dubbing/pipeline/synthesis_stage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <system_error>

#include "base/file_io.h"
#include "base/service_text.h"
#include "base/settings_store.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/pipeline/clip_rules.h"
#include "dubbing/pipeline/dub_outputs.h"
#include "dubbing/pipeline/segmentation.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/reply_audio.h"
#include "dubbing/pipeline/reply_errors.h"
#include "dubbing/pipeline/synthesis_helpers.h"
#include "media/cpu_cores.h"
#include "net/http_client.h"
#include "render/media_helpers.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

constexpr double kShortestClip = 0.05;
constexpr int kDefaultWidth = 4;
constexpr int kMaxWidth = 8;
constexpr size_t kWarningCharacters = 50;
// Replies that may wait for conversion per request slot before requests pause.
constexpr size_t kRepliesWaitingPerSlot = 4;

// Removes "tts_tmp" whichever way the run ends.
struct TemporaryFolder {
    fs::path path;
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Writes the clip into the cache through a temporary name, so the cache file is either the
// earlier one or the whole new clip.
bool copyIntoCache(const fs::path& clip, const fs::path& cache)
{
    auto bytes = readFileBytes(clip);
    if (!bytes) return false;
    auto file = TemporarySibling::create(cache);
    if (!file) return false;
    const char* data = bytes->data();
    size_t left = bytes->size();
    while (left > 0) {
        const ssize_t n = ::write(file->fd(), data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return file->commit().has_value();
}

// The clip in "tts_tmp" is the run's own and already on disk whole, so it moves into the
// cache by renaming (one step: the cache file is the earlier one or the new clip); a copy is
// the fallback where the two folders are on different file systems.
bool keepInCache(const fs::path& clip, const fs::path& cache)
{
    if (::rename(clip.c_str(), cache.c_str()) != 0) return copyIntoCache(clip, cache);
    const int folder = ::open(cache.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// The two halves of a line: the request, and the reply turned into the line's clip.
LineSteps lineSteps(const DubTTSProvider& provider, const std::string& voice, const std::string& lang,
                    const fs::path& tmpDir)
{
    LineSteps steps;
    steps.request = [&provider, &voice, &lang](const TTSJob& job, std::stop_token stop) {
        return provider.requestSpeech(job.text, voice, job.prev, job.next, lang, stop);
    };
    steps.finish = [tmpDir](const TTSJob& job, const DubTTSReply& reply,
                            std::stop_token stop) -> std::optional<TTSJobResult> {
        auto clip = storeReplyAudio(reply, tmpDir, job.j, stop, job.longest);
        if (!clip || clip->duration <= kShortestClip) return std::nullopt;
        // Too long for its line: only its length goes on, to be refused with the others.
        if (clip->url.empty()) return TTSJobResult{job.j, std::nullopt, clip->duration};
        if (keepInCache(clip->url, job.cache)) return TTSJobResult{job.j, job.cache, clip->duration};
        return TTSJobResult{job.j, clip->url, clip->duration};
    };
    return steps;
}

std::string progress(size_t done, size_t total) { return "tts " + std::to_string(done) + "/" + std::to_string(total); }

}  // namespace

Error dubCancelled() { return net::httpError(net::HttpErrorCode::cancelled, "已取消"); }

int synthesisWidth()
{
    const SettingsStore& store = SettingsStore::shared();
    int64_t value = 0;
    if (auto i = store.intValue("zorvella.ttsConcurrency")) value = *i;
    else if (auto d = store.doubleValue("zorvella.ttsConcurrency"); d && std::isfinite(*d))
        value = static_cast<int64_t>(std::clamp(*d, -1e9, 1e9));
    if (value < 1) return kDefaultWidth;
    return static_cast<int>(std::min<int64_t>(value, kMaxWidth));
}

fs::path sentenceCacheFile(const fs::path& cacheDir, const DubUnit& unit, const std::string& provider,
                           const std::string& voice)
{
    return cacheDir / ("seg_" + std::to_string(unit.i) + "_" + sentenceCacheKey(provider, voice, unit.tgtText) + ".m4a");
}

TTSJobResult synthesizeJob(const TTSJob& job, const DubTTSProvider& provider, const std::string& voice,
                           const std::string& lang, const fs::path& tmpDir, std::stop_token stop)
{
    const LineSteps steps = lineSteps(provider, voice, lang, tmpDir);
    std::optional<Error> failure;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (attempt == 2 && stop.stop_requested()) break;
        auto reply = steps.request(job, stop);
        if (!reply) {
            failure = std::move(reply.error());
            continue;
        }
        failure.reset();
        if (auto result = steps.finish(job, *reply, stop)) return std::move(*result);
    }
    return TTSJobResult{job.j, std::nullopt, 0, std::move(failure)};
}

Result<DubResult> synthesizeAndAssemble(const fs::path& projectDir, const std::string& lang, const std::string& voiceID,
                                        double videoDuration, std::vector<DubUnit>& units, const StepCallback& onStep,
                                        std::stop_token stop, const DubbingEngine::DubFileOps& fileOps)
{
    if (auto safe = DubbingEngine::checkLanguageCode(lang); !safe) return fail(safe.error());
    DubbingEngine::removeKilledRunLeftovers(projectDir, lang);
    const std::unique_ptr<DubTTSProvider> provider = makeTTSProvider();
    auto voice = provider->cloneVoice(projectDir, voiceID, stop);
    if (stop.stop_requested()) return fail(dubCancelled());
    if (!voice) return fail(voice.error());

    const fs::path cacheDir = projectDir / ("dub_segs_" + lang);
    const TemporaryFolder tmp{projectDir / "tts_tmp"};
    std::error_code ignored;
    fs::create_directories(cacheDir, ignored);
    fs::create_directories(tmp.path, ignored);

    const size_t n = units.size();
    ClipList segURLs(n);
    std::map<size_t, double> durations;
    size_t hits = 0;
    std::vector<size_t> misses;
    for (size_t p = 0; p < n; ++p) {
        const fs::path cache = sentenceCacheFile(cacheDir, units[p], provider->name(), *voice);
        const double length = fileExists(cache) ? audioDuration(cache) : 0;
        if (length > kShortestClip) {
            segURLs[p] = cache;
            durations[p] = length;
            ++hits;
        } else {
            misses.push_back(p);
        }
    }

    std::vector<TTSJob> jobs;
    jobs.reserve(misses.size());
    for (const size_t p : misses) {
        TTSJob job;
        job.j = static_cast<int64_t>(p);
        job.text = units[p].tgtText;
        if (p > 0) job.prev = units[p - 1].tgtText;
        if (p + 1 < n) job.next = units[p + 1].tgtText;
        job.cache = sentenceCacheFile(cacheDir, units[p], provider->name(), *voice);
        job.longest = longestClip(units[p].srcEnd - units[p].srcStart, units[p].gapAfter);
        jobs.push_back(std::move(job));
    }

    const int width = synthesisWidth();
    if (onStep) onStep(progress(hits, n));

    // Requests are bounded by the width; finishing a reply is CPU work with threads of its
    // own, at most one per processor, so it never holds a request slot.
    LinePoolWidths widths;
    widths.requests = width;
    widths.finishers = std::min(width, usableCpuCount());
    widths.waitingReplies = kRepliesWaitingPerSlot * static_cast<size_t>(width);
    size_t done = hits;
    std::optional<Error> lastFailure;
    // A line's words came from the translation's replies: the log quotes them as a reply is
    // quoted, one line with no control and no key.
    const ServiceKeys translationKeys = replyKeys(openAIKey());
    const auto spoken = [&](size_t p) { return loggedServiceText(units[p].tgtText, translationKeys, kWarningCharacters); };
    runLinePool(
        jobs, lineSteps(*provider, *voice, lang, tmp.path), widths,
        [&](TTSJobResult result) {
            const auto p = static_cast<size_t>(result.position);
            if (!result.clip && result.duration > 0) {
                durations[p] = result.duration;  // found too long before it was converted: refused below
            } else if (!result.clip) {
                PlaybackEngine::debugLog(projectDir, "⚠️ 第 " + std::to_string(p + 1) + " 段两次失败，该段将静音：" +
                                                         spoken(p));
                if (result.failure) lastFailure = std::move(result.failure);
            } else {
                segURLs[p] = std::move(result.clip);
                durations[p] = result.duration;
            }
            ++done;
            if (onStep && !stop.stop_requested()) onStep(progress(done, n));
        },
        stop);
    if (stop.stop_requested()) return fail(dubCancelled());

    // A clip far longer than its line is refused (the line stays silent, as a failed one); its
    // cached copy goes too, so a later run asks for the line again. The one furthest over its
    // limit is kept to say by how much, should no clip be left.
    size_t refused = 0;
    std::pair<double, double> furthestOver{0, 1};  // clip seconds, limit seconds
    for (auto it = durations.begin(); it != durations.end();) {
        const size_t p = it->first;
        const double limit = longestClip(units[p].srcEnd - units[p].srcStart, units[p].gapAfter);
        if (it->second <= limit) {
            ++it;
            continue;
        }
        ++refused;
        if (it->second * furthestOver.second > furthestOver.first * limit) furthestOver = {it->second, limit};
        const OverLimit figures = overLimitFigures(it->second, limit);
        PlaybackEngine::debugLog(projectDir, "⚠️ 第 " + std::to_string(p + 1) + " 段合成音频 " + figures.clip +
                                                 " 秒,超过该句上限 " + figures.limit + " 秒,已舍弃,该段将静音:" +
                                                 spoken(p));
        if (segURLs[p] && segURLs[p]->parent_path() == cacheDir) fs::remove(*segURLs[p], ignored);
        segURLs[p].reset();
        units[p].tgtDuration = 0;
        it = durations.erase(it);
    }
    for (const auto& [p, length] : durations) units[p].tgtDuration = length;
    if (hits > 0)
        PlaybackEngine::debugLog(projectDir, "句级缓存命中 " + std::to_string(hits) + "/" + std::to_string(n) +
                                                 "（命中句零费用）");
    PlaybackEngine::debugLog(projectDir, "TTS 并发合成完成：" + std::to_string(n - hits) + " 句新生成，并发 " +
                                             std::to_string(width) + " 路");
    if (std::none_of(segURLs.begin(), segURLs.end(), [](const auto& clip) { return clip.has_value(); })) {
        if (refused > 0)
            return fail(v5Failure(
                clipsTooLong(providerTitle(provider->name()), refused, n, furthestOver.first, furthestOver.second)));
        if (lastFailure) return fail(v5Failure(everyLineFailed(providerTitle(provider->name())), *lastFailure));
        return fail(v5Failure(everyLineFailed(providerTitle(provider->name()))));
    }

    // A silent line is told, never left to look spoken: its length is 0, so no subtitle stands
    // over its silence, and the run says how many lines have no sound.
    SilentLines silent;
    silent.total = n;
    silent.lastFailure = std::move(lastFailure);
    if (refused > 0)
        silent.discarded =
            clipsDiscarded(providerTitle(provider->name()), refused, furthestOver.first, furthestOver.second);
    for (size_t p = 0; p < n; ++p) {
        if (segURLs[p]) continue;
        units[p].tgtDuration = 0;
        ++silent.count;
    }
    auto track = placeAndWriteDub(projectDir, lang, voiceID, provider->name(), videoDuration, units, segURLs, onStep,
                                  stop, fileOps);
    if (!track) return fail(track.error());
    return DubResult{std::move(*track), std::move(silent)};
}

}  // namespace zv::DubPipeline
