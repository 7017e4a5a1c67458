#include "dubbing/engine/service_key_form.h"

#include "dubbing/engine/text_utils.h"

namespace zv::DubbingEngine {

std::optional<FailureText> serviceKeyProblem(std::string_view keyName, std::string_view key)
{
    const std::string name(keyName);
    if (key.find_first_of("\r\n") != std::string_view::npos)
        return FailureText{"The %@ API key contains a line break; nothing was sent", {name}};
    if (key.find('\0') != std::string_view::npos)
        return FailureText{"The %@ API key contains a null character (NUL); nothing was sent", {name}};
    if (key.size() > kMaxServiceKeyBytes)
        return FailureText{"The %@ API key is too long (%d bytes; at most %d); nothing was sent",
                           {name, static_cast<std::int64_t>(key.size()), static_cast<std::int64_t>(kMaxServiceKeyBytes)}};
    if (!detail::isValidUtf8(key)) return FailureText{"The %@ API key is not valid UTF-8 text; nothing was sent", {name}};
    return std::nullopt;
}

FailureText keyFileNotText(std::string_view keyName, const std::filesystem::path& file)
{
    return FailureText{"The %@ API key file %@ is not text (not UTF-8): save the key in it as plain text",
                       {std::string(keyName), file.string()}};
}

}  // namespace zv::DubbingEngine
