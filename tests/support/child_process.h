#pragma once
// Small helpers for test fixtures that run a server program as a child process.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zv::testing {

// Starts `argv[0]` (looked up on PATH) with the given arguments; the listed file descriptors
// stay open in the child, every other one the fixture holds is close-on-exec. Returns the pid,
// or -1 when the program could not be started. The child is sent SIGTERM when the thread that
// started it ends, so a test program that stops abruptly leaves no server behind.
// `extraEnv` entries ("NAME=value") are added to, or replace, this process's environment. A test
// program started so runs without its watcher (ZV_TEST_UNWATCHED=1, unless `extraEnv` sets it):
// the pid is the program's own, so a kill and a waitpid reach the program itself.
pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<int>& keepOpen = {},
                 const std::vector<std::string>& extraEnv = {});

// `entries` ("NAME=value") as the whole environment of a child, with this process's sanitizer
// options (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) added where `entries` does not set them: a
// sanitized program started without them reports the known one-time leaks it is told to ignore
// and fails.
std::vector<std::string> environmentWith(std::vector<std::string> entries);

// This process's environment ("NAME=value") for an outside tool whose words a test, or the
// watcher naming a crash's frames, reads: the C locale (LC_ALL=C) and no LANGUAGE. The tool then
// answers in the words it is read for whatever the desktop's language: gettext follows LANGUAGE
// in any locale but plain C, so on a C.UTF-8 desktop with LANGUAGE=pt_BR addr2line's
// " (inlined by)" would be " (em linha por)".
std::vector<std::string> cLocaleEnvironment();

// `command` (a tool and its arguments, with any NAME=value before it) for popen() or system(),
// its tool run in the C locale and without LANGUAGE, as cLocaleEnvironment() is.
std::string inCLocale(const std::string& command);

// Reads one line (without its newline) from `fd`, waiting at most `timeoutMs` in all.
bool readLineWithin(int fd, int timeoutMs, std::string& line);

// True once the child has ended. It is left unreaped: until a waitpid its pid stays taken, so
// a kill or waitpid after this never reaches another process that got the pid anew.
bool childEnded(pid_t pid);

// SIGTERM, then SIGKILL if the child has not ended within two seconds; always reaps it.
void endChild(pid_t pid);

// Runs `body` in a child forked from this process and waits until it ends: the signal that ended
// it, or 0 when `body` returned (the child then leaves by _exit, never through this process's
// exit handlers or test results). Only the calling thread goes on in the child; this process's
// other threads (a fake server's) keep serving it from here. For a test that must stop work at
// a chosen moment as a kill does, leaving on disk exactly what the killed process left.
int signalEndingChild(const std::function<void()>& body);

}  // namespace zv::testing
