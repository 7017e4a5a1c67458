#pragma once
// A private PulseAudio daemon for tests: its own runtime folder and socket, a null sink "zv"
// (default sink, so "zv.monitor" hears what is played), optionally a sine source as the default
// microphone; ended by its process id.

#include <filesystem>
#include <string>
#include <sys/types.h>

#include "support/temp_dir.h"

namespace zv::testing {

struct PulseServerOptions {
    // Adds `module-sine-source` named "sine" and makes it the default source.
    bool sineSource = false;
    int sineFrequency = 440;
};

class PulseServer {
public:
    explicit PulseServer(PulseServerOptions options = {});
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& problem() const { return problem_; }
    pid_t pid() const { return pid_; }

    // "unix:/path/native": the value for PULSE_SERVER.
    const std::string& serverString() const { return server_; }
    // Points PULSE_SERVER of this process (and its later children) at this daemon.
    void exportServer() const;

    // Runs `pactl ARGS` against this daemon; returns its exit status (0 on success).
    int pactl(const std::string& args) const;

    void stop();

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string server_;
    std::string problem_;
};

}  // namespace zv::testing
