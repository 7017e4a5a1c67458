#pragma once
// The form of a service key, checked before the key goes into a request header: a key that
// cannot be sent as it is (a line break or NUL inside, far too long, not UTF-8 text) is
// refused with a description that names the key and what is wrong with it, never the key
// itself. Pure; any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "dubbing/engine/service_settings.h"

namespace zv::DubbingEngine {

// The longest key accepted, in bytes. Real keys are well under 1 KiB (the longest in use are
// token-shaped keys of a few hundred bytes); servers commonly refuse a header line over 8 KiB,
// so a longer key could never be accepted, and a key this far off is a pasted file rather
// than a key. 4 KiB leaves room for any real key and stays under what a server takes.
inline constexpr std::size_t kMaxServiceKeyBytes = 4096;

// What is wrong with `key` as a request header value, as a failure text (its key, described as) naming
// `keyName` ("OpenAI", "Fish Audio", ...): "<name> API Key 含有换行,已拒绝发送" (CR or LF),
// "... 含有空字符(NUL) ...", "... 过长(<n> 字节,最多 4096 字节) ...", "... 不是有效的 UTF-8
// 文本 ..."; none when the key can be sent. The first of these that applies is told.
std::optional<FailureText> serviceKeyProblem(std::string_view keyName, std::string_view key);

// "<name> API Key 文件 <path> 不是文本(不是 UTF-8):请以纯文本保存密钥", for a key file that
// was passed over because it is not UTF-8 text.
FailureText keyFileNotText(std::string_view keyName, const std::filesystem::path& file);

// "The <name> API key file <path> cannot be read: <reason>", for a key file that is there but
// could not be read; the reason is the system's for `error` (an errno value; EINVAL, as the
// file reader gives it, is "not a regular file"), translated where the failure table has it.
FailureText keyFileUnreadable(std::string_view keyName, const std::filesystem::path& file, int error);

// Why `reading` gave no value although its key file is there (not text, or not readable), or
// none: for the caller that would otherwise tell the key as not set.
std::optional<FailureText> keyFileProblem(std::string_view keyName, const SettingReading& reading);

// The service keys read through readSetting (the ElevenLabs key is read from the secret store
// alone: elevenLabsKey).
enum class ServiceKey { openAI, fish, cartesia, minimax };

// Where a service key is read from, and the service's name in the texts about its key.
struct ServiceKeyPlace {
    std::string setting;                            // "zorvella.openAIKey", ...
    std::string file;                               // "openai.key", ... in "~/.zorvella"
    std::optional<std::string> environmentVariable; // the OpenAI key's alone
    std::string title;                              // "OpenAI", "Fish Audio", "Cartesia", "MiniMax"
};
ServiceKeyPlace serviceKeyPlace(ServiceKey which);

// A service key as readSetting reads it, where it came from, and its problem: why it reads as
// unset although its key file is there (keyFileProblem, naming the service by its title).
struct ServiceKeyReading : SettingReading {
    std::optional<FailureText> problem{};
};

// The one reader of a service key; afresh on every call, like readSetting.
ServiceKeyReading readServiceKey(ServiceKey which);

}  // namespace zv::DubbingEngine
