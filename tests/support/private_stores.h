#pragma once
// The process's shared settings and secret stores and the dubbing engine's home folder, moved
// into a test's own folder: settings in "config/settings.json", secrets in "config/secrets.json"
// (never the desktop keyring), the home in "home". Header only: for tests that link the base and
// dubbing layers. Call resetPrivateHome() when the test ends, or hold a PrivateStoresScope.

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/secret_store.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_settings.h"
#include "support/fake_speech_server.h"

namespace zv::testing {

inline void usePrivateStores(const std::filesystem::path& dir)
{
    SettingsStore::useSharedFile(dir / "config" / "settings.json");
    SecretStore::Options secrets;
    secrets.file = dir / "config" / "secrets.json";
    secrets.useKeyring = false;
    SecretStore::useShared(secrets);
    DubbingEngine::overrideHomeFolder(dir / "home");
}

// A shared secret store without a keyring whose file lies under a file ("not-a-folder" in `dir`),
// not a folder: every write to it fails. Returns that file.
inline std::filesystem::path useASecretStoreThatCannotBeWritten(const std::filesystem::path& dir)
{
    const std::filesystem::path blocker = dir / "not-a-folder";
    EXPECT_TRUE(writeFileAtomically(blocker, "x").has_value());
    SecretStore::Options secrets;
    secrets.file = blocker / "secrets.json";
    secrets.useKeyring = false;
    SecretStore::useShared(secrets);
    return blocker;
}

inline void resetPrivateHome() { DubbingEngine::overrideHomeFolder(std::nullopt); }

// usePrivateStores for one scope: when the scope ends, however the test ends (a failed
// assertion returns early), the shared stores and the home folder are the defaults again, so
// nothing the test saved is read by a later test.
class PrivateStoresScope {
public:
    explicit PrivateStoresScope(const std::filesystem::path& dir) { usePrivateStores(dir); }
    ~PrivateStoresScope()
    {
        SettingsStore::useSharedFile(SettingsStore::defaultFile());
        SecretStore::useShared(SecretStore::defaultOptions());
        resetPrivateHome();
    }
    PrivateStoresScope(const PrivateStoresScope&) = delete;
    PrivateStoresScope& operator=(const PrivateStoresScope&) = delete;
};

// Fish Audio on `server`, with its key and voice stored: the synthesis every dub and narration
// of the test uses.
inline void useFakeFishVoice(FakeSpeechServer& server)
{
    ::setenv("ZORVELLA_FISH_BASE", server.baseURL().c_str(), 1);
    server.addSynthesisRoutes();
    const SynthesisRouteConfig synthesis;
    EXPECT_TRUE(SecretStore::shared().write("zorvella.fishKey", synthesis.fishKey));
    EXPECT_TRUE(SettingsStore::shared().set("zorvella.fishVoiceID", synthesis.fishVoice));
}

}  // namespace zv::testing
