#pragma once
// The error value of every dubbing-engine failure, and the check applied to outside text
// (language codes, voice identifiers) before it becomes part of a file name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zv::DubbingEngine {

inline constexpr const char* kDubbingDomain = "Zorvella.Dubbing";
inline constexpr int kDubbingCode = 60;

// Domain "Zorvella.Dubbing", code 60, `message` as the readable description.
Error dubError(std::string message);
// Domain "Zorvella.Dubbing", code 60, made with one of the failure texts (l10n failureError).
Error dubFailure(std::string key, std::vector<FailureArg> args = {});
inline Error dubFailure(FailureText failure) { return dubFailure(std::move(failure.key), std::move(failure.args)); }
// The same, followed by what led to it: made with the row `failure.key` + ": %@" (l10n
// failureError with a cause).
Error dubFailure(FailureText failure, Error cause);

// True when `text` is not empty and holds only ASCII letters, digits, "-" and "_", so it
// cannot leave the folder or change the name it is inserted into.
bool isSafeFileNamePart(std::string_view text);

// The same test as a status; the error names what was refused (`what`, e.g. "声音 ID").
Status checkFileNamePart(std::string_view text, std::string_view what);

// The longest language code taken. Codes in use are far shorter (BCP 47 asks readers to take
// 35 characters); a longer one is refused before any request instead of failing at a file
// name after every paid one.
inline constexpr size_t kMaxLanguageCodeLength = 35;

// checkFileNamePart for a language code ("语言代码"), which must also be no longer than
// kMaxLanguageCodeLength.
Status checkLanguageCode(std::string_view code);

}  // namespace zv::DubbingEngine
