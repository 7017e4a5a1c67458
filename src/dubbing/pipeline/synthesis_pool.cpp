/*
 * Two thread groups share one Pool under its mutex: request threads take attempts from toRequest_,
 * call steps.request and queue replies in toFinish_, and finishing threads take those replies,
 * call steps.finish and queue results for the caller. The caller's thread sleeps on the same
 * condition variable, passing each batch to onResult, until every worker has left.
 */
#include "dubbing/pipeline/synthesis_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zv::DubPipeline {
namespace {

struct Attempt {
    size_t job = 0;
    int number = 1;
};

struct Reply {
    Attempt attempt;
    DubTTSReply reply;
};

// Everything the threads share, under `mutex`. `changed` is notified on every change.
class Pool {
public:
    // At least one waiting reply is allowed, or a zero width would keep the request threads' wait
    // false forever.
    Pool(const std::vector<TTSJob>& jobs, const LineSteps& steps, LinePoolWidths widths, std::stop_token stop)
        : jobs_(jobs),
          steps_(steps),
          widths_(widths),
          waitingReplies_(std::max<size_t>(widths.waitingReplies, 1)),
          stop_(stop),
          unresolved_(jobs.size())
    {
        for (size_t k = 0; k < jobs.size(); ++k) toRequest_.push_back({k, 1});
    }

    void run(const std::function<void(TTSJobResult)>& onResult)
    {
        // Each group gets at least one thread and never more than there are jobs: widths 4 and 4
        // with 2 jobs start 2 and 2.
        const size_t requesters = std::min(static_cast<size_t>(std::max(widths_.requests, 1)), jobs_.size());
        const size_t finishers = std::min(static_cast<size_t>(std::max(widths_.finishers, 1)), jobs_.size());
        // Counted before any thread starts, so the wait below cannot see 0 while workers are still
        // being created.
        threads_ = requesters + finishers;
        {
            std::vector<std::jthread> threads;
            threads.reserve(threads_);
            for (size_t k = 0; k < requesters; ++k) threads.emplace_back([this] { requestLoop(); });
            for (size_t k = 0; k < finishers; ++k) threads.emplace_back([this] { finishLoop(); });

            for (;;) {
                std::deque<TTSJobResult> batch;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return !results_.empty() || threads_ == 0; });
                    // The loop ends only when no thread is left and nothing is queued, so results
                    // resolved just before the last leave still reach onResult, which runs outside
                    // the lock.
                    if (results_.empty()) break;
                    batch.swap(results_);
                }
                for (TTSJobResult& result : batch) onResult(std::move(result));
            }
        }
    }

private:
    // Once true, each loop breaks at its next wake; after stop, unresolved jobs are never
    // reported.
    bool over() const { return unresolved_ == 0 || stop_.stop_requested(); }

    void resolve(TTSJobResult result)
    {
        results_.push_back(std::move(result));
        --unresolved_;
    }
    TTSJobResult failed(size_t job, std::optional<Error> failure = std::nullopt) const
    {
        return TTSJobResult{jobs_[job].j, std::nullopt, 0, std::move(failure)};
    }

    void requestLoop()
    {
        for (;;) {
            Attempt attempt;
            {
                std::unique_lock lock(mutex_);
                // The stop-aware wait also returns on stop, which over() then sees.
                changed_.wait(lock, stop_, [&] {
                    return unresolved_ == 0 || (!toRequest_.empty() && toFinish_.size() < waitingReplies_);
                });
                if (over()) break;
                attempt = toRequest_.front();
                toRequest_.pop_front();
            }
            const TTSJob& job = jobs_[attempt.job];
            auto reply = steps_.request(job, stop_);
            // An attempt already numbered 2, requeued by a finisher, gets no third request.
            if (!reply && attempt.number == 1 && !stop_.stop_requested()) {
                attempt.number = 2;
                reply = steps_.request(job, stop_);
            }
            {
                std::lock_guard lock(mutex_);
                // A reply waits for a finisher; a failure resolves the job with its request's
                // error.
                if (reply) toFinish_.push_back({attempt, std::move(*reply)});
                else resolve(failed(attempt.job, std::move(reply.error())));
            }
            changed_.notify_all();
        }
        leave();
    }

    void finishLoop()
    {
        for (;;) {
            Reply reply;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, stop_, [&] { return unresolved_ == 0 || !toFinish_.empty(); });
                if (over()) break;
                reply = std::move(toFinish_.front());
                toFinish_.pop_front();
            }
            changed_.notify_all();  // a request slot may have been waiting for room
            const size_t job = reply.attempt.job;
            std::optional<TTSJobResult> result = steps_.finish(jobs_[job], reply.reply, stop_);
            {
                std::lock_guard lock(mutex_);
                // No result on a first attempt puts the job at the front as attempt 2; otherwise
                // it resolves as failed, with no error.
                if (result) resolve(std::move(*result));
                else if (reply.attempt.number == 1 && !stop_.stop_requested()) toRequest_.push_front({job, 2});
                else resolve(failed(job));
            }
            changed_.notify_all();
        }
        leave();
    }

    // The caller's loop ends after the last leave, once results_ is drained.
    void leave()
    {
        {
            std::lock_guard lock(mutex_);
            --threads_;
        }
        changed_.notify_all();
    }

    const std::vector<TTSJob>& jobs_;
    const LineSteps& steps_;
    const LinePoolWidths widths_;
    const size_t waitingReplies_;
    const std::stop_token stop_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Attempt> toRequest_;  // second attempts go first
    std::deque<Reply> toFinish_;
    std::deque<TTSJobResult> results_;  // for the calling thread
    // Reaching 0 satisfies every worker's wait, so all threads wake and exit.
    size_t unresolved_ = 0;             // jobs without a result yet
    size_t threads_ = 0;                // threads still running
};

}  // namespace

void runLinePool(const std::vector<TTSJob>& jobs, const LineSteps& steps, LinePoolWidths widths,
                 const std::function<void(TTSJobResult)>& onResult, std::stop_token stop)
{
    if (jobs.empty()) return;
    Pool(jobs, steps, widths, stop).run(onResult);
}

}  // namespace zv::DubPipeline
