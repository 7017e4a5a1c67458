// Every test program is linked with this file: a test program that ends abnormally says so
// on its own output, so a crash can never pass for a silent end.
//
// - A fatal signal (a fault, an abort, a termination request, a broken pipe) prints the signal,
//   the test that was running and the thread; then the signal takes its usual course at once,
//   so the exit status still tells it.
// - exit() called while a test runs (a library or a forked child giving up) prints the test;
//   the status is whatever the caller gave.
// Either way the thread's frames are stored for the program's watcher (program_watch.cpp),
// which names them, to function, file and line, once the program has ended. The handler itself
// calls nothing that can wait on a lock: the crashed thread may hold the allocator's or the
// loader's, and a report that waited on them would turn a crash into a hang. A program that runs
// without its watcher prints the bare addresses instead.
//
// A signal that already has a handler when the program starts (a sanitizer's) keeps it: the
// sanitizer's report is the better one. SIGKILL cannot be caught; the watcher tells it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include "support/crash_record.h"
#include "support/signal_safe_text.h"

namespace zv::testing {
namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGPIPE, SIGSYS};
constexpr int kMostFrames = CrashRecord::kMostFrames;

// The running test's full name, written by the listener on the main thread and read by the
// handler (a torn read costs only a garbled name, never a hang: no lock is taken).
char runningTest[512] = "";
std::atomic<bool> testRunning{false};
// The thread that is reporting a fatal signal, and that signal.
std::atomic<long> reporter{0};
std::atomic<int> reportedSignal{0};

using signal_safe::number;
using signal_safe::say;

long thisThread() { return ::syscall(SYS_gettid); }

// Stores this thread's frames for the watcher, or prints their bare addresses without one;
// `skip` frames of the caller's (the handler's) are left out, and this function's own.
// backtrace() was warmed up at start (its first call loads the unwinder, which allocates); it
// then takes no lock that a crashed thread could be holding.
[[gnu::noinline]] void keepBacktrace(int skip, const void* exact = nullptr)
{
    void* frames[kMostFrames + 4];
    const int count = ::backtrace(frames, kMostFrames + 4);
    ++skip;
    if (count <= skip) return;
    const int kept = std::min(count - skip, kMostFrames);
    CrashRecord* record = crashRecord();
    if (record != nullptr && record->frameCount.load() == 0) {
        for (int i = 0; i < kept; ++i) record->frames[i] = reinterpret_cast<std::uintptr_t>(frames[skip + i]);
        record->interrupted = reinterpret_cast<std::uintptr_t>(exact);
        record->thread = static_cast<pid_t>(thisThread());
        record->frameCount.store(kept);
        say("  backtrace: the watcher names it once the program has ended\n");
        return;
    }
    char text[24];
    say("  backtrace (bare addresses: a program run with its watcher has them named):\n");
    for (int i = 0; i < kept; ++i) {
        say("  ");
        say(number(reinterpret_cast<unsigned long>(frames[skip + i]), text, 16));
        say("\n");
    }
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
    say(number(static_cast<unsigned long>(thisThread()), text));
    say(")");
}

// The signal's own end, now: its usual action, raised and unblocked on this thread (it is
// blocked while its handler runs), so the exit status tells it.
[[noreturn]] void endBy(int signal)
{
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    ::sigaction(signal, &usual, nullptr);
    ::raise(signal);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal);  // not reached: the signal ends the program
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    long nobody = 0;
    if (!reporter.compare_exchange_strong(nobody, thisThread())) {
        // The report itself faulted (a stack too broken to walk): end by the signal it reports.
        if (nobody == thisThread()) {
            const int reported = reportedSignal.load();
            endBy(reported != 0 ? reported : signal);
        }
        // Another thread is reporting; its end ends the program.
        for (;;) ::pause();
    }
    reportedSignal = signal;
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
    // Who raised it, by how it came: sent (kill, abort's tgkill) or the kernel's own fault.
    if (info->si_code <= 0) {
        say(", sent by pid ");
        say(number(static_cast<unsigned long>(info->si_pid), text));
    } else if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL) {
        say(" at address ");
        say(number(reinterpret_cast<unsigned long>(info->si_addr), text, 16));
    }
    say("\n");
    const void* interrupted = nullptr;
#if defined(__x86_64__)
    if (context) {
        const auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
        interrupted = reinterpret_cast<const void*>(registers[REG_RIP]);
    }
#endif
    keepBacktrace(1, interrupted);
    say("*** end of the report\n");
    endBy(signal);
}

void onExit()
{
    if (!testRunning.load()) return;
    say("\n*** exit() was called");
    sayWhere();
    say(" before the test had ended\n");
    keepBacktrace(1);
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
