#include "dubbing/pipeline/silent_lines.h"

#include <cstdint>

#include "dubbing/pipeline/speech_requests.h"

namespace zv::DubPipeline {

std::optional<Error> silentLinesNotice(const SilentLines& silent)
{
    if (silent.count == 0) return std::nullopt;
    FailureText text{"%d of %d lines have no sound",
                     {static_cast<std::int64_t>(silent.count), static_cast<std::int64_t>(silent.total)}};
    if (silent.lastFailure) return v5Failure(std::move(text), *silent.lastFailure);
    return v5Failure(std::move(text));
}

}  // namespace zv::DubPipeline
