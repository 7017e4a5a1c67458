/*
 * Replaces files atomically: the content goes to a temporary in the same folder, is synced and
 * renamed over the target, and then the folder is synced. Also reads regular files under a size
 * ceiling and builds I/O errors that carry a translatable failure text. TemporarySibling names its
 * temporaries after the writing process, so removeAbandonedTemporaries can delete those whose
 * writers have all ended. writeFileAtomically uses mkstemp names for one-shot writes and unlinks
 * its temporary on every failure.
 */
#include "base/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "base/random_bytes.h"

namespace zv {
namespace fs = std::filesystem;
namespace {

Error ioError(const std::string& what, const fs::path& path, int err)
{
    // The key keeps both placeholders, for example "Cannot open %@: %@", and fileError fills them
    // with the path and the system reason.
    return fileError(what + " %@: %@", path, err);
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    // Partial writes advance the pointer and interrupted writes are retried; any other error gives
    // up.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder)
{
    // Syncing the folder makes a rename in it durable. An empty parent means the working folder,
    // and failures are ignored.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

namespace {

constexpr std::string_view kPartialMark = ".partial-";

// "digits-letters" with 1 to 10 digits and at least one letter; the digits in `pid`.
bool readOwner(std::string_view tail, long& pid)
{
    // Example: "1234-ab12" stores 1234 and succeeds. "1234-" fails because nothing follows the
    // dash, and an eleventh digit fails because the dash is not where it must be.
    size_t i = 0;
    long value = 0;
    while (i < tail.size() && i < 10 && tail[i] >= '0' && tail[i] <= '9') value = value * 10 + (tail[i++] - '0');
    if (i == 0 || i + 1 >= tail.size() || tail[i] != '-') return false;
    pid = value;
    return true;
}

// `stem` (a name without the target's extension) as "." + inner + ".partial-" + pid + "-" +
// letters, where inner is the target's stem or, for a temporary made of a temporary by an
// earlier version, such a name again. The writing processes' ids go to `owners`, outermost
// first.
bool readTemporaryStem(std::string_view stem, std::string_view targetStem, std::vector<long>& owners)
{
    // Trace for target song.zv: ".song.partial-42-ab" matches the target stem directly and gives
    // owners [42]. "..song.partial-7-x.partial-42-y" first takes 42 from the last mark, leaving
    // ".song.partial-7-x", which then matches and adds 7. At most eight levels are read.
    for (int depth = 0; depth < 8; ++depth) {
        if (!stem.starts_with('.')) return false;
        stem.remove_prefix(1);
        if (stem.size() > targetStem.size() + kPartialMark.size() && stem.starts_with(targetStem) &&
            stem.substr(targetStem.size()).starts_with(kPartialMark)) {
            long pid = 0;
            if (readOwner(stem.substr(targetStem.size() + kPartialMark.size()), pid)) {
                owners.push_back(pid);
                return true;
            }
        }
        const size_t mark = stem.rfind(kPartialMark);
        if (mark == std::string_view::npos) return false;
        long pid = 0;
        if (!readOwner(stem.substr(mark + kPartialMark.size()), pid)) return false;
        owners.push_back(pid);
        stem = stem.substr(0, mark);
    }
    return false;
}

// The ids of the processes that wrote `name`, a temporary of `target` (of any depth); empty
// when `name` is no such temporary.
std::vector<long> temporaryOwners(const fs::path& target, const std::string& name)
{
    const std::string suffix = target.extension().string();
    // The name must end in the target's extension and be longer than it.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    std::vector<long> owners;
    const std::string targetStem = target.stem().string();
    if (!readTemporaryStem(std::string_view(name).substr(0, name.size() - suffix.size()), targetStem, owners))
        return {};
    return owners;
}

}  // namespace

bool isTemporarySiblingName(const fs::path& target, const std::string& name, long& pid)
{
    const std::vector<long> owners = temporaryOwners(target, name);
    if (owners.empty()) return false;
    pid = owners.front();
    return true;
}

namespace {

bool hasEnded(long pid)
{
    // This process's own id and non-positive ids count as alive, so those temporaries are kept.
    if (pid <= 0 || pid == ::getpid()) return false;
    // Signal 0 only probes. ESRCH means there is no such process, while EPERM means it exists
    // under another user, so it counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string randomLetters()
{
    uint8_t bytes[8];
    fillRandomBytes(bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

}  // namespace

void removeAbandonedTemporaries(const fs::path& target)
{
    // A target without a folder is looked up in the working folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::vector<long> owners = temporaryOwners(target, it->path().filename().string());
        // A temporary is removed only when every process that wrote any level of it has ended. A
        // listing error ends the scan silently.
        if (owners.empty() || !std::all_of(owners.begin(), owners.end(), hasEnded)) continue;
        ::unlink(it->path().c_str());
    }
}

Result<TemporarySibling> TemporarySibling::create(const fs::path& target)
{
    removeAbandonedTemporaries(target);
    TemporarySibling file;
    file.target_ = target;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = ".";
        name += target.stem().string();
        name += ".partial-";
        name += std::to_string(::getpid());
        name += '-';
        name += randomLetters();
        name += target.extension().string();
        file.path_ = target.parent_path() / name;
        // O_EXCL makes a name collision fail with EEXIST, which retries with new letters up to
        // eight times. O_NOFOLLOW refuses a symbolic link at that path, and any other error ends
        // the attempts.
        file.fd_ = ::open(file.path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.fd_ >= 0) return file;
        if (errno != EEXIST) break;
    }
    return fail(ioError("Cannot create a temporary file for", target, errno));
}

TemporarySibling::TemporarySibling(TemporarySibling&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(other.fd_), done_(other.done_)
{
    // The moved-from object has no descriptor and counts as done, so its destructor neither closes
    // nor unlinks anything.
    other.fd_ = -1;
    other.done_ = true;
}

TemporarySibling& TemporarySibling::operator=(TemporarySibling&& other) noexcept
{
    if (this != &other) {
        // This object's own unfinished temporary is closed and removed before it takes over the
        // other's.
        discard();
        target_ = std::move(other.target_);
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        done_ = other.done_;
        other.fd_ = -1;
        other.done_ = true;
    }
    return *this;
}

TemporarySibling::~TemporarySibling()
{
    discard();
}

Status TemporarySibling::writeAll(std::string_view bytes) const
{
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        // Any result of zero or less that is not an interruption fails, with EIO used when errno
        // is zero.
        if (n <= 0) return fail(kIoDomain, errno ? errno : EIO, "写入失败:" + target_.filename().string());
        data += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Status TemporarySibling::commit()
{
    if (done_ || fd_ < 0) return fail(Error{kIoDomain, EBADF, "The temporary file of " + target_.string() + " is closed"});
    int err = 0;
    // The first error among fsync, close and rename is kept; the descriptor is released either
    // way.
    if (::fsync(fd_) != 0) err = errno;
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && ::rename(path_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        // On failure the temporary is unlinked, since done_ is still false.
        discard();
        return fail(ioError("Cannot replace", target_, err));
    }
    done_ = true;
    syncFolder(target_.parent_path());
    return {};
}

void TemporarySibling::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // After a successful commit the path names the target itself, so it must not be unlinked.
    if (!done_ && !path_.empty()) ::unlink(path_.c_str());
    done_ = true;
}

Status writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode, bool forceMode)
{
    const fs::path folder = path.parent_path();
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp-XXXXXX";
    std::string pattern = (folder / name).string();
    // mkstemp replaces the six X characters and creates the file exclusively in the target's own
    // folder, so the later rename stays on one filesystem.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(ioError("Cannot create a temporary file for", path, errno));

    struct stat existing {};
    mode_t finalMode = mode;
    // With forceMode, mode applies as given. Otherwise an existing target keeps its bits, and a
    // new file gets mode minus the umask: 0666 with umask 022 gives 0644.
    if (!forceMode && ::stat(path.c_str(), &existing) == 0) {
        finalMode = existing.st_mode & 07777;
    } else if (!forceMode) {
        // The umask can only be read by setting it, so the old mask is put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        finalMode = mode & ~mask;
    }
    ::fchmod(fd, finalMode);

    // The data reaches the disk before the rename, so a crash leaves either the old file or the
    // complete new one.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return fail(ioError("Cannot write", path, err));
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(pattern.c_str());
        return fail(ioError("Cannot write", path, err));
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(pattern.c_str());
        return fail(ioError("Cannot replace", path, err));
    }
    syncFolder(folder);
    return {};
}

Result<std::string> readFileBytes(const fs::path& path, std::uintmax_t maxBytes)
{
    // Non-blocking open: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(ioError("Cannot open", path, errno));
    struct stat info {};
    // Directories, FIFOs and devices are refused, so reading never blocks on a special file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(Error{kIoDomain, err, "Cannot read " + path.string() + ": not a regular file"});
    }
    // The size check rejects an oversized file before any of it is read; the message shows the
    // ceiling in whole megabytes, rounded down.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return fail(Error{kIoDomain, EFBIG, "Cannot read " + path.string() + ": larger than " +
                                                std::to_string(maxBytes >> 20) + " MB"});
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // EAGAIN can come from the non-blocking open; both it and interrupts retry the read.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail(ioError("Cannot read", path, err));
        }
        if (n == 0) break;
        // A file still growing past the ceiling while it is read fails the same way.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            return fail(Error{kIoDomain, EFBIG, "Cannot read " + path.string() + ": larger than " +
                                                    std::to_string(maxBytes >> 20) + " MB"});
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

