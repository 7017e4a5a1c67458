#pragma once
// The one reader of service settings (API keys, provider and model choices).
//
// Sources, in order: the stored setting (service keys live in the secret store, every other
// setting in the settings store), then the named environment variable (only readers of
// the OpenAI key name one), then the file "~/.zorvella/" + file name. Each value is
// trimmed of white space and line breaks; a source that is empty after trimming counts as
// unset. Nothing is cached: every call reads the sources anew.
//
// Thread-safe; called from the interface thread and from speech-request workers. A read
// of a service key may wait for the keyring (see SecretStore), so views should not call it
// for every frame they draw.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::DubbingEngine {

// The keys typed by the user that are secrets.
bool isServiceKey(std::string_view key);

// The stored value of a setting, untrimmed, empty when absent or not text: the secret store
// for service keys, the settings store for the rest.
std::string userSetting(const std::string& key);

std::string readSetting(const std::string& key, const std::string& fileName,
                        const std::optional<std::string>& environmentVariable = std::nullopt);

// Which of readSetting's sources gave the value; `none` when every source was empty.
enum class SettingSource { none, saved, environment, keyFile };

struct SettingReading {
    std::string value;
    SettingSource source = SettingSource::none;
    // The key file that was passed over because it is not UTF-8 text; set only when no
    // source gave a value, so a caller can say why the setting reads as unset.
    std::filesystem::path notTextFile{};
    // The key file that is there (its name exists, a link included) but could not be read: a
    // folder, a FIFO or device (never waited on), no permission, a link loop. Set only when no
    // source gave a value, with the system's reason as an errno value (EINVAL: not a regular
    // file).
    std::filesystem::path unreadableFile{};
    int unreadableError = 0;
    bool operator==(const SettingReading&) const = default;
};

// readSetting, telling also where the value came from (same sources, same order, same trim).
SettingReading readSettingWithSource(const std::string& key, const std::string& fileName,
                                     const std::optional<std::string>& environmentVariable = std::nullopt);

// The per-user folder "~/.zorvella".
std::filesystem::path userFolder();

// Points the home folder elsewhere (tests and tools); none restores $HOME.
void overrideHomeFolder(std::optional<std::filesystem::path> home);

}  // namespace zv::DubbingEngine
