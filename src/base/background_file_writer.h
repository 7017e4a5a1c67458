#pragma once
// Whole files (project files, the settings) written in order, off the thread that changes them.
//
// write() queues the complete new content of a file. Per file the newest content wins: content
// not yet on disk is replaced, and content written earlier never lands over a newer one. Every
// file is replaced atomically (writeFileAtomically), so a crash leaves the old or the new file.
//
// Without a delay (the default) write() writes at once on the calling thread. With a delay, one
// writer thread writes what is queued the delay after the first change it has not written yet,
// so that a burst of changes (a drag, typing) costs one write per file and no caller waits for
// the disk's flushes.
//
// A write that fails is handed to the failure handler (on the thread that wrote) and its content
// stays queued unless newer content replaces it: it is tried again with the next round of writes
// (the next write() of any file) and at flush(). Nothing is retried on a timer, so a disk that
// stays full does not report the same failure over and over. Once a round leaves no failed
// content queued after one that did, the caught-up handler hears that it is all on disk now.
//
// Thread-safe, except that the handlers must not call flush() or the destructor.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/error.h"

namespace zv {

class BackgroundFileWriter {
public:
    // Produces a file's content when it is written (on the writing thread): for content that is
    // costly to encode and may change many times before the disk sees it.
    using Producer = std::function<Result<std::string>()>;
    using FailureHandler = std::function<void(const std::filesystem::path& file, const Error& error)>;
    using CaughtUpHandler = std::function<void()>;

    BackgroundFileWriter() = default;
    // Writes everything still queued (flush), then ends the writer thread.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // From now on writes happen on the writer thread, `delay` after the first change not yet
    // written. Set once, before concurrent use.
    void setDelay(std::chrono::milliseconds delay);
    bool writesInBackground() const { return writer_.joinable(); }
    void setFailureHandler(FailureHandler handler);
    // Called on the thread that wrote, like the failure handler, with the same restriction.
    void setCaughtUpHandler(CaughtUpHandler handler);

    void write(std::filesystem::path file, std::string bytes);
    // `produce` runs when the file is written; a failure it returns counts as a failed write.
    void write(std::filesystem::path file, Producer produce);
    // Starts writing what is queued without waiting for the delay, and returns at once (the
    // end of a drag: the disk catches up at once, the window does not wait for it).
    void writeSoon();
    // Blocks until everything queued before the call has been tried. Fails with the error of
    // a file whose content is still unwritten (its write failed, now or earlier).
    Status flush();
    // The content queued for `file` that may not be on disk yet (also while it is being
    // written); none when the file holds the newest content. Read this before the file.
    std::optional<std::string> pendingContent(const std::filesystem::path& file) const;
    // Forgets everything still queued (after a flush: the failed writes of a closed project).
    void discard();

private:
    struct Entry {
        uint64_t number = 0;  // order of queueing, over all files
        std::shared_ptr<const std::string> bytes;
        Producer produce;
        std::optional<Error> failure;  // of the last try (kept for newer content not tried yet)
    };
    void queue(std::filesystem::path file, Entry entry);
    // Writes every queued file once; serialised by roundMutex_. Call without mutex_ held.
    void writeRound();
    void runWriter();

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> queued_;  // under mutex_
    uint64_t queuedCount_ = 0;                       // under mutex_
    bool fresh_ = false;    // a write() since the last round started; under mutex_
    bool urgent_ = false;   // flush() or writeSoon() waiting; under mutex_
    bool stopping_ = false; // under mutex_
    uint64_t roundsStarted_ = 0;  // under mutex_
    uint64_t roundsDone_ = 0;     // under mutex_
    std::condition_variable wake_;
    std::condition_variable roundDone_;
    std::mutex roundMutex_;  // one round of writes at a time
    FailureHandler onFailure_;  // under mutex_
    CaughtUpHandler onCaughtUp_;  // under mutex_
    bool failing_ = false;  // the last round left failed content queued; under mutex_
    std::chrono::milliseconds delay_{0};
    std::thread writer_;
};

}  // namespace zv
