#pragma once
// The relay address and the user name and password it may carry ("https://user:password@host").
// The settings keep the address without them under "zorvella.backendURL"; the whole address, user
// name and password included, is a secret like the service keys and lives in the secret store
// under the same name. That secret is used only while the settings hold its own address, so a
// password never follows an address that was changed by other means to another host.
//
// An address that still holds a user name or password in the settings file (as earlier versions
// kept it) is mended on its first read: the whole address goes to the secret store, the settings
// keep it without them, and every other copy of the settings file in its folder (an unreadable
// file set aside, a temporary a killed write left) is made readable by the user alone. A settings
// file that is a link is mended where it points, and stays a link. When the secret store cannot
// take it, or the settings file cannot be rewritten, the relay keeps working as it is, but the
// settings file and its copies are made readable by the user alone, and the reading says why
// (`problem`).
//
// Reads and writes the secret store, which may wait on the keyring: call these from a worker (the
// program's start excepted, once). Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zv::DubPipeline {

inline constexpr const char* kRelaySetting = "zorvella.backendURL";
inline constexpr const char* kRelaySecret = "zorvella.backendURL";
// What the relay address field shows in place of a stored password.
inline constexpr std::string_view kMaskedPassword = "••••••••";

struct RelayAddress {
    std::string address;   // as the settings keep it, trimmed; "" when there is no relay
    std::string userInfo;  // "user:password" as written in the address; "" when it has none
    // Why the user name and password are still in the settings file (the secret store could not
    // take them); none when they are not.
    std::optional<Error> problem;

    // Where requests go: the address with its user name and password.
    std::string full() const;
    // The address as the field shows it: the user name kept, the password masked.
    std::string shown() const;
};

RelayAddress readRelayAddress();

// Mends the stored address as readRelayAddress does, and does nothing else (it reads no secret)
// unless the settings' address holds a user name or password: for the program's start.
void mendRelayAddress();

// `typed`, trimmed, with the masked password (kMaskedPassword) put back to the password of
// `stored` when it has one and `typed` reaches the same origin (scheme, host and port; the path
// may differ): the masked form the field shows keeps the stored password, for the address it was
// typed for only. Otherwise the mask stays, and saveRelayAddress refuses it.
std::string unmaskedRelayAddress(const std::string& typed, const RelayAddress& stored);

// Stores `address` (trimmed; empty removes the relay): the whole address to the secret store
// when it holds a user name or password, the address without them to the settings, at once.
// Fails, changing neither store nor the address in effect, when the secret store cannot take
// (or, for an address that has none any more, tell that it forgot) its user name and password,
// when the settings file cannot be written, for a text that is not a URL, and for an address
// whose password is still the mask.
Status saveRelayAddress(const std::string& address);

}  // namespace zv::DubPipeline
