/*
 * Starts a private pulseaudio daemon as a child process, with its socket and runtime folder inside
 * its own TempDir, and waits until pactl can reach it before setting the defaults. pactl() runs
 * the pactl command with PULSE_SERVER aimed at this daemon, and the readiness check uses it too.
 * ok() holds only while pid_ is positive; each failure path leaves pid_ at -1 and a reason in
 * problem_.
 */
#include "support/pulse_server.h"

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

#include "support/child_process.h"

namespace zv::testing {

PulseServer::PulseServer(PulseServerOptions options) {
    const auto socket = dir_.path() / "native";
    const auto runtime = dir_.path() / "runtime";
    std::filesystem::create_directories(runtime);
    server_ = "unix:" + socket.string();

    std::vector<std::string> argv = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
        "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
        "-L", "module-native-protocol-unix socket=" + socket.string() + " auth-anonymous=1",
        "-L", "module-null-sink sink_name=zv"};
    if (options.sineSource) {
        argv.push_back("-L");
        argv.push_back("module-sine-source source_name=sine frequency=" +
                       std::to_string(options.sineFrequency));
    }
    // Its own HOME and runtime folder: the daemon never touches the user's sound setup.
    pid_ = spawnChild(argv, {},
                      {"HOME=" + dir_.path().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                       "PULSE_RUNTIME_PATH=" + runtime.string(), "DISPLAY="});
    // ok() tests pid_ > 0, so any non-positive result from spawnChild is stored as -1.
    if (pid_ <= 0) {
        pid_ = -1;
        problem_ = "pulseaudio could not be started (is it installed?)";
        return;
    }
    // Ready once a client can talk to it (generous: a loaded machine starts it slowly).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // A reaped child means the daemon has already quit, so there is no point waiting out the
        // deadline.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "pulseaudio ended at start";
            return;
        }
        if (std::filesystem::exists(socket) && pactl("info") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Asked again because the loop also ends when the deadline passes without an answer.
    if (pactl("info") != 0) {
        problem_ = "pulseaudio did not answer";
        stop();
        return;
    }
    pactl("set-default-sink zv");
    if (options.sineSource) pactl("set-default-source sine");
}

PulseServer::~PulseServer() { stop(); }

void PulseServer::exportServer() const { setenv("PULSE_SERVER", server_.c_str(), 1); }

int PulseServer::pactl(const std::string& args) const {
    const std::string command =
        "PULSE_SERVER='" + server_ + "' pactl " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A pactl ended by a signal reports -1, so it never passes for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PulseServer::stop() {
    if (pid_ > 0) endChild(pid_);
    // After this pid_ is -1, so later calls, including the destructor's, do nothing.
    pid_ = -1;
}

}  // namespace zv::testing
