// Every test program runs under a watcher of its own, so that no end of it goes unsaid. At
// start the program forks: the child goes on to run the tests, the parent only waits for it.
// The crash report (crash_report.cpp) speaks from inside the program; the watcher speaks for
// the ends the program cannot tell itself:
// - SIGKILL, which no handler sees (the kernel's out-of-memory killer, a stray kill);
// - _exit() or a failure status before the test framework has printed its summary;
// - any other signal, named once more after the program's own report.
// It then ends as the program did (the same status, or the same signal), so CTest and any
// other parent see the program's own end. A clean run, or a run whose failures the framework
// has already printed, adds nothing.
//
// Not under a debugger (it would be left holding the watcher) or with ZV_TEST_UNWATCHED set.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/signal_safe_text.h"

namespace zv::testing {
namespace {

enum Phase : int { beforeTests, betweenTests, inTest, testsEnded };

// Written by the program's listener, read by the watcher after the program has ended: a page
// both processes share.
struct Progress {
    std::atomic<int> phase;
    char test[512];
};
static_assert(std::atomic<int>::is_always_lock_free);

Progress* progress = nullptr;
pid_t watched = -1;

using signal_safe::number;
using signal_safe::say;

bool underADebugger()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char status[4096];
    const ssize_t length = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (length <= 0) return false;
    status[length] = '\0';
    const char* tracer = std::strstr(status, "TracerPid:");
    return tracer != nullptr && std::atoi(tracer + std::strlen("TracerPid:")) != 0;
}

// A request to end (CTest's, a terminal's) is for the program, which reports it itself.
void passOn(int signal)
{
    if (watched > 0) ::kill(watched, signal);
}

void sayWhen()
{
    switch (progress->phase.load()) {
    case beforeTests:
        say(" before its tests began");
        break;
    case betweenTests:
        say(" between tests, after ");
        say(progress->test);
        break;
    case inTest:
        say(" during ");
        say(progress->test);
        break;
    default:
        say(" after its tests had ended");
        break;
    }
}

[[noreturn]] void endLikeTheProgram(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const rlimit noCore{0, 0};  // the program has left its own core, where cores are kept
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(signal, SIG_DFL);
        sigset_t only;
        ::sigemptyset(&only);
        ::sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

[[noreturn]] void watch()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction forward {};
        forward.sa_handler = passOn;
        ::sigemptyset(&forward.sa_mask);
        forward.sa_flags = SA_RESTART;
        ::sigaction(signal, &forward, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);  // a closed output must not change how this process ends
    int status = 0;
    while (::waitpid(watched, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(1);
    }
    char pid[24];
    number(static_cast<unsigned long>(watched), pid);
    const bool told = progress->phase.load() == testsEnded;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        char text[24];
        say("\n*** The test program (pid ");
        say(pid);
        say(") was ended by signal ");
        say(number(static_cast<unsigned long>(signal), text));
        if (const char* name = ::sigabbrev_np(signal)) {
            say(" (SIG");
            say(name);
            say(")");
        }
        sayWhen();
        if (signal == SIGKILL)
            say(": this signal cannot be caught, so the program could not report it; the kernel's "
                "out-of-memory killer or another process sent it");
        say("\n");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && !told) {
        char text[24];
        say("\n*** The test program (pid ");
        say(pid);
        say(") exited with status ");
        say(number(static_cast<unsigned long>(WEXITSTATUS(status)), text));
        sayWhen();
        say(", before the test framework could print its results\n");
    }
    endLikeTheProgram(status);
}

class ProgressListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { progress->phase = betweenTests; }
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::snprintf(progress->test, sizeof progress->test, "%s.%s", test.test_suite_name(), test.name());
        progress->phase = inTest;
    }
    void OnTestEnd(const ::testing::TestInfo&) override { progress->phase = betweenTests; }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { progress->phase = testsEnded; }
};

// Runs before the program's own static objects are made (and any thread they might start):
// the watcher is a copy of a program that has done nothing yet.
[[gnu::constructor(101)]] void startWatching()
{
    if (std::getenv("ZV_TEST_UNWATCHED") || underADebugger()) return;
    void* page = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    progress = new (page) Progress{};
    // Waiting needs SIGCHLD's usual course (an ignored one reaps the program unseen); the
    // program keeps whatever it was given.
    struct sigaction given {}, usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    ::sigaction(SIGCHLD, &usual, &given);
    const pid_t watcher = ::getpid();
    watched = ::fork();
    if (watched > 0) watch();
    ::sigaction(SIGCHLD, &given, nullptr);
    if (watched < 0) {
        ::munmap(page, sizeof(Progress));
        progress = nullptr;
        return;  // runs unwatched
    }
    // The program: it ends with its watcher, which CTest may kill when the time is up.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != watcher) ::_exit(1);
}

// The listener can only be added once the test framework exists: with the static objects.
[[maybe_unused]] const bool listening = [] {
    if (progress != nullptr) ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressListener);
    return true;
}();

}  // namespace
}  // namespace zv::testing
