/*
 * Builds the user-facing texts for lines left without sound. clipsDiscarded states the refusal of
 * too-long clips with its count and worst figures, and silentLinesNotice puts that refusal and the
 * last request failure under a count of silent lines.
 */
#include "dubbing/pipeline/silent_lines.h"

#include <cstdint>
#include <string>

#include "dubbing/pipeline/clip_rules.h"
#include "dubbing/pipeline/speech_requests.h"

namespace zv::DubPipeline {

FailureText clipsDiscarded(std::string_view service, std::size_t discarded, double clip, double allowed)
{
    OverLimit figures = overLimitFigures(clip, allowed);
    return FailureText{"%@ speech synthesis: clips more than 4 times as long as their lines were discarded (%d; "
                       "furthest over: %@ s where %@ s was allowed)",
                       {std::string(service), static_cast<std::int64_t>(discarded), std::move(figures.clip),
                        std::move(figures.limit)}};
}

std::optional<Error> silentLinesNotice(const SilentLines& silent)
{
    if (silent.count == 0) return std::nullopt;
    FailureText text{"%d of %d lines have no sound",
                     {static_cast<std::int64_t>(silent.count), static_cast<std::int64_t>(silent.total)}};
    std::optional<Error> why = silent.lastFailure;
    // When both causes exist, the discard text gets "; the other lines failed" appended and takes
    // the last failure as its own cause, so the notice reads: count, then discards, then that
    // failure.
    if (silent.discarded) {
        if (why) {
            FailureText both = *silent.discarded;
            both.key += "; the other lines failed";
            why = v5Failure(std::move(both), *why);
        } else {
            why = v5Failure(*silent.discarded);
        }
    }
    if (why) return v5Failure(std::move(text), *why);
    return v5Failure(std::move(text));
}

}  // namespace zv::DubPipeline
