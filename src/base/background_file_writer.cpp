/*
 * Keeps the newest pending content of each file in a map keyed by path, and writes it in rounds:
 * at once on the calling thread, or on one writer thread that setDelay starts. A round copies the
 * queue under mutex_, writes without holding it, then erases only the entries whose queue number
 * is unchanged, so content queued in the meantime stays for the next round. Round counters let
 * flush() wait for a round that began after its call. The failing_ flag turns the change from
 * failed to all-written into a single caught-up call.
 */
#include "base/background_file_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/file_io.h"

namespace zv {

BackgroundFileWriter::~BackgroundFileWriter()
{
    // With a writer thread, it is stopped first, so no round runs alongside the final one below.
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    bool left;
    {
        std::lock_guard lock(mutex_);
        left = !queued_.empty();
    }
    if (left) writeRound();
}

void BackgroundFileWriter::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    delay_ = delay;
    // Only the first call starts the thread; later calls change only the delay that the running
    // loop reads.
    if (!writer_.joinable()) writer_ = std::thread([this] { runWriter(); });
}

void BackgroundFileWriter::setFailureHandler(FailureHandler handler)
{
    std::lock_guard lock(mutex_);
    onFailure_ = std::move(handler);
}

void BackgroundFileWriter::setCaughtUpHandler(CaughtUpHandler handler)
{
    std::lock_guard lock(mutex_);
    onCaughtUp_ = std::move(handler);
}

void BackgroundFileWriter::write(std::filesystem::path file, std::string bytes)
{
    Entry entry;
    entry.bytes = std::make_shared<const std::string>(std::move(bytes));
    queue(std::move(file), std::move(entry));
}

void BackgroundFileWriter::write(std::filesystem::path file, Producer produce)
{
    Entry entry;
    entry.produce = std::move(produce);
    queue(std::move(file), std::move(entry));
}

void BackgroundFileWriter::queue(std::filesystem::path file, Entry entry)
{
    {
        std::lock_guard lock(mutex_);
        // The number lets writeRound tell whether the content it wrote is still the newest for
        // that file.
        entry.number = ++queuedCount_;
        // Newer content of a file that failed has not been written either: the file stays
        // failed until a round has tried it.
        Entry& queued = queued_[std::move(file)];
        if (queued.failure) entry.failure = std::move(queued.failure);
        queued = std::move(entry);
        fresh_ = true;
    }
    // Without a writer thread the caller writes every queued file itself, which retries earlier
    // failures too.
    if (writer_.joinable()) wake_.notify_all();
    else writeRound();
}

void BackgroundFileWriter::writeSoon()
{
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        urgent_ = true;
    }
    wake_.notify_all();
}

Status BackgroundFileWriter::flush()
{
    if (writer_.joinable()) {
        std::unique_lock lock(mutex_);
        // The round under way may have taken its files before the newest changes came.
        const uint64_t target = roundsStarted_ + 1;
        urgent_ = true;
        wake_.notify_all();
        roundDone_.wait(lock, [&] { return roundsDone_ >= target; });
    } else {
        writeRound();
    }
    std::lock_guard lock(mutex_);
    for (const auto& [file, entry] : queued_)
        if (entry.failure) return fail(*entry.failure);
    return {};
}

std::optional<std::string> BackgroundFileWriter::pendingContent(const std::filesystem::path& file) const
{
    Producer produce;
    {
        std::lock_guard lock(mutex_);
        auto it = queued_.find(file);
        if (it == queued_.end()) return std::nullopt;
        // Bytes are copied out. A producer is copied and then run after unlocking, on the calling
        // thread, so a slow encode does not hold up writers.
        if (it->second.bytes) return *it->second.bytes;
        produce = it->second.produce;
    }
    auto bytes = produce();
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

void BackgroundFileWriter::discard()
{
    std::lock_guard lock(mutex_);
    queued_.clear();
    fresh_ = false;
    // Clearing failing_ means the forgotten failures never lead to a caught-up call.
    failing_ = false;
}

void BackgroundFileWriter::writeRound()
{
    std::lock_guard round(roundMutex_);
    struct Job {
        std::filesystem::path file;
        uint64_t number;
        std::shared_ptr<const std::string> bytes;
        Producer produce;
        Status result;
    };
    std::vector<Job> jobs;
    uint64_t number;
    {
        std::lock_guard lock(mutex_);
        number = ++roundsStarted_;
        // Clearing fresh_ and urgent_ at the start means a write() that arrives during the round
        // sets them again and brings another round.
        fresh_ = false;
        urgent_ = false;
        jobs.reserve(queued_.size());
        for (const auto& [file, entry] : queued_) jobs.push_back({file, entry.number, entry.bytes, entry.produce, {}});
    }
    for (Job& job : jobs) {
        if (job.bytes) {
            job.result = writeFileAtomically(job.file, *job.bytes);
        } else {
            auto bytes = job.produce();
            // A producer that fails counts as a failed write, so its entry stays queued with the
            // error.
            job.result = bytes ? writeFileAtomically(job.file, *bytes) : Status(fail(bytes.error()));
        }
    }
    FailureHandler handler;
    CaughtUpHandler caughtUp;
    {
        std::lock_guard lock(mutex_);
        for (const Job& job : jobs) {
            // Content queued while this one was written stays for the next round.
            auto it = queued_.find(job.file);
            if (it == queued_.end() || it->second.number != job.number) continue;
            if (job.result) queued_.erase(it);
            else it->second.failure = job.result.error();
        }
        handler = onFailure_;
        const bool failing =
            std::any_of(queued_.begin(), queued_.end(), [](const auto& queued) { return queued.second.failure.has_value(); });
        // The caught-up handler is chosen only on the change from a round that left failures to
        // one that left none.
        if (std::exchange(failing_, failing) && !failing) caughtUp = onCaughtUp_;
    }
    // Failures are handed on before the round counts as done, so that a flush() returning a
    // failure has always reported it too.
    if (handler)
        for (const Job& job : jobs)
            if (!job.result) handler(job.file, job.result.error());
    if (caughtUp) caughtUp();
    {
        std::lock_guard lock(mutex_);
        roundsDone_ = number;
    }
    roundDone_.notify_all();
}

void BackgroundFileWriter::runWriter()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || fresh_ || urgent_; });
        if (stopping_) return;  // the destructor writes what is left
        // Changes made within the delay go out with this round.
        if (!urgent_) wake_.wait_for(lock, delay_, [this] { return stopping_ || urgent_; });
        if (stopping_) return;
        // The lock is dropped for the round so that write() and flush() can proceed meanwhile.
        lock.unlock();
        writeRound();
        lock.lock();
    }
}

}  // namespace zv
