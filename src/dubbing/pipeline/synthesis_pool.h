#pragma once
// The threads that synthesise a dub's lines. A line has two halves of very different cost:
// the request, which waits on the speech service, and the finishing (the reply checked,
// decoded, converted to M4A and copied into the sentence cache), which is CPU work. Each
// half has its own bounded set of threads, so a reply frees its request slot at once and
// the service always has `requests` lines to work on while earlier replies are converted.
//
// Threads: runLinePool blocks its caller. `request` runs on the request threads, `finish`
// on the finishing threads; both must be safe to call concurrently for different jobs (one
// job is never in two calls at once). `onResult` runs on the calling thread only, one call
// at a time, in order of completion.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "dubbing/pipeline/tts_provider.h"

namespace zv::DubPipeline {

// One line handed to the pool.
struct TTSJob {
    int64_t j = 0;  // the unit's position in the list
    std::string text;
    std::optional<std::string> prev;  // the line before; none for the first unit
    std::optional<std::string> next;  // the line after; none for the last unit
    std::filesystem::path cache;      // the line's file in the sentence cache
    // The longest clip the line may have: longer audio is not converted (see TTSJobResult).
    double longest = std::numeric_limits<double>::infinity();
};

// What one job gives: the clip (the cache file, or the provider's clip in "tts_tmp" when it
// could not be copied into the cache) and its length; no clip after two failed attempts, and
// then the failure of its last failed request, if a request failed; no clip but a length
// over the job's `longest` for audio found longer than that (as soon as its length was
// known, so it was never converted whole).
struct TTSJobResult {
    int64_t position = 0;
    std::optional<std::filesystem::path> clip;
    double duration = 0;
    std::optional<Error> failure{};
};

struct LineSteps {
    // One request for the job's line.
    std::function<Result<DubTTSReply>(const TTSJob&, std::stop_token)> request;
    // Makes the job's result from a reply; none when the reply gave no usable clip.
    std::function<std::optional<TTSJobResult>(const TTSJob&, const DubTTSReply&, std::stop_token)> finish;
};

struct LinePoolWidths {
    int requests = 4;  // requests in flight at most
    int finishers = 4;  // replies being finished at most
    // Replies waiting for a finishing thread at most; while this many wait, no request
    // starts, so a machine too busy to convert does not pile up replies in memory.
    size_t waitingReplies = 16;
};

// Runs every job through `steps`: two attempts at most, the second at once and in place of
// the first when its request fails, or first in line for a request slot when its reply
// gives no clip. A job that fails twice gives (j, none, 0), with the error of its request when
// the last attempt failed there. Returns once every job has its result, or, after `stop`,
// once every thread has ended: then no request or finishing
// starts, no second attempt is made, the calls under way end as their own `stop` handling
// lets them, and jobs without a result get none.
void runLinePool(const std::vector<TTSJob>& jobs, const LineSteps& steps, LinePoolWidths widths,
                 const std::function<void(TTSJobResult)>& onResult, std::stop_token stop = {});

}  // namespace zv::DubPipeline
