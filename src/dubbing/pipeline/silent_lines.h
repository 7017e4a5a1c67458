#pragma once
// The lines a dub leaves without sound, and how the user is told of them. A line is silent when
// its synthesis failed twice or its clip was refused as far longer than its line; the dub keeps
// what it made, and a silent line gets no subtitle anywhere (the current pipeline gives it the
// length 0; the fixed-voice dub records its silent cues, dubbing/engine/dub_choice.h).
// Pure; any thread.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace zv::DubPipeline {

struct SilentLines {
    std::size_t count = 0;  // lines of the run left without sound
    std::size_t total = 0;  // lines of the run
    // The failure the last failed request of a silent line met (in the order the lines ended):
    // the service's last answer. None when no request failed (clips refused, audio unreadable).
    std::optional<Error> lastFailure;
    // Why lines lost the clips that came for them (clipsDiscarded), when any was refused as too long.
    std::optional<FailureText> discarded;
};

// "<service> speech synthesis: clips more than 4 times as long as their lines were discarded
// (<discarded>; furthest over: <clip> s where <allowed> s was allowed)": why lines whose service
// answered have no sound. `clip`/`allowed` of the clip furthest over its limit, in seconds as
// overLimitFigures (clip_rules.h) shows them.
FailureText clipsDiscarded(std::string_view service, std::size_t discarded, double clip, double allowed);

// "%d of %d lines have no sound", followed by why (": " + it): the clips discarded as too long,
// then the last failure ("; the other lines failed: " + it, its service's words quoted as its own
// text quotes them), or the last failure alone. None when every line has sound.
std::optional<Error> silentLinesNotice(const SilentLines& silent);

}  // namespace zv::DubPipeline
