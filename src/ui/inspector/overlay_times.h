#pragma once
// The sticker panel's time arithmetic. Times are seconds of the recording.

#include <string>
#include <utility>

namespace zv {

// "Start ⟵ playhead": the playhead's recording time, but at least 0.2 s before the end.
double layerStartFromPlayhead(double playhead, double end);
// "End ⟵ playhead": the playhead's recording time, but at least 0.2 s after the start.
double layerEndFromPlayhead(double playhead, double start);
// "Full": the whole recording, at least one second.
std::pair<double, double> fullLayerRange(double sourceDuration);
// "2.0s → 30.0s": the start and the end, the end no later than the recording's.
std::string layerRangeText(double start, double end, double sourceDuration);
// What the content row shows: an image's file name only, anything else as it stands.
std::string layerContentText(const std::string& kind, const std::string& content);

}  // namespace zv
