#include "base/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace fs = std::filesystem;
namespace {

Error ioError(const std::string& what, const fs::path& path, int err)
{
    return Error{kIoDomain, err, what + " " + path.string() + ": " + std::strerror(err)};
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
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
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

fs::path temporarySibling(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter.fetch_add(1);
    std::string name = ".";
    name += target.stem().string();
    name += ".partial-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(n);
    name += target.extension().string();
    return target.parent_path() / name;
}

Status writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode, bool forceMode)
{
    const fs::path folder = path.parent_path();
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp-XXXXXX";
    std::string pattern = (folder / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(ioError("Cannot create a temporary file for", path, errno));

    struct stat existing {};
    mode_t finalMode = mode;
    if (!forceMode && ::stat(path.c_str(), &existing) == 0) {
        finalMode = existing.st_mode & 07777;
    } else if (!forceMode) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        finalMode = mode & ~mask;
    }
    ::fchmod(fd, finalMode);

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

Result<std::string> readFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(ioError("Cannot open", path, errno ? errno : ENOENT));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return fail(ioError("Cannot read", path, errno ? errno : EIO));
    return std::move(buffer).str();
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

}  // namespace zv
