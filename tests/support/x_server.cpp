#include "support/x_server.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "support/child_process.h"

namespace zv::testing {

XvfbServer::XvfbServer(int width, int height, int depth) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "pipe failed";
        return;
    }
    // The write end must survive exec so Xvfb can report its display number on it.
    const std::string fdText = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" +
                               std::to_string(depth);
    pid_ = spawnChild({"Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp",
                       "-noreset", "+extension", "XInputExtension", "+extension", "XTEST",
                       "+extension", "RANDR", "+extension", "XFIXES", "+extension", "MIT-SHM"},
                      {fds[1]});
    close(fds[1]);
    if (pid_ <= 0) {
        close(fds[0]);
        problem_ = "Xvfb could not be started (is it installed?)";
        pid_ = -1;
        return;
    }
    std::string number;
    // Generous: a loaded machine starts it slowly.
    if (!readLineWithin(fds[0], 60000, number) || number.empty()) {
        problem_ = "Xvfb did not report a display number";
        close(fds[0]);
        stop();
        return;
    }
    close(fds[0]);
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::exportDisplay() const { setenv("DISPLAY", display_.c_str(), 1); }

void XvfbServer::stop() {
    if (pid_ > 0) endChild(pid_);
    pid_ = -1;
}

}  // namespace zv::testing
