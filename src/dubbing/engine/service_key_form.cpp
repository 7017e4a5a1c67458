/*
 * Builds failure texts about service API keys: one for a key whose form cannot go into a request,
 * and others for key files that exist but cannot be used. readServiceKey ties these together. It
 * looks up where a key lives, reads it through readSettingWithSource, and attaches
 * keyFileProblem's explanation when the reading came back empty although a key file is there. The
 * texts name the service and the file, never the key's value.
 */
#include "dubbing/engine/service_key_form.h"

#include <cerrno>
#include <cstring>

#include "dubbing/engine/text_utils.h"

namespace zv::DubbingEngine {

std::optional<FailureText> serviceKeyProblem(std::string_view keyName, std::string_view key)
{
    const std::string name(keyName);
    // The checks run in a fixed order and only the first one that fails is reported. A 5000-byte
    // key containing a newline is therefore reported for the newline, not its length.
    if (key.find_first_of("\r\n") != std::string_view::npos)
        return FailureText{"The %@ API key contains a line break; nothing was sent", {name}};
    if (key.find('\0') != std::string_view::npos)
        return FailureText{"The %@ API key contains a null character (NUL); nothing was sent", {name}};
    // A 5000-byte key is reported with the numbers 5000 and 4096.
    if (key.size() > kMaxServiceKeyBytes)
        return FailureText{"The %@ API key is too long (%d bytes; at most %d); nothing was sent",
                           {name, static_cast<std::int64_t>(key.size()), static_cast<std::int64_t>(kMaxServiceKeyBytes)}};
    // The UTF-8 check runs last, after the plain byte scans.
    if (!detail::isValidUtf8(key)) return FailureText{"The %@ API key is not valid UTF-8 text; nothing was sent", {name}};
    return std::nullopt;
}

FailureText keyFileNotText(std::string_view keyName, const std::filesystem::path& file)
{
    return FailureText{"The %@ API key file %@ is not text (not UTF-8): save the key in it as plain text",
                       {std::string(keyName), file.string()}};
}

FailureText keyFileUnreadable(std::string_view keyName, const std::filesystem::path& file, int error)
{
    // The system's own wording in English (strerrordesc_np, whatever the process locale): the
    // failure table gives it in the interface language where it has it.
    const char* reason = error == EINVAL ? "Not a regular file (a pipe, a device or a socket)" : ::strerrordesc_np(error);
    return FailureText{"The %@ API key file %@ cannot be read: %@",
                       {std::string(keyName), file.string(), KeyedText{reason ? reason : "Input/output error"}}};
}

std::optional<FailureText> keyFileProblem(std::string_view keyName, const SettingReading& reading)
{
    // Any value means the key is usable. The file fields only explain an empty reading, and
    // not-text is checked before unreadable. An empty reading with neither field set counts as
    // simply unset.
    if (!reading.value.empty()) return std::nullopt;
    if (!reading.notTextFile.empty()) return keyFileNotText(keyName, reading.notTextFile);
    if (!reading.unreadableFile.empty()) return keyFileUnreadable(keyName, reading.unreadableFile, reading.unreadableError);
    return std::nullopt;
}

ServiceKeyPlace serviceKeyPlace(ServiceKey which)
{
    switch (which) {
    case ServiceKey::openAI: return {"zorvella.openAIKey", "openai.key", "ZORVELLA_OPENAI_KEY", "OpenAI"};
    // Only the OpenAI key has an environment variable. The other keys go from the stored setting
    // straight to their key file.
    case ServiceKey::fish: return {"zorvella.fishKey", "fish.key", std::nullopt, "Fish Audio"};
    case ServiceKey::cartesia: return {"zorvella.cartesiaKey", "cartesia.key", std::nullopt, "Cartesia"};
    case ServiceKey::minimax: return {"zorvella.minimaxKey", "minimax.key", std::nullopt, "MiniMax"};
    }
    // Gives an empty place for a value outside the listed cases.
    return {};
}

ServiceKeyReading readServiceKey(ServiceKey which)
{
    const ServiceKeyPlace place = serviceKeyPlace(which);
    SettingReading reading = readSettingWithSource(place.setting, place.file, place.environmentVariable);
    std::optional<FailureText> problem = keyFileProblem(place.title, reading);
    return {std::move(reading), std::move(problem)};
}

}  // namespace zv::DubbingEngine
