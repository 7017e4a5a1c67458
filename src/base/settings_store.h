#pragma once
// The user's settings: one JSON file under $XDG_CONFIG_HOME/zorvella/, keyed like
// "zorvella.language". Values keep their type (Boolean, integer, double, text, text list,
// data), because some readers only accept a value stored with a particular type.
//
// Thread-safe: any thread may read or write. Every write is persisted at once,
// atomically. A file that cannot be read is renamed aside (never overwritten) and the
// problem is reported once through loadProblem().

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, SettingsValue> values_;
    std::optional<Error> loadProblem_;
};

}  // namespace zv
