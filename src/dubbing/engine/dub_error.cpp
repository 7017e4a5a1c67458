#include "dubbing/engine/dub_error.h"

namespace zv::DubbingEngine {

Error dubError(std::string message) { return Error{kDubbingDomain, kDubbingCode, std::move(message)}; }

bool isSafeFileNamePart(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

Status checkFileNamePart(std::string_view text, std::string_view what)
{
    if (isSafeFileNamePart(text)) return {};
    std::string message(what);
    message += text.empty() ? "为空" : "含有不允许的字符(只能使用字母、数字、- 和 _)";
    return fail(dubError(std::move(message)));
}

Status checkLanguageCode(std::string_view code)
{
    if (auto safe = checkFileNamePart(code, "语言代码"); !safe) return safe;
    if (code.size() > kMaxLanguageCodeLength)
        return fail(dubError("语言代码过长(最多 " + std::to_string(kMaxLanguageCodeLength) + " 个字符)"));
    return {};
}

}  // namespace zv::DubbingEngine
