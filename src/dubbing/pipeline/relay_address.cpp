#include "dubbing/pipeline/relay_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/secret_store.h"
#include "base/settings_store.h"
#include "dubbing/engine/text_utils.h"
#include "dubbing/pipeline/speech_requests.h"
#include "net/http_client.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotKept = "The secret store cannot take the relay address's user name and password, so the "
                                 "address was not saved";
constexpr const char* kLeftInSettings = "The secret store cannot take the relay address's user name and password: "
                                        "they stay in the settings file, which only you can read now";
constexpr const char* kNotRewritten = "The settings file cannot be rewritten without the relay address's user name and "
                                      "password: they stay in it, which only you can read now";
constexpr const char* kNoPasswordForAddress = "No stored password goes with this relay address, so it was not saved: "
                                              "type the password again for the new address";

// One mend or save at a time in this process: two workers reading an old address at once move it
// once.
std::mutex& relayMutex()
{
    static std::mutex m;
    return m;
}

std::string storedAddress()
{
    return DubbingEngine::detail::trimWhitespaceAndNewlines(
        SettingsStore::shared().stringValue(kRelaySetting).value_or(""));
}

// The password part of "user:password", or none when there is no password.
std::optional<std::string> passwordOf(const std::string& userInfo)
{
    const size_t colon = userInfo.find(':');
    if (colon == std::string::npos || colon + 1 == userInfo.size()) return std::nullopt;
    return userInfo.substr(colon + 1);
}

// Makes `file` readable and writable by its owner alone, without following a link in its place.
void makePrivate(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077))
        ::fchmod(fd, info.st_mode & 0700);
    ::close(fd);
}

// The copies of the settings file beside it that may hold what it held: a file set aside as
// unreadable ("settings.json.unreadable-…"), an editor's backup, a temporary a killed write left
// (".settings.json.tmp-…"). The file itself too when `itself`. A settings file that is a link
// (kept in a dotfiles folder) has the same beside the file it names, which is the one made
// private for `itself`.
void makeSettingsCopiesPrivate(const SettingsStore& settings, bool itself)
{
    std::vector<fs::path> files = {settings.file()};
    if (fs::path target = settings.targetFile(); target != settings.file()) files.push_back(std::move(target));
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        std::error_code ec;
        for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            const bool copy = entry != name && (entry.starts_with(name) || entry.starts_with("." + name));
            if (copy || (itself && entry == name)) makePrivate(it->path());
        }
    }
}

Status saveSetting(const std::string& address)
{
    SettingsStore& settings = SettingsStore::shared();
    const std::optional<SettingsValue> before = settings.value(kRelaySetting);
    auto changed = address.empty() ? settings.remove(kRelaySetting) : settings.set(kRelaySetting, address);
    if (!changed) return changed;
    // Coalesced settings reach the disk later: this change has to be there now.
    auto flushed = settings.flush();
    if (!flushed) {
        // A save told as failed changes nothing: the address in effect stays the old one, and so
        // does the file once it can be written again.
        (void)(before ? settings.set(kRelaySetting, *before) : settings.remove(kRelaySetting));
    }
    return flushed;
}

// True when the address's user part holds the mask, as written or percent-decoded: it stands
// for a stored password only where unmaskedRelayAddress put that password back, and would
// otherwise be stored and sent as the password itself.
bool holdsTheMask(const std::string& address)
{
    for (const std::string& credential : net::urlCredentials(address))
        if (credential.find(kMaskedPassword) != std::string::npos) return true;
    return false;
}

// The old address's user name and password go to the secret store, the settings keep the
// address without them (the caller holds relayMutex).
RelayAddress mendLocked(const std::string& stored, const net::AddressUserInfo& parts)
{
    RelayAddress out{parts.address, parts.userInfo, std::nullopt};
    SettingsStore& settings = SettingsStore::shared();
    auto kept = SecretStore::shared().write(kRelaySecret, stored);
    if (kept) {
        auto saved = saveSetting(parts.address);
        if (saved) {
            makeSettingsCopiesPrivate(settings, false);
            return out;
        }
        // Losing the user's relay would be worse than keeping what is there: the password stays
        // where it was, but no one else can read it there, and nothing copies it further.
        makeSettingsCopiesPrivate(settings, true);
        out.problem = v5Failure(FailureText{kNotRewritten, {}}, saved.error());
        return out;
    }
    makeSettingsCopiesPrivate(settings, true);
    out.problem = v5Failure(FailureText{kLeftInSettings, {}}, kept.error());
    return out;
}

}  // namespace

