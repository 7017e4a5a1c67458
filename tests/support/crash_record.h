#pragma once
// What the crash report leaves for the program's watcher: the frames of the thread that took a
// fatal signal, or that called exit() in mid-test. The report only stores the addresses:
// naming them takes the loader's and the allocator's locks, and a crashed thread may hold
// either (glibc aborts on a double free with the arena locked), so a handler that named them
// could wait forever. The watcher, a healthy process, names them once the program has ended.

#include <atomic>
#include <cstdint>
#include <sys/types.h>

namespace zv::testing {

struct CrashRecord {
    static constexpr int kMostFrames = 64;
    std::atomic<int> frameCount;  // 0 until the frames are stored; stored last
    pid_t thread;                 // the thread whose frames they are
    std::uintptr_t interrupted;   // the address the signal interrupted (taken as it is), or 0
    std::uintptr_t frames[kMostFrames];
};
static_assert(std::atomic<int>::is_always_lock_free);

// The record in the page the program shares with its watcher. Null in a program that runs
// without one (ZV_TEST_UNWATCHED, under a debugger) and in a process forked from the program,
// whose frames the watcher would take for the program's. Safe in a signal handler.
CrashRecord* crashRecord();

}  // namespace zv::testing
