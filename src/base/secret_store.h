#pragma once
// Service keys the user types (API keys). They are kept in the desktop keyring (the
// freedesktop Secret Service, through libsecret) when one answers, otherwise in a file
// of mode 0600 in the configuration folder. They are never written to the plain
// settings file, and no error text or log line of this store carries a key's value.
//
// A keyring that does not answer within `keyringTimeout` (not running, locked behind an
// unlock prompt, a hung bus) counts as absent: the call falls back to the file, and the
// store stops asking the keyring for the rest of its life, so no caller ever waits on a
// prompt more than once.
//
// Thread-safe: any thread may call any operation. Calls may block for up to
// `keyringTimeout`, so the interface thread should not call them in a tight loop.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"

namespace zv {

class SecretStore {
public:
    struct Options {
        // The fallback file; by default $XDG_CONFIG_HOME/zorvella/secrets.json.
        std::filesystem::path file;
        bool useKeyring = true;
        std::chrono::milliseconds keyringTimeout{2000};
    };

    enum class Place { keyring, file };

    explicit SecretStore(Options options);

    // The process's store (keyring, then the default file).
    static SecretStore& shared();
    // Replaces shared() (tests and tools); call before concurrent use.
    static void useShared(Options options);
    static Options defaultOptions();

    // The stored value, or none when neither the keyring nor the file holds the key.
    std::optional<std::string> read(const std::string& key);
    // Stores the value, in the keyring when it answers (then any copy in the file is
    // removed), else in the file. Returns where it went.
    Result<Place> write(const std::string& key, const std::string& value);
    // Removes the key from both places. Fails when the keyring did not answer (now, or earlier
    // in this store's life), as it may still hold the key: the file's copy is removed all the same.
    Status remove(const std::string& key);

    // False once the keyring failed to answer in time (or was switched off).
    bool keyringUsable() const;
    const std::filesystem::path& file() const { return options_.file; }

private:
    std::optional<std::string> readFile(const std::string& key);
    Status writeFile(const std::string& key, const std::optional<std::string>& value);

    Options options_;
    mutable std::mutex mutex_;
    bool keyringGaveUp_ = false;
};

}  // namespace zv
