#pragma once
// SHA-256 digests as lowercase hexadecimal text: the short, stable names of cached clips, of
// silent cues and of generated files, and what ties a dub's description to its track. Pure; any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// The 64 lowercase hex digits of the SHA-256 digest of `bytes`.
std::string sha256Hex(std::string_view bytes);

// The same digest of what the open file `fd` holds from its current offset to its end, read in
// pieces, so a file of any size is never held in memory whole. None when a read fails or the
// file holds more than `maxBytes` there. Moves the offset.
std::optional<std::string> sha256HexOfFile(int fd, std::uintmax_t maxBytes);

}  // namespace zv
