/*
 * Reads service settings from three sources in turn: the stored value, the environment variable,
 * then a key file in the per-user folder. It also reports which source answered, or why a key file
 * that is there gave nothing. The home folder is the mutex-guarded override when one is set,
 * otherwise $HOME, otherwise the password database entry. Service keys are read from the secret
 * store and every other key from the settings store.
 */
#include "dubbing/engine/service_settings.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "base/settings_store.h"
#include "dubbing/engine/text_utils.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;
namespace {

std::mutex& homeMutex()
{
    // Function-local statics are built on first use, and that initialisation is thread-safe in
    // C++.
    static std::mutex m;
    return m;
}

std::optional<fs::path>& homeOverride()
{
    static std::optional<fs::path> home;
    return home;
}

fs::path homeFolder()
{
    {
        std::lock_guard lock(homeMutex());
        // The override is copied out while the lock is held, and the lock is released before the
        // environment is consulted.
        if (homeOverride()) return *homeOverride();
    }
    // An empty HOME counts as unset, so the lookup falls through to the password entry.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    // With no home folder, userFolder gives an empty path and readSettingWithSource returns no
    // value without reading any file.
    return {};
}

}  // namespace

bool isServiceKey(std::string_view key)
{
    // Matching is exact and case-sensitive. The list includes the ElevenLabs key, which ServiceKey
    // does not list.
    static constexpr std::array<std::string_view, 5> keys = {
        "zorvella.openAIKey", "zorvella.elevenLabsKey", "zorvella.fishKey", "zorvella.minimaxKey",
        "zorvella.cartesiaKey"};
    for (auto k : keys)
        if (k == key) return true;
    return false;
}

std::string userSetting(const std::string& key)
{
    if (isServiceKey(key)) return SecretStore::shared().read(key).value_or("");
    return SettingsStore::shared().stringValue(key).value_or("");
}

fs::path userFolder()
{
    const fs::path home = homeFolder();
    if (home.empty()) return {};
    return home / ".zorvella";
}

void overrideHomeFolder(std::optional<fs::path> home)
{
    std::lock_guard lock(homeMutex());
    homeOverride() = std::move(home);
}

std::string readSetting(const std::string& key, const std::string& fileName,
                        const std::optional<std::string>& environmentVariable)
{
    return readSettingWithSource(key, fileName, environmentVariable).value;
}

SettingReading readSettingWithSource(const std::string& key, const std::string& fileName,
                                     const std::optional<std::string>& environmentVariable)
{
    // A stored value that is blank after trimming counts as unset, and the next source is tried.
    if (auto stored = detail::trimWhitespaceAndNewlines(userSetting(key)); !stored.empty())
        return {std::move(stored), SettingSource::saved};
    if (environmentVariable) {
        if (const char* value = std::getenv(environmentVariable->c_str())) {
            if (auto trimmed = detail::trimWhitespaceAndNewlines(value); !trimmed.empty())
                return {std::move(trimmed), SettingSource::environment};
        }
    }
    const fs::path folder = userFolder();
    if (folder.empty()) return {};
    const fs::path file = folder / fileName;
    auto bytes = readFileBytes(file);
    if (!bytes) {
        // No file of that name is no setting; one that is there but unreadable is told.
        struct stat entry {};
        // lstat tests the name itself, so a dangling symbolic link counts as present and is
        // reported as unreadable rather than missing.
        if (::lstat(file.c_str(), &entry) != 0) return {};
        SettingReading unreadable;
        unreadable.unreadableFile = file;
        // A code that is not positive becomes EIO, so unreadableError is set only to a positive
        // errno.
        unreadable.unreadableError = bytes.error().code > 0 ? bytes.error().code : EIO;
        return unreadable;
    }
    // A file that is not UTF-8 gives no value, source none, and its path in notTextFile (the third
    // member).
    if (!detail::isValidUtf8(*bytes)) return {{}, SettingSource::none, file};
    auto trimmed = detail::trimWhitespaceAndNewlines(*bytes);
    // A key file holding only white space counts as unset and is not reported as a problem.
    if (trimmed.empty()) return {};
    return {std::move(trimmed), SettingSource::keyFile};
}

}  // namespace zv::DubbingEngine
