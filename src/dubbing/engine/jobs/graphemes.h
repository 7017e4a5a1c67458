#pragma once
// User-perceived characters of UTF-8 text, for the jobs that count or cut text the way a
// reader sees it (a CJK character, an emoji with its modifiers: one character each).

#include <string>
#include <vector>

namespace zv::DubbingEngine::detail {

// The grapheme clusters of `text`, in order.
std::vector<std::string> graphemes(const std::string& text);

}  // namespace zv::DubbingEngine::detail
