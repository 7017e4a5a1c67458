#pragma once
// The lines a dub leaves without sound, and how the user is told of them. A line is silent when
// its synthesis failed twice or its clip was refused as far longer than its line; the dub keeps
// what it made, and a silent line carries the length 0, so it gets no subtitle anywhere.
// Pure; any thread.

#include <cstddef>
#include <optional>

#include "base/error.h"

namespace zv::DubPipeline {

struct SilentLines {
    std::size_t count = 0;  // lines of the run left without sound
    std::size_t total = 0;  // lines of the run
    // The failure the last failed request of a silent line met (in the order the lines ended):
    // the service's last answer. None when no request failed (clips refused, audio unreadable).
    std::optional<Error> lastFailure;
};

// "%d of %d lines have no sound", followed by the last failure (": " + it, its service's words
// quoted as its own text quotes them); none when every line has sound.
std::optional<Error> silentLinesNotice(const SilentLines& silent);

}  // namespace zv::DubPipeline
