#pragma once
// The microphone level shown while metering or recording a voice sample: the loudest channel's
// average power mapped linearly from -60 dB (0) to 0 dB (1), reported at most every 0.066 s.

#include <span>
#include <vector>

#include "platform/capture_stream.h"

namespace zv {

// Seconds between level reports: a report is due only when more time than this has passed.
inline constexpr double kLevelReportInterval = 0.066;

// Each channel's average power over the block, in dBFS (RMS; a full-scale square wave is 0 dB,
// a full-scale sine about -3 dB, silence minus infinity). In channel order.
std::vector<double> channelAveragePowers(const AudioSample& block);

// The level of the loudest channel, from 0 to 1; 0 without channels or for a value that is not
// a number.
double micLevel(std::span<const double> channelPowersDb);

// Seconds on a steady clock, the time base of the report throttle.
double steadySeconds();

}  // namespace zv
