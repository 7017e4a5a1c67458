#pragma once
// SHA-256 digests as lowercase hexadecimal text: the short, stable names of cached clips, of
// silent cues and of generated files. Pure; any thread.

#include <string>
#include <string_view>

namespace zv {

// The 64 lowercase hex digits of the SHA-256 digest of `bytes`.
std::string sha256Hex(std::string_view bytes);

}  // namespace zv
