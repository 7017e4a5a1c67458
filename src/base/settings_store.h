#pragma once
// The user's settings: one JSON file under $XDG_CONFIG_HOME/zorvella/, keyed like
// "zorvella.language". Values keep their type (Boolean, integer, double, text, text list,
// data), because some readers only accept a value stored with a particular type.
//
// Thread-safe: any thread may read or write. Every write is persisted atomically: at once,
// or, with coalescing on, by a BackgroundFileWriter within the set delay (and at flush() and
// destruction), so that a burst of writes costs one file write and no caller waits for the
// disk. A file that cannot be read is renamed aside (never overwritten) and the problem is
// reported once through loadProblem().

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/background_file_writer.h"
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
    // A write that fails is retried with the next change, at flush() and at the end. Off by
    // default.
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
    // Where the contents are written: the file a link at file() names (a settings file kept in a
    // dotfiles folder), so the link stays a link; file() itself otherwise.
    std::filesystem::path targetFile() const;
    // Why the file found at start could not be read (it was renamed aside), once.
    std::optional<Error> takeLoadProblem();

private:
    void load();
    Status persistLocked() const;
    // Queues the file's contents, taken from the values as they are when the writer gets to
    // them (the caller holds `mutex_`).
    void queueWriteLocked();
    Result<std::string> snapshot() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, SettingsValue> values_;
    std::optional<Error> loadProblem_;
    bool coalescing_ = false;  // under mutex_
    // Last: its end writes what is queued, reading the values above.
    BackgroundFileWriter writer_;
};

}  // namespace zv
