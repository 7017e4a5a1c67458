#include "dubbing/engine/service_key_form.h"

#include "dubbing/engine/text_utils.h"

namespace zv::DubbingEngine {

std::optional<std::string> serviceKeyProblem(std::string_view keyName, std::string_view key)
{
    const std::string name(keyName);
    if (key.find_first_of("\r\n") != std::string_view::npos) return name + " API Key 含有换行,已拒绝发送";
    if (key.find('\0') != std::string_view::npos) return name + " API Key 含有空字符(NUL),已拒绝发送";
    if (key.size() > kMaxServiceKeyBytes)
        return name + " API Key 过长(" + std::to_string(key.size()) + " 字节,最多 " +
               std::to_string(kMaxServiceKeyBytes) + " 字节),已拒绝发送";
    if (!detail::isValidUtf8(key)) return name + " API Key 不是有效的 UTF-8 文本,已拒绝发送";
    return std::nullopt;
}

std::string keyFileNotText(std::string_view keyName, const std::filesystem::path& file)
{
    return std::string(keyName) + " API Key 文件 " + file.string() + " 不是文本(不是 UTF-8):请以纯文本保存密钥";
}

}  // namespace zv::DubbingEngine
