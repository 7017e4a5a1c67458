#pragma once
// Text for the crash report and the program's watcher, which write while the program is
// failing or gone: write(2) only, no stdio, no allocation, so it is safe in a signal handler.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace zv::testing::signal_safe {

// Writes `text` to standard error, whole (unless the output is gone).
inline void say(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Decimal or hexadecimal ("0x…") text of `value` into `out` (at least 24 bytes).
inline const char* number(unsigned long value, char* out, unsigned base = 10)
{
    char digits[24];
    int n = 0;
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0 && n < 23);
    int k = 0;
    if (base == 16) {
        out[k++] = '0';
        out[k++] = 'x';
    }
    while (n > 0) out[k++] = digits[--n];
    out[k] = '\0';
    return out;
}

}  // namespace zv::testing::signal_safe
