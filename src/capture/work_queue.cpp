/*
 * Runs posted jobs one at a time, in FIFO order, on a single worker thread. post and the
 * destructor wake that thread through one condition variable. The loop exits only when closing is
 * set and the deque is empty, so jobs posted before destruction still run.
 */
#include "capture/work_queue.h"

#include <future>
#include <pthread.h>

namespace zv {

// thread_ is declared last, so the name, mutex and deque exist before loop starts.
WorkQueue::WorkQueue(std::string name) : name_(std::move(name)), thread_([this] { loop(); }) {}

WorkQueue::~WorkQueue()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WorkQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::runAndWait(std::function<void()> job)
{
    std::promise<void> done;
    post([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void WorkQueue::loop()
{
    // Linux thread names hold 15 characters plus the terminator.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
            // Reached empty only when closing_ is set, since the wait predicate holds.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace zv
