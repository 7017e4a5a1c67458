#pragma once
// Volume of each audio track of a composition over time.
//
// Each track's parameters hold volume points: a level set at a time, or a linear ramp
// over a time range. Before the first point the level is 1.0; after a set it holds until
// the next point; during a ramp it moves linearly from the start to the end level and then
// holds the end level. Points are evaluated in time order whatever order they were added.
// Plain values; safe to read from any thread once built.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/media_time.h"

namespace zv {

struct VolumePoint {
    TimeRange range;  // a set has duration 0
    float startVolume = 1.0f;
    float endVolume = 1.0f;
    bool operator==(const VolumePoint&) const = default;
};

class AudioMixInputParameters {
public:
    explicit AudioMixInputParameters(int32_t trackID = 0) : trackID_(trackID) {}

    int32_t trackID() const { return trackID_; }
    void setVolume(float volume, const MediaTime& at);
    void setVolumeRamp(float startVolume, float endVolume, const TimeRange& range);

    // The level at `t` (seconds of the composition's timeline).
    float volumeAt(double t) const;
    // Points in time order.
    const std::vector<VolumePoint>& points() const { return points_; }

    bool operator==(const AudioMixInputParameters&) const = default;

private:
    int32_t trackID_;
    std::vector<VolumePoint> points_;
};

struct AudioMix {
    std::vector<AudioMixInputParameters> inputParameters;

    // The parameters of a track, or none (the track then plays at 1.0).
    const AudioMixInputParameters* parameters(int32_t trackID) const;
    bool operator==(const AudioMix&) const = default;
};

}  // namespace zv
