#include "support/small_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace zv::testing {
namespace fs = std::filesystem;

namespace {
constexpr const char* kFillerName = ".filler";
}

SmallDisk::SmallDisk(int megabytes)
{
    std::string pattern = (fs::temp_directory_path() / "zv-disk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        problem_ = std::string("cannot make a folder to mount on: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        problem_ = "cannot mount a small tmpfs (needs the right to mount, as root): " + std::string(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
}

bool SmallDisk::fill(int64_t leaveBytes)
{
    if (!mounted_) return false;
    const fs::path filler = path_ / kFillerName;
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> chunk(1 << 20, '\0');
    int64_t written = 0;
    int failure = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : 0;
            break;
        }
        written += n;
    }
    const bool full = failure == ENOSPC;
    if (full && leaveBytes > 0) {
        const int64_t page = ::sysconf(_SC_PAGESIZE);
        const int64_t given = (leaveBytes + page - 1) / page * page;
        if (::ftruncate(fd, static_cast<off_t>(std::max<int64_t>(0, written - given))) != 0) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return full;
}

void SmallDisk::unfill()
{
    std::error_code ec;
    fs::remove(path_ / kFillerName, ec);
}

}  // namespace zv::testing
