#pragma once
// Whole-file reads and crash-safe writes. Every project file goes through
// writeFileAtomically: a crash or a full disk leaves either the old or the new
// content, never a truncated file.

#include <cstdint>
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

// The most a project file read whole may hold: far above any real project, so that a link to
// an endless device or a planted giant file fails instead of filling memory.
inline constexpr std::uintmax_t kMaxReadFileBytes = std::uintmax_t{256} << 20;

// The whole content of a regular file (after following links). Anything else (a FIFO, a
// device, a folder) and a file larger than `maxBytes` fail without blocking.
Result<std::string> readFileBytes(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxReadFileBytes);

// Succeeds when `path` names a regular file (after following links). Media readers check this
// first: a FIFO would block them forever and a device would never end.
Status checkRegularFile(const std::filesystem::path& path);

// The file's modification time, or none when it does not exist.
std::optional<std::filesystem::file_time_type> modificationTime(const std::filesystem::path& path);

bool fileExists(const std::filesystem::path& path);

// The system's wording of the error number `err` in English, whatever the process's locale: the
// interface gives it in its own language from the failure table, where the table has it.
std::string systemReason(int err);

// A failure of a file operation on `path`, told with the system's reason for `err` (domain
// kIoDomain, code `err`). `key` is the operation's wording with two "%@", the path and the
// reason: "Cannot create %@: %@", "Cannot create a temporary file for %@: %@", "Cannot write
// %@: %@", "Cannot replace %@: %@", "Cannot open %@: %@" or "Cannot read %@: %@". The
// description is the key filled in (the log's English); the failure keeps the key and its
// values, so the interface tells it in its language.
Error fileError(std::string key, const std::filesystem::path& path, int err);

// A temporary file beside `target`, created new: its name keeps the target's extension (so
// muxers that pick a format by extension still can) and holds this process's id and random
// letters, and it is opened with O_CREAT | O_EXCL | O_NOFOLLOW, so a planted file or link
// under that name is never written through. Before creating it, temporaries of the same
// target left behind by processes that no longer run are removed.
//
// The destructor closes the descriptor and removes the file unless commit() renamed it over
// the target (rename replaces a link at the target, never writes through it).
class TemporarySibling {
public:
    static Result<TemporarySibling> create(const std::filesystem::path& target);

    TemporarySibling(TemporarySibling&& other) noexcept;
    TemporarySibling& operator=(TemporarySibling&& other) noexcept;
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;
    ~TemporarySibling();

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    // The open descriptor (read and write), or -1 once closed.
    int fd() const { return fd_; }

    // Writes all of `bytes` at the descriptor's position (a short write is retried, an
    // interrupted one too); fails with the system's error, naming the target.
    Status writeAll(std::string_view bytes) const;
    // Flushes the file to disk, closes it and renames it over the target.
    Status commit();
    // Closes and removes the file; the target is left as it was.
    void discard();

private:
    TemporarySibling() = default;

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

// The name pattern of TemporarySibling: "." + stem + ".partial-" + process id + "-" + letters +
// extension. True when `name` has that form for `target`, with the process id in `pid`.
bool isTemporarySiblingName(const std::filesystem::path& target, const std::string& name, long& pid);

// Removes the temporaries of `target` (TemporarySibling names, also those of temporaries that
// earlier versions made) whose writing processes have all ended, as a killed writer leaves them;
// those of running processes, this one's included, stay. A name is unlinked, never followed.
void removeAbandonedTemporaries(const std::filesystem::path& target);

}  // namespace zv
