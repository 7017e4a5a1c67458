#pragma once
// Running work off the main thread and handing results back to it.
//
// The main thread runs the Qt event loop; runOnMain queues a function there (it runs
// later, in order, even when called from the main thread itself). startTask runs `work`
// on a new worker thread with a stop token and delivers its result to `onDone` on the
// main thread, unless the task was cancelled or destroyed before.

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

namespace zv {

// Queues `fn` to the thread of the Qt application object. Without a QCoreApplication
// the function runs at once on the calling thread (tools and tests without an event loop).
void runOnMain(std::function<void()> fn);

// True on the thread that owns the Qt application object (or when there is none).
bool isMainThread();

// A running asynchronous operation; cancel() requests a stop, the destructor cancels and joins.
class Task {
public:
    Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;
    ~Task() { cancel(); }

    void cancel()
    {
        if (thread_.joinable()) {
            thread_.request_stop();
            if (thread_.get_id() != std::this_thread::get_id()) thread_.join();
            else thread_.detach();
        }
    }
    bool running() const { return thread_.joinable(); }

    template <class Work, class Done>
    static Task start(Work work, Done onDone)
    {
        Task task;
        task.thread_ = std::jthread([work = std::move(work), onDone = std::move(onDone)](std::stop_token stop) mutable {
            auto result = work(stop);
            if (stop.stop_requested()) return;
            runOnMain([onDone = std::move(onDone), result = std::move(result), stop]() mutable {
                if (!stop.stop_requested()) onDone(std::move(result));
            });
        });
        return task;
    }

private:
    std::jthread thread_;
};

}  // namespace zv
