#include "base/random_bytes.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace zv {
namespace {

// For kernels without getrandom: the same pool through its device.
bool readUrandom(std::span<uint8_t> out)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == out.size();
}

}  // namespace

void fillRandomBytes(std::span<uint8_t> out)
{
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == out.size()) return;
    if (readUrandom(out.subspan(done))) return;
    // No random source at all: identifiers could repeat, which is worse than stopping.
    std::abort();
}

}  // namespace zv
