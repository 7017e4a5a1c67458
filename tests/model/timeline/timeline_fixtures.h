/*
 * Builders that give test documents, tracks, clips, keyframes and properties fresh random ids, so
 * each test sets only the values it checks. documentWith stamps both dates with oldDate, so any
 * later modifiedAt proves that an operation changed the document.
 */
#pragma once
// Small builders for timeline documents in tests.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/timeline/timeline_document.h"

namespace zv::testing {

// A fixed date far in the past, so that any operation that sets `modifiedAt` shows.
inline Date oldDate()
{
    return std::chrono::sys_days{std::chrono::year{2020} / 1 / 2} + std::chrono::hours{3};
}

// A clip with a random id and only kind, start and duration set; every other field keeps its
// default.
inline TimelineV3Clip clipAt(double start, double duration, TimelineV3ClipKind kind = TimelineV3ClipKind::video)
{
    TimelineV3Clip c;
    c.id = Uuid::random();
    c.kind = kind;
    c.start = start;
    c.duration = duration;
    return c;
}

inline TimelineV3Track trackOf(TimelineV3TrackKind kind, std::string name, std::vector<TimelineV3Clip> clips = {})
{
    // All three flags start false and the id is random, so two tracks built alike still differ by
    // id.
    return TimelineV3Track{Uuid::random(), kind, std::move(name), false, false, false, std::move(clips)};
}

inline TimelineV3Document documentWith(std::vector<TimelineV3Track> tracks)
{
    TimelineV3Document d;
    // Version 3 is the current layout; the opening tests set version 2 when they compare against
    // the older one.
    d.version = 3;
    d.id = Uuid::random();
    d.createdAt = oldDate();
    d.modifiedAt = oldDate();
    d.frameRate = 60;
    d.tracks = std::move(tracks);
    return d;
}

inline TimelineV3Keyframe key(double time, double value,
                              TimelineV3Interpolation interpolation = TimelineV3Interpolation::linear,
                              TimelineV3KeyframeProperty property = TimelineV3KeyframeProperty::zoom)
{
    // The defaults give a linear zoom key, which is the case most keyframe tests need.
    return TimelineV3Keyframe{Uuid::random(), time, property, value, interpolation};
}

// Properties with only the named values set.
inline TimelineV3Properties volumeOnly(double volume)
{
    TimelineV3Properties p;
    p.volume = volume;
    return p;
}

// Sets only the placement fields and leaves volume and opacity empty, as camera-motion and overlay
// clips are expected to have them.
inline TimelineV3Properties placed(std::optional<double> x, std::optional<double> y, std::optional<double> zoom,
                                   std::optional<double> scale)
{
    TimelineV3Properties p;
    p.positionX = x;
    p.positionY = y;
    p.zoom = zoom;
    p.scale = scale;
    return p;
}

inline std::vector<std::string> trackNames(const TimelineV3Document& d)
{
    // Names come in stored order, so one comparison checks both which tracks exist and their
    // order.
    std::vector<std::string> names;
    for (const auto& t : d.tracks) names.push_back(t.name);
    return names;
}

}  // namespace zv::testing
