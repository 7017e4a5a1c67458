#include "dubbing/pipeline/clip_rules.h"

#include <algorithm>
#include <cmath>

namespace zv::DubPipeline {
namespace {

constexpr double kClipLineFactor = 4;
static_assert(kClipLineFactor == 4, "the failure texts for refused clips say 4 times");
constexpr double kShortestLineTime = 1.0;
constexpr double kPauseCounted = 0.5;

}  // namespace

double longestClip(double lineSeconds, double pauseAfter)
{
    double spoken = lineSeconds + std::clamp(pauseAfter, 0.0, kPauseCounted);
    if (!std::isfinite(spoken)) spoken = 0;
    return kClipLineFactor * std::max(spoken, kShortestLineTime);
}

}  // namespace zv::DubPipeline
