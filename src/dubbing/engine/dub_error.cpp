/*
 * Builds the dubbing engine's errors, all in domain "Zorvella.Dubbing" with code 60, and checks
 * outside text before it joins a file name. checkLanguageCode applies the character test first and
 * the length limit after, so a failure names the first rule broken.
 */
#include "dubbing/engine/dub_error.h"

#include "l10n/l10n.h"

namespace zv::DubbingEngine {

Error dubError(std::string message) { return Error{kDubbingDomain, kDubbingCode, std::move(message)}; }

Error dubFailure(std::string key, std::vector<FailureArg> args)
{
    return failureError(kDubbingDomain, kDubbingCode, std::move(key), std::move(args));
}

Error dubFailure(FailureText failure, Error cause)
{
    return failureError(kDubbingDomain, kDubbingCode, std::move(failure.key), std::move(failure.args),
                        std::move(cause));
}

// Uses explicit ASCII ranges, so locale never matters and every byte of a non-ASCII character
// fails. For example, "en-US" passes, "../en" fails at its first '.', and "" fails before the
// loop.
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
    // The two known labels get failure texts made with dubFailure. Any other label is joined to a
    // fixed suffix in a plain dubError.
    if (what == "语言代码")
        return fail(dubFailure(text.empty() ? "The language code is empty"
                                            : "The language code contains characters that are not allowed (only letters, digits, - and _)"));
    if (what == "声音 ID")
        return fail(dubFailure(text.empty() ? "The voice ID is empty"
                                            : "The voice ID contains characters that are not allowed (only letters, digits, - and _)"));
    std::string message(what);
    message += text.empty() ? "为空" : "含有不允许的字符(只能使用字母、数字、- 和 _)";
    return fail(dubError(std::move(message)));
}

Status checkLanguageCode(std::string_view code)
{
    // A code of 36 safe characters passes this check and is then refused by the limit of 35.
    if (auto safe = checkFileNamePart(code, "语言代码"); !safe) return safe;
    if (code.size() > kMaxLanguageCodeLength)
        return fail(dubFailure("The language code is too long (at most %d characters)",
                               {static_cast<std::int64_t>(kMaxLanguageCodeLength)}));
    return {};
}

}  // namespace zv::DubbingEngine
