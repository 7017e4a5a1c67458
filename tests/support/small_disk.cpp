/*
 * Mounts a size-limited tmpfs on a fresh mkdtemp folder, then lets a test use up its bytes (fill)
 * or its inodes (fillInodes) and give them back (unfill). Both fillers live at fixed names inside
 * the mount, so unfill removes exactly what they made and a repeated fillInodes skips files
 * already there.
 */
#include "support/small_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv::testing {
namespace fs = std::filesystem;

namespace {
constexpr const char* kFillerName = ".filler";
constexpr const char* kInodeFillerFolder = ".inodes";
constexpr int kMostInodeFillers = 100000;
}

SmallDisk::SmallDisk(int megabytes, int inodes)
{
    std::string pattern = (fs::temp_directory_path() / "zv-disk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        problem_ = std::string("cannot make a folder to mount on: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        problem_ = "cannot mount a small tmpfs (needs the right to mount, as root): " + std::string(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    // path_ is set only after mkdtemp succeeded, so the folder goes even when mounting failed;
    // MNT_DETACH lets the unmount proceed while files are still open.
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
        // Short writes keep going; the loop ends on the first failed or zero-byte write, and only
        // ENOSPC counts as a full disk.
        if (n <= 0) {
            failure = n < 0 ? errno : 0;
            break;
        }
        written += n;
    }
    const bool full = failure == ENOSPC;
    if (full && leaveBytes > 0) {
        const int64_t page = ::sysconf(_SC_PAGESIZE);
        // Rounded up to whole pages: with 4096-byte pages, leaveBytes 5000 gives back 8192.
        const int64_t given = (leaveBytes + page - 1) / page * page;
        if (::ftruncate(fd, static_cast<off_t>(std::max<int64_t>(0, written - given))) != 0) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return full;
}

bool SmallDisk::fillInodes()
{
    if (!mounted_) return false;
    const fs::path folder = path_ / kInodeFillerFolder;
    // A mkdir refused for lack of inodes already means they are all taken, hence true.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno == ENOSPC;
    for (int k = 0; k < kMostInodeFillers; ++k) {
        const fs::path file = folder / std::to_string(k);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // Files left by an earlier call are skipped, so a second call continues where it stopped.
        if (errno == EEXIST) continue;
        return errno == ENOSPC;
    }
    // After 100000 files without ENOSPC the disk is taken to have no limit this reaches.
    return false;
}

void SmallDisk::unfill()
{
    std::error_code ec;
    fs::remove(path_ / kFillerName, ec);
    fs::remove_all(path_ / kInodeFillerFolder, ec);
}

}  // namespace zv::testing
