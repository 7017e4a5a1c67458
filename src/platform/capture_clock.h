#pragma once
// The clock of a take: seconds since the system started (CLOCK_MONOTONIC), the time base of
// screen pictures, sound, pointer events and markers alike.

#include <ctime>

namespace zv {

inline double captureClockSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace zv
