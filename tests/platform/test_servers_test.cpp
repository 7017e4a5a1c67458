// The private servers of the tests end with the test program that started them, even when that
// program stops without running a destructor (a sanitizer's report, an abort): otherwise they
// keep its output open and ctest waits for its time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/child_process.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Alive: the process exists and is not a zombie left for a parent that no longer reaps it.
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

// Run in a child program: starts the server named in ZV_SERVER_CHILD_KIND, writes its pid to
// the file ZV_SERVER_CHILD and then ends without unwinding, as ZV_SERVER_CHILD_END says.
TEST(TestServersChild, StartsAServerAndStops)
{
    const char* out = std::getenv("ZV_SERVER_CHILD");
    if (!out) GTEST_SKIP() << "run by TestServers";
    const std::string kind = std::getenv("ZV_SERVER_CHILD_KIND");
    pid_t pid = -1;
    std::unique_ptr<testing::XvfbServer> x;
    std::unique_ptr<testing::PulseServer> pulse;
    if (kind == "Xvfb") {
        x = std::make_unique<testing::XvfbServer>(320, 240);
        if (x->ok()) pid = x->pid();
    } else {
        pulse = std::make_unique<testing::PulseServer>();
        if (pulse->ok()) pid = pulse->pid();
    }
    {
        std::ofstream(std::string(out) + ".part") << pid << "\n";
    }
    fs::rename(std::string(out) + ".part", out);
    if (std::string(std::getenv("ZV_SERVER_CHILD_END")) == "abort") std::abort();
    std::_Exit(1);  // as a sanitizer ends a program after its report
}

// Run in a child program: writes its own pid and its parent's to the file ZV_WHO_CHILD, then
// waits to be killed.
TEST(TestServersChild, SaysWhoItIsAndWaits)
{
    const char* out = std::getenv("ZV_WHO_CHILD");
    if (!out) GTEST_SKIP() << "run by TestServers";
    {
        std::ofstream(std::string(out) + ".part") << getpid() << " " << getppid() << "\n";
    }
    fs::rename(std::string(out) + ".part", out);
    for (;;) pause();
}

// A test that starts its own program as a child, kills and reaps it (to read what a killed
// writer left) must reach the program itself, not a watcher whose program dies a moment later.
TEST(TestServers, AProgramStartedAsAChildIsTheProcessItsPidNames)
{
    testing::TempDir dir;
    const fs::path out = dir / "who";
    const pid_t child =
        testing::spawnChild({"/proc/self/exe", "--gtest_filter=TestServersChild.SaysWhoItIsAndWaits"}, {},
                            {"ZV_WHO_CHILD=" + out.string()});
    ASSERT_GT(child, 0);
    const bool said = waitFor([&] { return fs::exists(out) || testing::childEnded(child); }, 120s) && fs::exists(out);
    pid_t self = -1, parent = -1;
    std::ifstream(out) >> self >> parent;
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(said) << "the child did not start";
    EXPECT_EQ(self, child) << "the pid the test holds is not the program's";
    EXPECT_EQ(parent, getpid());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(TestServers, AServerEndsWithAProgramThatStopsAbruptly)
{
    // The server outlives its program for a moment: it becomes this process's child then, so its
    // pid stays taken until it is reaped here, and the check and the kill below can only ever
    // reach that server (not a process of someone else's that got the pid anew).
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperEnds {
        ~SubreaperEnds() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } subreaperEnds;
    for (const char* kind : {"Xvfb", "pulseaudio"})
        for (const char* end : {"exit", "abort"}) {
            testing::TempDir dir;
            const fs::path out = dir / "pid";
            const pid_t child = testing::spawnChild(
                {"/proc/self/exe", "--gtest_filter=TestServersChild.*"}, {},
                {"ZV_SERVER_CHILD=" + out.string(), std::string("ZV_SERVER_CHILD_KIND=") + kind,
                 std::string("ZV_SERVER_CHILD_END=") + end});
            ASSERT_GT(child, 0);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << " " << end;
            pid_t server = -1;
            std::ifstream(out) >> server;
            if (server <= 0) GTEST_SKIP() << kind << " could not be started";
            const bool ended = waitFor([&] { return !alive(server); }, 30s);
            if (!ended) kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            EXPECT_TRUE(ended) << kind << " outlived a program that ended by " << end;
        }
}

}  // namespace
}  // namespace zv
