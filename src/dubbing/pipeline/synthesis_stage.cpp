#include "dubbing/pipeline/synthesis_stage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/file_io.h"
#include "base/settings_store.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/pipeline/dub_outputs.h"
#include "dubbing/pipeline/segmentation.h"
#include "dubbing/pipeline/speech_requests.h"
#include "dubbing/pipeline/synthesis_helpers.h"
#include "net/http_client.h"
#include "render/media_helpers.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

constexpr double kShortestClip = 0.05;
constexpr int kDefaultWidth = 4;
constexpr int kMaxWidth = 8;
constexpr size_t kWarningCharacters = 50;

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

std::string firstCharacters(const std::string& text, size_t count)
{
    std::string out;
    size_t taken = 0;
    for (const std::string& c : characters(text)) {
        if (taken++ == count) break;
        out += c;
    }
    return out;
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
    auto attempt = [&]() -> std::optional<DubTTSAudio> {
        auto clip = provider.synthesize(job.text, voice, job.prev, job.next, lang, tmpDir, job.j, stop);
        if (clip && clip->duration > kShortestClip) return *clip;
        return std::nullopt;
    };
    std::optional<DubTTSAudio> clip = attempt();
    if (!clip && !stop.stop_requested()) clip = attempt();
    if (!clip) return TTSJobResult{job.j, std::nullopt, 0};
    if (copyIntoCache(clip->url, job.cache)) return TTSJobResult{job.j, job.cache, clip->duration};
    return TTSJobResult{job.j, clip->url, clip->duration};
}

Result<fs::path> synthesizeAndAssemble(const fs::path& projectDir, const std::string& lang, const std::string& voiceID,
                                       double videoDuration, std::vector<DubUnit>& units, const StepCallback& onStep,
                                       std::stop_token stop)
{
    if (auto safe = DubbingEngine::checkFileNamePart(lang, "语言代码"); !safe) return fail(safe.error());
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
        jobs.push_back(std::move(job));
    }

    const int width = synthesisWidth();
    if (onStep) onStep(progress(hits, n));

    // The pool: each worker takes the next job until none is left or the run is stopped;
    // results go back to this thread, which alone merges them, logs and reports.
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<TTSJobResult> finished;
    size_t nextJob = 0;
    size_t running = std::min(static_cast<size_t>(width), jobs.size());
    {
        std::vector<std::jthread> workers;
        workers.reserve(running);
        for (size_t w = 0; w < running; ++w) {
            workers.emplace_back([&] {
                for (;;) {
                    size_t k = 0;
                    {
                        std::lock_guard lock(mutex);
                        if (stop.stop_requested() || nextJob >= jobs.size()) break;
                        k = nextJob++;
                    }
                    TTSJobResult result = synthesizeJob(jobs[k], *provider, *voice, lang, tmp.path, stop);
                    {
                        std::lock_guard lock(mutex);
                        finished.push_back(std::move(result));
                    }
                    ready.notify_all();
                }
                {
                    std::lock_guard lock(mutex);
                    --running;
                }
                ready.notify_all();
            });
        }

        size_t done = hits;
        for (;;) {
            std::deque<TTSJobResult> batch;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !finished.empty() || running == 0; });
                if (finished.empty()) break;
                batch.swap(finished);
            }
            for (TTSJobResult& result : batch) {
                const auto p = static_cast<size_t>(result.position);
                if (!result.clip) {
                    PlaybackEngine::debugLog(projectDir, "⚠️ 第 " + std::to_string(p + 1) + " 段两次失败，该段将静音：" +
                                                             firstCharacters(units[p].tgtText, kWarningCharacters));
                } else {
                    segURLs[p] = std::move(result.clip);
                    durations[p] = result.duration;
                }
                ++done;
                if (onStep && !stop.stop_requested()) onStep(progress(done, n));
            }
        }
    }
    if (stop.stop_requested()) return fail(dubCancelled());

    for (const auto& [p, length] : durations) units[p].tgtDuration = length;
    if (hits > 0)
        PlaybackEngine::debugLog(projectDir, "句级缓存命中 " + std::to_string(hits) + "/" + std::to_string(n) +
                                                 "（命中句零费用）");
    PlaybackEngine::debugLog(projectDir, "TTS 并发合成完成：" + std::to_string(n - hits) + " 句新生成，并发 " +
                                             std::to_string(width) + " 路");
    if (std::none_of(segURLs.begin(), segURLs.end(), [](const auto& clip) { return clip.has_value(); }))
        return fail(v5Error("所有句段 TTS 均失败"));

    return placeAndWriteDub(projectDir, lang, voiceID, provider->name(), videoDuration, units, segURLs, onStep, stop);
}

}  // namespace zv::DubPipeline