std::string RelayAddress::full() const { return net::withUserInfo(address, userInfo); }

std::string RelayAddress::shown() const
{
    if (!passwordOf(userInfo)) return full();
    return net::withUserInfo(address, userInfo.substr(0, userInfo.find(':') + 1) + std::string(kMaskedPassword));
}

RelayAddress readRelayAddress()
{
    const std::string stored = storedAddress();
    if (stored.empty()) return {};
    const auto parts = net::splitUserInfo(stored);
    // Not a URL: requests refuse it as it is.
    if (!parts) return {stored, {}, std::nullopt};
    if (!parts->userInfo.empty()) {
        std::lock_guard lock(relayMutex());
        // Another worker may have mended it meanwhile.
        if (storedAddress() == stored) return mendLocked(stored, *parts);
    }
    RelayAddress out{parts->address, {}, std::nullopt};
    if (auto secret = SecretStore::shared().read(kRelaySecret)) {
        const auto kept = net::splitUserInfo(DubbingEngine::detail::trimWhitespaceAndNewlines(*secret));
        if (kept && kept->address == out.address) out.userInfo = kept->userInfo;
    }
    return out;
}

void mendRelayAddress()
{
    const auto parts = net::splitUserInfo(storedAddress());
    if (parts && !parts->userInfo.empty()) (void)readRelayAddress();
}

std::string unmaskedRelayAddress(const std::string& typed, const RelayAddress& stored)
{
    std::string text = DubbingEngine::detail::trimWhitespaceAndNewlines(typed);
    const std::optional<std::string> password = passwordOf(stored.userInfo);
    if (!password) return text;
    const size_t authority = text.find("://");
    if (authority == std::string::npos) return text;
    const size_t end = std::min(text.find_first_of("/?#", authority + 3), text.size());
    const size_t mask = text.find(":" + std::string(kMaskedPassword) + "@", authority + 3);
    if (mask == std::string::npos || mask >= end) return text;
    std::string unmasked = text;
    unmasked.replace(mask + 1, kMaskedPassword.size(), *password);
    // A password goes only to the origin it was typed for: a typo in the host or another port
    // must not send it to a stranger. The mask left in place is refused when saved.
    if (!net::sameOrigin(unmasked, stored.address)) return text;
    return unmasked;
}

Status saveRelayAddress(const std::string& address)
{
    const std::string trimmed = DubbingEngine::detail::trimWhitespaceAndNewlines(address);
    std::optional<net::AddressUserInfo> parts;
    if (!trimmed.empty()) {
        parts = net::splitUserInfo(trimmed);
        if (!parts)
            return fail(v5Failure("The relay address is invalid (https is needed; plain http only to this computer): zorvella.backendURL"));
        if (holdsTheMask(trimmed)) return fail(v5Failure(kNoPasswordForAddress));
    }
    std::lock_guard lock(relayMutex());
    SecretStore& secrets = SecretStore::shared();
    const std::optional<std::string> before = secrets.read(kRelaySecret);
    // Whatever fails after the secret changed, it goes back to what it was: the address in
    // effect stays the old one, with its own user name and password.
    const auto restoreSecret = [&] {
        if (before) (void)secrets.write(kRelaySecret, *before);
        else (void)secrets.remove(kRelaySecret);
    };
    if (parts && !parts->userInfo.empty()) {
        if (auto kept = secrets.write(kRelaySecret, trimmed); !kept)
            return fail(v5Failure(FailureText{kNotKept, {}}, kept.error()));
    } else if (auto forgotten = secrets.remove(kRelaySecret); !forgotten) {
        // A password left behind would be sent again with its address, were that saved later:
        // where the secret store cannot tell that it forgot it (a keyring that did not answer
        // may still hold it), nothing changes.
        restoreSecret();
        return fail(v5Failure(FailureText{kNotKept, {}}, forgotten.error()));
    }
    if (auto saved = saveSetting(parts ? parts->address : std::string()); !saved) {
        restoreSecret();
        return saved;
    }
    return {};
}

}  // namespace zv::DubPipeline