Status checkRegularFile(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(ioError("Cannot open", path, errno));
    if (!S_ISREG(info.st_mode))
        return fail(Error{kIoDomain, S_ISDIR(info.st_mode) ? EISDIR : EINVAL,
                          "Cannot open " + path.string() + ": not a regular file"});
    return {};
}

std::optional<fs::file_time_type> modificationTime(const fs::path& path)
{
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string systemReason(int err)
{
    // strerrordesc_np gives the untranslated description, or null for a number it does not know,
    // which becomes "Unknown error N".
    if (const char* text = ::strerrordesc_np(err)) return text;
    return "Unknown error " + std::to_string(err);
}

Error fileError(std::string key, const fs::path& path, int err)
{
    const std::string reason = systemReason(err);
    std::string description = key;
    size_t at = 0;
    // The first "%@" gets the path and the second gets the reason. Each search starts after the
    // inserted text, so a "%@" inside the path is not filled. Example: "Cannot replace %@: %@"
    // with /a/b and ENOSPC gives "Cannot replace /a/b: No space left on device".
    for (const std::string& value : {path.string(), reason}) {
        at = description.find("%@", at);
        if (at == std::string::npos) break;
        description.replace(at, 2, value);
        at += value.size();
    }
    // The key stays untranslated in the failure text. The path goes in as one of our own names,
    // and the reason as a keyed text translated by its own row.
    return Error{kIoDomain, err, std::move(description),
                 FailureText{std::move(key), {path.string(), KeyedText{reason}}}};
}

}  // namespace zv
