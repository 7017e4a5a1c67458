#pragma once
// The user's settings: one JSON file under $XDG_CONFIG_HOME/zorvella/, keyed like
// "zorvella.language". Values keep their type (Boolean, integer, double, text, text list,
// data), because some readers only accept a value stored with a particular type.
//
// Thread-safe: any thread may read or write. Every write is persisted atomically: at once,
// or, with coalescing on, by a writer thread within the set delay (and at flush() and
// destruction), so that a burst of writes costs one file write and no caller waits for the disk. A file that cannot be read is renamed aside (never overwritten) and the
// problem is reported once through loadProblem().

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/error.h"

namespace zv {

struct SettingsData {
    std::string bytes;
    bool operator==(const SettingsData&) const = default;
};

using SettingsValue = std::variant<bool, int64_t, double, std::string, std::vector<std::string>, SettingsData>;

class SettingsStore {
public:
    // Opens (or starts) the store at `file`.
    explicit SettingsStore(std::filesystem::path file);
    // Writes what is not saved yet.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // From now on a change reaches the file within `delay` of the first change not yet saved,
    // every change kept; set() and remove() then only fail for values the file cannot hold.
    // A write that fails is retried after the next delay. Off by default.
    void setCoalescing(std::chrono::milliseconds delay);
    // Writes the changes not saved yet, now.
    Status flush();

    // The process's store, at $XDG_CONFIG_HOME/zorvella/settings.json (or ~/.config/...).
    static SettingsStore& shared();
    // Points shared() at another file (tests and tools); call before concurrent use.
    static void useSharedFile(const std::filesystem::path& file);
    static std::filesystem::path defaultFile();

    std::optional<SettingsValue> value(const std::string& key) const;
    // Typed reads give none unless the stored value has exactly that type.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<int64_t> intValue(const std::string& key) const;
    // Doubles, and integers widened to double.
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::vector<std::string>> stringListValue(const std::string& key) const;
    std::optional<std::string> dataValue(const std::string& key) const;

    Status set(const std::string& key, SettingsValue value);
    Status remove(const std::string& key);

    const std::filesystem::path& file() const { return file_; }
    // Why the file found at start could not be read (it was renamed aside), once.
    std::optional<Error> takeLoadProblem();

private:
    void load();
    Status persistLocked() const;
    // The file's contents for the values as they are, numbered in the order taken (the
    // caller holds `mutex_`); written only when no newer one has been.
    struct Snapshot {
        uint64_t number = 0;
        Result<std::string> bytes;
    };
    Snapshot snapshotLocked();
    Status writeSnapshot(const Snapshot& snapshot);
    void runWriter(std::stop_token stop);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, SettingsValue> values_;
    std::optional<Error> loadProblem_;
    std::optional<std::chrono::milliseconds> coalesce_;  // under mutex_
    bool unsaved_ = false;                                // under mutex_
    std::condition_variable_any changed_;
    uint64_t snapshots_ = 0;         // under mutex_
    std::mutex writeMutex_;          // one file write at a time, outside mutex_
    uint64_t written_ = 0;           // under writeMutex_
    std::jthread writer_;
};

}  // namespace zv
