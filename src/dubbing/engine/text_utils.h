#pragma once
// Small text helpers shared by the engine's readers (internal to the engine).

#include <string>
#include <string_view>

namespace zv::DubbingEngine::detail {

// Removes Unicode white space and line breaks (space and line/paragraph separators, tab,
// LF, VT, FF, CR, NEL) from both ends of UTF-8 text. Invalid bytes stop the trimming.
std::string trimWhitespaceAndNewlines(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

}  // namespace zv::DubbingEngine::detail
