#pragma once
// A private X server for tests that need a real display: Xvfb on a display number it picks
// itself (-displayfd), so parallel tests never collide, ended by its process id.

#include <string>
#include <sys/types.h>

namespace zv::testing {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given size; `ok()` tells whether it answered.
    explicit XvfbServer(int width = 1280, int height = 720, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return pid_ > 0 && !display_.empty(); }
    // ":N", ready to be passed as DISPLAY or to xcb_connect.
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }
    // Why start failed, for a GTEST_SKIP or failure message.
    const std::string& problem() const { return problem_; }

    // Sets DISPLAY for this process (and children started later) to this server.
    void exportDisplay() const;

    // Should the program exit while this server object still exists (Qt ends it that way when
    // its X connection breaks), says on stderr whether the server had ended before, and how:
    // a server killed from outside and a connection that broke alone look the same otherwise.
    void reportAtAbruptExit();

    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string problem_;
};

}  // namespace zv::testing
