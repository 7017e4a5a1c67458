#pragma once
// Whole-file reads and crash-safe writes. Every project file goes through
// writeFileAtomically: a crash or a full disk leaves either the old or the new
// content, never a truncated file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/error.h"

namespace zv {

// Writes to a temporary file in the same folder, flushes it to disk, then renames
// it over `path`. `mode` applies to a new file (an existing file keeps its mode
// unless `forceMode` is set).
Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644,
                           bool forceMode = false);

Result<std::string> readFileBytes(const std::filesystem::path& path);

// The file's modification time, or none when it does not exist.
std::optional<std::filesystem::file_time_type> modificationTime(const std::filesystem::path& path);

bool fileExists(const std::filesystem::path& path);

// A name for a temporary file beside `target` that keeps its extension
// (so muxers that pick a format by extension still can), unique per call.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

}  // namespace zv
