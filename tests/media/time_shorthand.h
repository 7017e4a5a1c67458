#pragma once
// Short spellings of media times for the media tests' tables of cases.

#include "base/media_time.h"

namespace zv {

inline TimeRange r(double start, double duration) { return TimeRange::fromSeconds(start, duration); }
inline MediaTime t(double seconds) { return MediaTime::fromSeconds(seconds); }

}  // namespace zv
