// Every test program is linked with this file: a test program that ends abnormally says so
// on its own output, so a crash can never pass for a silent end.
//
// - A fatal signal (a fault, an abort, a termination request, a broken pipe) prints the signal,
//   the test that was running, the thread, and a backtrace of the thread that took it, with
//   the program's own frames resolved to function, file and line; then the signal takes its
//   usual course, so the exit status still tells it.
// - exit() called while a test runs (a library or a forked child giving up) prints the test
//   and the caller's backtrace; the status is whatever the caller gave.
//
// A signal that already has a handler when the program starts (a sanitizer's) keeps it: the
// sanitizer's report is the better one. SIGKILL cannot be caught; CTest reports it as
// "Subprocess killed".

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/signal_safe_text.h"

namespace zv::testing {
namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGPIPE, SIGSYS};
constexpr int kMostFrames = 64;

// The running test's full name, written by the listener on the main thread and read by the
// handler (a torn read costs only a garbled name, never a hang: no lock is taken).
char runningTest[512] = "";
std::atomic<bool> testRunning{false};
// This program's path, for addr2line, read once at start.
char programPath[4096] = "";
std::atomic<bool> reporting{false};

using signal_safe::number;
using signal_safe::say;

// Runs addr2line over this program's frames, so they read as function, file and line. The
// arguments are built in fixed buffers and the child only execs: safe inside a handler.
// `exact` is the address the signal interrupted, taken as it is; every other frame is a return
// address.
void resolveOwnFrames(void* const* frames, int count, const void* exact)
{
    if (programPath[0] == '\0') return;
    static char offsets[kMostFrames][24];
    const char* argv[kMostFrames + 8];
    int argc = 0;
    argv[argc++] = "addr2line";
    argv[argc++] = "-C";
    argv[argc++] = "-f";
    argv[argc++] = "-i";
    argv[argc++] = "-p";
    argv[argc++] = "-e";
    argv[argc++] = programPath;
    int own = 0;
    for (int i = 0; i < count && own < kMostFrames; ++i) {
        // The program's own entry in the link map has an empty name (or its own path).
        Dl_info info{};
        link_map* map = nullptr;
        if (dladdr1(frames[i], &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
            continue;
        if (map->l_name != nullptr && map->l_name[0] != '\0' && std::strcmp(map->l_name, programPath) != 0) continue;
        // A return address points after its call: one byte back names the call's line.
        const auto address = reinterpret_cast<unsigned long>(frames[i]);
        const unsigned long offset = address - map->l_addr - (frames[i] == exact ? 0 : 1);
        number(offset, offsets[own], 16);
        argv[argc++] = offsets[own++];
    }
    argv[argc] = nullptr;
    if (own == 0) return;
    say("  the program's own frames:\n");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execvp("addr2line", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    if (child < 0) return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void printBacktrace(int skip, const void* exact = nullptr)
{
    void* frames[kMostFrames + 4];
    const int count = ::backtrace(frames, kMostFrames + 4);
    if (count <= skip) return;
    ::backtrace_symbols_fd(frames + skip, count - skip, STDERR_FILENO);
    resolveOwnFrames(frames + skip, count - skip, exact);
}

void sayWhere()
{
    char text[24];
    if (testRunning.load()) {
        say(" during ");
        say(runningTest);
    }
    say(" (pid ");
    say(number(static_cast<unsigned long>(::getpid()), text));
    say(", thread ");
    say(number(static_cast<unsigned long>(::syscall(SYS_gettid)), text));
    say(")");
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    if (reporting.exchange(true)) {
        // Another thread is reporting; its re-raise ends the program.
        for (;;) ::pause();
    }
    char text[24];
    say("\n*** The test program was ended by signal ");
    say(number(static_cast<unsigned long>(signal), text));
    if (const char* name = ::sigabbrev_np(signal)) {
        say(" (SIG");
        say(name);
        if (const char* description = ::sigdescr_np(signal)) {
            say(", ");
            say(description);
        }
        say(")");
    }
    sayWhere();
    if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL) {
        say(" at address ");
        say(number(reinterpret_cast<unsigned long>(info->si_addr), text, 16));
    } else if (info->si_code <= 0) {
        say(", sent by pid ");
        say(number(static_cast<unsigned long>(info->si_pid), text));
    }
    say("\n  backtrace:\n");
    const void* interrupted = nullptr;
#if defined(__x86_64__)
    if (context) {
        const auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
        interrupted = reinterpret_cast<const void*>(registers[REG_RIP]);
    }
#endif
    printBacktrace(1, interrupted);
    say("*** end of the report\n");
    // The signal's own end, so the exit status still tells it.
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    ::sigaction(signal, &usual, nullptr);
    ::raise(signal);
}

void onExit()
{
    if (!testRunning.load()) return;
    say("\n*** exit() was called");
    sayWhere();
    say(" before the test had ended\n  backtrace:\n");
    printBacktrace(1);
    say("*** end of the report\n");
}

class RunningTestName : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", test.test_suite_name(), test.name());
        testRunning = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override { testRunning = false; }
};

bool install()
{
    const ssize_t length = ::readlink("/proc/self/exe", programPath, sizeof programPath - 1);
    programPath[length > 0 ? length : 0] = '\0';
    // backtrace() loads its unwinder on first use, which allocates: done now, not in a handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // A stack of its own for the handler, so an overflowed stack can still be reported; a
    // sanitizer's alternate stack stays.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        static std::array<char, 256 * 1024> handlerStack;
        stack_t mine{};
        mine.ss_sp = handlerStack.data();
        mine.ss_size = handlerStack.size();
        ::sigaltstack(&mine, nullptr);
    }
    for (const int signal : kFatalSignals) {
        struct sigaction existing {};
        if (::sigaction(signal, nullptr, &existing) != 0) continue;
        const bool usual = (existing.sa_flags & SA_SIGINFO) == 0 && existing.sa_handler == SIG_DFL;
        if (!usual) continue;  // ignored, or a sanitizer's handler
        struct sigaction report {};
        report.sa_sigaction = onFatalSignal;
        report.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigemptyset(&report.sa_mask);
        ::sigaction(signal, &report, nullptr);
    }
    std::atexit(onExit);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestName);
    return true;
}

[[maybe_unused]] const bool installed = install();

}  // namespace
}  // namespace zv::testing
