#pragma once
// Names for the frames of a backtrace taken in this process, or in a copy of it forked after its
// libraries were loaded (the watcher names the frames of the program it forked): the program's
// own frames as function, file and line through addr2line, a library's as its symbol and offset.
// Allocates and starts addr2line: never call it from a signal handler.

#include <cstdint>
#include <span>

namespace zv::testing {

// Writes one line per frame to standard error, each starting with `indent`. `interrupted` is an
// address a signal interrupted, named as it is; every other frame is a return address, which
// points after its call, so its call's line is named.
void sayFrameNames(std::span<const std::uintptr_t> frames, std::uintptr_t interrupted, const char* indent);

}  // namespace zv::testing
