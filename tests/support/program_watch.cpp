// Every test program runs under a watcher of its own, so that no end of it goes unsaid. At
// start the program forks: the child goes on to run the tests, the parent only waits for it.
// The crash report (crash_report.cpp) speaks from inside the program; the watcher speaks for
// the ends the program cannot tell itself:
// - SIGKILL, which no handler sees (the kernel's out-of-memory killer, a stray kill);
// - _exit() or exit() before the test framework has printed its summary, whatever the status:
//   a run cut short in mid-test with status 0 would otherwise pass for a clean one, so the
//   watcher then ends with status 1;
// - any other signal, named once more after the program's own report, with the frames the
//   report stored (crash_record.h) named to function, file and line.
// It then ends as the program did (the same status, or the same signal), so CTest and any
// other parent see the program's own end. A clean run, a run whose failures the framework has
// already printed, and a skip (status 77 before any test began) add nothing.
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
#include <span>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/crash_record.h"
#include "support/frame_names.h"
#include "support/signal_safe_text.h"

namespace zv::testing {
namespace {

enum Phase : int { beforeTests, betweenTests, inTest, testsEnded };

// Written by the program's listener, read by the watcher after the program has ended: a page
// both processes share.
struct Progress {
    std::atomic<int> phase;
    char test[512];
    pid_t program;
    CrashRecord crash;
};
static_assert(std::atomic<int>::is_always_lock_free);

// The status CTest and the autotools give a program that skips all it would test.
constexpr int kSkipped = 77;

Progress* progress = nullptr;
// The program's pid while signals may still be passed on to it; -1 once it has ended, as the
// pid may then be given to another process.
volatile sig_atomic_t watched = -1;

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
    const pid_t program = watched;
    if (program > 0) ::kill(program, signal);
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

// The frames the program's crash report stored, named: this process is a copy of the program
// made after its libraries were loaded, so the program's addresses mean the same here.
void sayStoredFrames()
{
    const CrashRecord& record = progress->crash;
    const int count = record.frameCount.load();
    if (count <= 0 || count > CrashRecord::kMostFrames) return;
    char text[24];
    say("  backtrace of thread ");
    say(number(static_cast<unsigned long>(record.thread), text));
    say(":\n");
    sayFrameNames(std::span(record.frames, static_cast<std::size_t>(count)), record.interrupted, "    ");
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
    const pid_t program = watched;
    // Waited for unreaped: until it is reaped the pid stays the program's, so a signal passed on
    // meanwhile reaches nobody else; from here on none is.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(program), &ended, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) ::_exit(1);
    }
    watched = -1;
    int status = 0;
    while (::waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) ::_exit(1);
    }
    char pid[24];
    number(static_cast<unsigned long>(program), pid);
    const int phase = progress->phase.load();
    const bool told = phase == testsEnded;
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
    } else if (WIFEXITED(status) && !told) {
        const int code = WEXITSTATUS(status);
        const bool skipped = code == kSkipped && phase == beforeTests;
        // Status 0 before any test began is the framework's own (listing its tests, its help).
        const bool cutShort = code == 0 && phase != beforeTests;
        if ((code != 0 && !skipped) || cutShort) {
            char text[24];
            say("\n*** The test program (pid ");
            say(pid);
            say(") exited with status ");
            say(number(static_cast<unsigned long>(code), text));
            sayWhen();
            say(", before the test framework could print its results");
            if (cutShort) say(": a run cut short is no pass");
            say("\n");
        }
        if (cutShort) status = 1 << 8;  // exited with status 1
    }
    sayStoredFrames();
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
    progress->program = ::getpid();
    // The program: it ends with its watcher, which CTest may kill when the time is up.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != watcher) ::_exit(1);
}

}  // namespace

CrashRecord* crashRecord()
{
    return progress != nullptr && ::getpid() == progress->program ? &progress->crash : nullptr;
}

namespace {

// The listener can only be added once the test framework exists: with the static objects.
[[maybe_unused]] const bool listening = [] {
    if (progress != nullptr) ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressListener);
    return true;
}();

}  // namespace
}  // namespace zv::testing
