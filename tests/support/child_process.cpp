/*
 * Helpers for running programs as child processes from test fixtures on Linux. spawnChild builds
 * the argument list and environment, finds the program file before fork, and reports an exec
 * failure through a close-on-exec pipe. readLineWithin, childEnded and endChild then read from,
 * watch and stop that child. environmentWith and cLocaleEnvironment build environment lists for
 * children, and inCLocale wraps a shell command in the same way. signalEndingChild forks to run a
 * body and reports the signal that ended it.
 */
#include "support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zv::testing {

namespace {

// The program file for `name` as execvp would find it, looked up before fork so the child only
// makes async-signal-safe calls.
std::string programPath(const std::string& name, const std::vector<std::string>& env)
{
    // A name containing a slash is used as given, as execvp does.
    if (name.find('/') != std::string::npos) return name;
    // This fallback search path applies when no PATH entry is given; if there are several, the
    // last PATH= entry wins.
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& e : env)
        if (e.starts_with("PATH=")) path = e.substr(5);
    size_t from = 0;
    // The `<=` gives a trailing colon its empty entry, and an empty entry means the current
    // directory, so "/bin:" tries /bin/name and then ./name. For the last entry find returns npos,
    // min turns it into the size, and from = size + 1 ends the loop.
    while (from <= path.size()) {
        const size_t to = std::min(path.find(':', from), path.size());
        const std::string dir = to > from ? path.substr(from, to - from) : std::string(".");
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    // Empty when no entry is executable; spawnChild then returns -1 without forking.
    return {};
}

}  // namespace

pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<int>& keepOpen,
                 const std::vector<std::string>& extraEnv) {
    std::vector<char*> args;
    // execve takes non-const char*; the pointers stay valid as long as argv lives, which covers
    // the exec.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> given(extraEnv);
    // A test program started as a child runs without a watcher process of its own: the pid
    // returned, which the test may kill and reap, is then the program itself.
    if (std::ranges::none_of(given, [](const std::string& e) { return e.starts_with("ZV_TEST_UNWATCHED="); }))
        given.push_back("ZV_TEST_UNWATCHED=1");
    // Given entries come first, then each inherited entry whose name no given entry sets, so the
    // given entries replace inherited ones.
    std::vector<std::string> envText(given);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : given) replaced = replaced || x.starts_with(name + "=");
        if (!replaced) envText.push_back(entry);
    }
    std::vector<char*> env;
    // These are pointers into envText: nothing may be added to it after this, or a reallocation
    // would leave them dangling.
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    // The lookup uses envText, so a PATH in extraEnv decides where the program is found.
    const std::string program = argv.empty() ? std::string() : programPath(argv[0], envText);
    if (program.empty()) return -1;

    // Exec failures come back through a close-on-exec pipe: nothing read means the exec worked.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) return -1;
    // Taken before fork so the child can tell whether its parent has already gone.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(status[0]);
        close(status[1]);
        return -1;
    }
    if (pid == 0) {
        // The server ends with the test program however that ends (a sanitizer's report, a
        // crash, a kill), so nothing it holds keeps the test's output open afterwards.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl ran, no death signal will ever come, so the child stops
        // here.
        if (getppid() != parent) _exit(127);
        for (int fd : keepOpen) {
            const int flags = fcntl(fd, F_GETFD);
            // Clears close-on-exec on each kept descriptor; a descriptor that cannot be changed
            // ends the child with 127.
            if (flags < 0 || fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != 0) _exit(127);
        }
        execve(program.c_str(), args.data(), env.data());
        const int error = errno;
        (void)!write(status[1], &error, sizeof error);
        _exit(127);
    }
    // Closing the parent's write end lets read see end of file once the child's copy closes on
    // exec or exit.
    close(status[1]);
    int error = 0;
    ssize_t n;
    do n = read(status[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(status[0]);
    // Bytes read mean the exec failed; the exited child is reaped before -1 is returned.
    if (n > 0) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

std::vector<std::string> environmentWith(std::vector<std::string> entries)
{
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const std::string prefix = std::string(name) + "=";
        const bool given = std::ranges::any_of(entries, [&](const std::string& e) { return e.starts_with(prefix); });
        // An inherited option is added only when entries lacks that name.
        if (const char* value = std::getenv(name); value && !given) entries.push_back(prefix + value);
    }
    return entries;
}

std::vector<std::string> cLocaleEnvironment()
{
    // LC_ALL=C comes first; inherited LC_ALL and LANGUAGE are dropped so that neither overrides
    // it.
    std::vector<std::string> entries = {"LC_ALL=C"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("LC_ALL=") && !entry.starts_with("LANGUAGE=")) entries.push_back(entry);
    }
    return entries;
}

std::string inCLocale(const std::string& command) { return "env -u LANGUAGE LC_ALL=C " + command; }

bool readLineWithin(int fd, int timeoutMs, std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    line.clear();
    for (;;) {
        // The time left is recomputed each round, so all waits together stay within timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or an interrupted poll loops back to the deadline check.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char c;
        // Reading one byte at a time means nothing after the newline is taken from fd.
        const ssize_t n = read(fd, &c, 1);
        // End of file or a read error gives false, with any partial line left in `line`.
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

bool childEnded(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped; ECHILD, meaning no such child to wait for, counts as
    // ended, and si_pid stays 0 while the child still runs.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

void endChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // 200 checks 10 ms apart give two seconds before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int signalEndingChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The _exit after body skips this process's exit handlers and stream flushing.
        body();
        ::_exit(0);
    }
    if (child < 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A return of 0 also covers a child that exited with a nonzero status.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace zv::testing
