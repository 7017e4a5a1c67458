#include <algorithm>
#include <cmath>

#include "model/timeline/timeline_document.h"
#include "model/timeline/timeline_store.h"

namespace zv {
namespace {

double weight(TimelineV3Interpolation interpolation, double u)
{
    switch (interpolation) {
    case TimelineV3Interpolation::hold: return 0;
    case TimelineV3Interpolation::linear: return u;
    case TimelineV3Interpolation::easeIn: return u * u;
    case TimelineV3Interpolation::easeOut: return 1 - (1 - u) * (1 - u);
    case TimelineV3Interpolation::easeInOut: return u * u * (3 - 2 * u);
    }
    return u;
}

bool isFiniteKey(const TimelineV3Keyframe& k) { return std::isfinite(k.time) && std::isfinite(k.value); }

}  // namespace

std::optional<double> TimelineV3Clip::value(TimelineV3KeyframeProperty of, double at) const
{
    // A key whose time or value is not finite cannot be saved and would turn every
    // evaluation near it into NaN (the compositor feeds these into pixel sizes), so
    // such keys take no part.
    std::vector<const TimelineV3Keyframe*> keys;
    for (const auto& k : keyframes)
        if (k.property == of && isFiniteKey(k)) keys.push_back(&k);
    if (keys.empty()) return properties.staticValue(of);
    // Keys are kept in time order, so the sort is almost always skipped; with thousands of
    // keys the sort would cost far more than the walk.
    const auto earlier = [](const TimelineV3Keyframe* a, const TimelineV3Keyframe* b) { return a->time < b->time; };
    if (!std::is_sorted(keys.begin(), keys.end(), earlier)) std::stable_sort(keys.begin(), keys.end(), earlier);

    if (keys.front()->time >= at) return keys.front()->value;
    // The first key at or after `at` (none for a NaN instant).
    auto b = std::isnan(at) ? keys.end()
                            : std::partition_point(keys.begin(), keys.end(),
                                                   [&](const TimelineV3Keyframe* k) { return k->time < at; });
    if (b == keys.end()) return keys.back()->value;
    const TimelineV3Keyframe& to = **b;
    const TimelineV3Keyframe& from = **(b - 1);

    double u = (at - from.time) / std::max(to.time - from.time, 0.0001);
    if (std::isnan(u)) u = 0;
    u = std::clamp(u, 0.0, 1.0);
    const double w = weight(to.interpolation, u);
    // A held key keeps the previous value exactly, even when the step between the
    // two values is too large to represent.
    if (w == 0) return from.value;
    return from.value + (to.value - from.value) * w;
}

std::vector<TimelineV3Keyframe> TimelineV3Store::fadeKeyframes(double d, double v, double fadeIn, double fadeOut)
{
    auto key = [](double time, double value) {
        return TimelineV3Keyframe{Uuid::random(), time, TimelineV3KeyframeProperty::volume, value,
                                  TimelineV3Interpolation::linear};
    };
    std::vector<TimelineV3Keyframe> keys;
    keys.push_back(key(0, fadeIn > 0 ? 0 : v));
    if (fadeIn > 0) keys.push_back(key(std::min(d / 2, fadeIn), v));
    if (fadeOut > 0) keys.push_back(key(std::max(0.0, d - std::min(d / 2, fadeOut)), v));
    keys.push_back(key(d, fadeOut > 0 ? 0 : v));
    return keys;
}

void TimelineV3Document::addKeyframe(const Uuid& clipID, TimelineV3KeyframeProperty property,
                                     TimelineV3Interpolation interpolation, double time, double value)
{
    // A non-finite value would make the whole document impossible to save.
    if (!std::isfinite(value)) return;
    TimelineV3Clip* clip = nullptr;
    for (auto& track : tracks) {
        for (auto& c : track.clips) {
            if (c.id == clipID) {
                clip = &c;
                break;
            }
        }
        if (clip) break;
    }
    if (!clip) return;

    const double t = std::isnan(time) ? std::min(clip->duration, 0.0) : std::min(clip->duration, std::max(0.0, time));
    std::erase_if(clip->keyframes, [&](const TimelineV3Keyframe& k) {
        return k.property == property && std::abs(k.time - t) < 0.001;
    });
    clip->keyframes.push_back(TimelineV3Keyframe{Uuid::random(), t, property, value, interpolation});
    std::stable_sort(clip->keyframes.begin(), clip->keyframes.end(),
                     [](const TimelineV3Keyframe& a, const TimelineV3Keyframe& b) { return a.time < b.time; });
    modifiedAt = dateNow();
}

void TimelineV3Document::deleteKeyframe(const Uuid& keyframeID)
{
    for (auto& track : tracks) {
        for (auto& clip : track.clips) {
            const auto removed =
                std::erase_if(clip.keyframes, [&](const TimelineV3Keyframe& k) { return k.id == keyframeID; });
            if (removed > 0) {
                modifiedAt = dateNow();
                return;
            }
        }
    }
}

}  // namespace zv
