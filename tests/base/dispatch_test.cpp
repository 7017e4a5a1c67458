/*
 * Checks Task and runOnMain: a task's work runs on another thread and its result is handed to the
 * second function on the main thread's event loop, a cancelled task sees its stop token and never
 * delivers, and without an application runOnMain runs its function at once.
 */
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/dispatch.h"

namespace zv {
namespace {

TEST(Dispatch, TaskResultArrivesOnTheMainThread)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    std::thread::id workerThread, doneThread;
    int result = 0;
    Task task = Task::start(
        [&](std::stop_token) {
            workerThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            doneThread = std::this_thread::get_id();
            result = value;
            app.quit();
        });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);  // guard against a hang
    app.exec();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(doneThread, std::this_thread::get_id());
    EXPECT_NE(workerThread, doneThread);
}

TEST(Dispatch, CancelledTaskStopsAndNeverDelivers)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    std::atomic<bool> sawStop{false};
    bool delivered = false;
    {
        Task task = Task::start(
            [&](std::stop_token stop) {
                while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sawStop = true;
                return 1;
            },
            [&](int) { delivered = true; });
        task.cancel();
    }
    // sawStop is checked right after the task leaves scope, so its worker has ended by then;
    // processEvents gives any queued delivery its chance before delivered is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(delivered);
}

TEST(Dispatch, RunOnMainWithoutApplicationRunsAtOnce)
{
    bool ran = false;
    runOnMain([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(isMainThread());
}

}  // namespace
}  // namespace zv
