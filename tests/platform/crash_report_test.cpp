// A test program that ends abnormally says why on its output: the signal, the running test and
// a backtrace naming the function that crashed, or the caller of an exit() in mid-test; what it
// cannot tell (SIGKILL, _exit) its watcher tells; and its exit status still tells what ended
// it. Each ending runs in a child copy of this program, as CTest runs a test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace zv {
namespace {

[[gnu::noinline]] void writeThroughANullPointerInAWorker()
{
    std::thread worker([] {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    });
    worker.join();
}

[[gnu::noinline]] void abortHere() { std::abort(); }

// The call to abort() lies in a function inlined into another, whatever the build's
// optimisation: addr2line tells its frame on two lines, the second "(inlined by)" the caller.
// Not noinline but noipa: the optimiser would otherwise fold the caller into abortHere(), whose
// code is the same, and name that instead.
[[gnu::always_inline]] inline void abortInlined() { std::abort(); }
[[gnu::noipa]] void abortThroughAnInlinedCall() { abortInlined(); }

[[gnu::noinline]] void terminateHere()
{
    ::raise(SIGTERM);
    asm volatile("");  // a frame of its own, not a tail call
}

[[gnu::noinline]] void writeIntoAClosedPipe()
{
    int ends[2];
    if (::pipe(ends) != 0) std::_Exit(2);
    ::close(ends[0]);
    const char byte = 'x';
    (void)!::write(ends[1], &byte, 1);
}

[[gnu::noinline]] void exitHere() { std::exit(3); }

[[gnu::noinline]] void sendMyselfASegmentationFault()
{
    ::kill(::getpid(), SIGSEGV);
    asm volatile("");
}

// A double free of a block too large for the thread's cache: glibc finds it with the arena
// locked and aborts holding the lock. With a second thread alive, a fork() anywhere in the
// report would wait on that lock for ever.
[[gnu::noinline]] void freeTwiceWithAWorkerAlive()
{
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    void* volatile block = std::malloc(4000);
    void* volatile after = std::malloc(4000);  // keeps the block from the arena's top
    std::free(block);
    std::free(block);
    std::free(after);
    stop = true;
    worker.join();
}

// A program that skips all its tests says so before any begins, as zv_screenshots does
// without a display.
[[maybe_unused]] const bool skippedAtOnce = [] {
    if (const char* end = std::getenv("ZV_CRASH_CHILD_END"); end && std::string(end) == "skip") ::_exit(77);
    return true;
}();

// Run in a child program: ends as ZV_CRASH_CHILD_END says.
TEST(CrashReportChild, EndsAsAsked)
{
    const char* end = std::getenv("ZV_CRASH_CHILD_END");
    if (!end) GTEST_SKIP() << "run by CrashReport";
    const std::string how = end;
    if (how == "segv") writeThroughANullPointerInAWorker();
    if (how == "abort") abortHere();
    if (how == "abort-inlined") abortThroughAnInlinedCall();
    if (how == "term") terminateHere();
    if (how == "pipe") writeIntoAClosedPipe();
    if (how == "exit") exitHere();
    if (how == "_exit") ::_exit(5);
    if (how == "_exit0") ::_exit(0);
    if (how == "segv-sent") sendMyselfASegmentationFault();
    if (how == "double-free") freeTwiceWithAWorkerAlive();
    if (how == "kill") ::raise(SIGKILL);
    if (how == "fail") ADD_FAILURE() << "a failure the framework reports itself";
}

struct Ending {
    int status;  // the raw wait status
    std::string output;
    bool hung;  // never ended: killed here
};

// Far beyond any report's time on a crowded machine: a child still there then has hung.
constexpr auto kHung = std::chrono::seconds(120);

// `desktop`: entries ("NAME=value") that replace the test's own in the child's environment.
Ending runChild(const std::string& how, const testing::TempDir& dir, const std::vector<std::string>& desktop = {})
{
    const std::string outFile = (dir / ("out-" + how)).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> environment = desktop;
    environment.push_back("ZV_CRASH_CHILD_END=" + how);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::ranges::none_of(environment, [&](const std::string& given) { return given.starts_with(name); }))
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=CrashReportChild.EndsAsAsked";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Ending ending{-1, {}, false};
    if (spawned != 0) return ending;
    const auto limit = std::chrono::steady_clock::now() + kHung;
    while (::waitpid(child, &ending.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ending.hung = true;
            ::kill(child, SIGKILL);  // the watcher: its program dies with it
            ::waitpid(child, &ending.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ending.output = dir.read("out-" + how);
    return ending;
}

TEST(CrashReport, AProgramEndedByASignalPrintsTheSignalTheTestAndABacktrace)
{
    struct Case {
        const char* how;
        int signal;
        const char* name;
        const char* function;
    };
    std::vector<Case> cases = {
        {"abort", SIGABRT, "SIGABRT", "abortHere"},
        {"term", SIGTERM, "SIGTERM", "terminateHere"},
        {"pipe", SIGPIPE, "SIGPIPE", "writeIntoAClosedPipe"},
    };
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer a fault, or a double free, is the sanitizer's to report.
    cases.push_back({"segv", SIGSEGV, "SIGSEGV", "writeThroughANullPointerInAWorker"});
    cases.push_back({"segv-sent", SIGSEGV, "SIGSEGV", "sendMyselfASegmentationFault"});
    // The crashed thread holds the allocator's lock: the report must end all the same.
    cases.push_back({"double-free", SIGABRT, "SIGABRT", "freeTwiceWithAWorkerAlive"});
#endif
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const Ending ending = runChild(c.how, dir);
        ASSERT_FALSE(ending.hung) << "the report hung instead of ending the program\n" << ending.output;
        ASSERT_TRUE(WIFSIGNALED(ending.status)) << ending.status << "\n" << ending.output;
        EXPECT_EQ(WTERMSIG(ending.status), c.signal);
        const std::string said = "ended by signal " + std::to_string(c.signal) + " (" + c.name;
        EXPECT_NE(ending.output.find(said), std::string::npos) << ending.output;
        EXPECT_NE(ending.output.find("during CrashReportChild.EndsAsAsked"), std::string::npos) << ending.output;
        const auto backtrace = ending.output.find("backtrace:");
        ASSERT_NE(backtrace, std::string::npos) << ending.output;
        EXPECT_NE(ending.output.find(std::string("::") + c.function + "()", backtrace), std::string::npos)
            << ending.output;
        // Who raised it: a signal sent names its sender, a fault the address.
        const bool sent = c.signal != SIGSEGV || std::string(c.how) == "segv-sent";
        EXPECT_EQ(ending.output.find(", sent by pid ") != std::string::npos, sent) << ending.output;
        EXPECT_EQ(ending.output.find(" at address 0x") != std::string::npos, !sent) << ending.output;
    }
}

// addr2line words its answer in the desktop's language unless told otherwise, and the watcher
// reads that answer: on any desktop the frames are named, inlined callers included. A UTF-8
// locale with LANGUAGE set is enough for gettext to translate; no locale of the language need be
// installed.
TEST(CrashReport, TheBacktraceNamesItsFramesWhateverTheDesktopsLanguage)
{
    testing::TempDir dir;
    for (const char* language : {"en", "zh_CN", "ja", "es", "pt_BR", "ko"}) {
        SCOPED_TRACE(language);
        const Ending ending =
            runChild("abort-inlined", dir, {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", std::string("LANGUAGE=") + language});
        ASSERT_TRUE(WIFSIGNALED(ending.status)) << ending.status << "\n" << ending.output;
        const auto backtrace = ending.output.find("backtrace of thread");
        ASSERT_NE(backtrace, std::string::npos) << ending.output;
        // Line tables alone (-g1) name the inlined function after the one it lies in.
        EXPECT_NE(ending.output.find("::abortThroughAnInlinedCall() at ", backtrace), std::string::npos)
            << ending.output;
        EXPECT_NE(ending.output.find(" (inlined by) ", backtrace), std::string::npos) << ending.output;
        EXPECT_NE(ending.output.find("::CrashReportChild_EndsAsAsked_Test::TestBody() at ", backtrace), std::string::npos)
            << ending.output;
    }
}

TEST(CrashReport, AnExitInTheMiddleOfATestPrintsItsCaller)
{
    testing::TempDir dir;
    const Ending ending = runChild("exit", dir);
    ASSERT_TRUE(WIFEXITED(ending.status)) << ending.output;
    EXPECT_EQ(WEXITSTATUS(ending.status), 3);
    EXPECT_NE(ending.output.find("exit() was called during CrashReportChild.EndsAsAsked"), std::string::npos)
        << ending.output;
    const auto backtrace = ending.output.find("backtrace:");
    ASSERT_NE(backtrace, std::string::npos) << ending.output;
    EXPECT_NE(ending.output.find("::exitHere()", backtrace), std::string::npos) << ending.output;
}

// The ends no handler inside the program sees are told by its watcher, and the program's status
// is still what ended it; a failure the framework has reported gets no word more.
TEST(CrashReport, AnEndTheProgramCannotReportIsToldByItsWatcher)
{
    struct Case {
        const char* how;
        bool signaled;
        int code;  // the signal, or the exit status
        const char* said;  // none: the watcher says nothing
    };
    const Case cases[] = {
        {"kill", true, SIGKILL,
         "was ended by signal 9 (SIGKILL) during CrashReportChild.EndsAsAsked: this signal cannot be caught"},
        {"_exit", false, 5, "exited with status 5 during CrashReportChild.EndsAsAsked, before the test framework"},
        // A run cut short with status 0 would pass for a clean one.
        {"_exit0", false, 1,
         "exited with status 0 during CrashReportChild.EndsAsAsked, before the test framework could print its "
         "results: a run cut short is no pass"},
        {"skip", false, 77, nullptr},
        {"abort", true, SIGABRT, "was ended by signal 6 (SIGABRT) during CrashReportChild.EndsAsAsked"},
        {"fail", false, 1, nullptr},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const Ending ending = runChild(c.how, dir);
        if (c.signaled) {
            ASSERT_TRUE(WIFSIGNALED(ending.status)) << ending.status << "\n" << ending.output;
            EXPECT_EQ(WTERMSIG(ending.status), c.code);
        } else {
            ASSERT_TRUE(WIFEXITED(ending.status)) << ending.status << "\n" << ending.output;
            EXPECT_EQ(WEXITSTATUS(ending.status), c.code);
        }
        if (c.said) {
            EXPECT_NE(ending.output.find("*** The test program (pid "), std::string::npos) << ending.output;
            EXPECT_NE(ending.output.find(c.said), std::string::npos) << ending.output;
        } else {
            if (c.how == std::string("fail")) {
                EXPECT_NE(ending.output.find("a failure the framework reports itself"), std::string::npos)
                    << ending.output;
            }
            EXPECT_EQ(ending.output.find("*** The test program"), std::string::npos) << ending.output;
        }
    }
}

}  // namespace
}  // namespace zv
