#pragma once
// A serial queue: one named worker thread running posted jobs in order. The destructor runs
// what is queued, then joins.
//
// Threads: post and runAndWait from any thread except the worker itself.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zv {

class WorkQueue {
public:
    explicit WorkQueue(std::string name);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job);
    // Posts `job` and waits until it (and everything queued before it) has run.
    void runAndWait(std::function<void()> job);

private:
    void loop();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace zv
