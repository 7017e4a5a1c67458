#pragma once
// Texts and targets of the selection panels (zoom segment, slice, sticker).

#include <array>
#include <string>

#include "l10n/l10n_key.h"

namespace zv {

// "4.3s → 7.5s  (3.3s)": start, end and length, each rounded on its own.
std::string segmentTimesText(double start, double end);

// One of the nine centre targets of a zoom shot, as fractions of the recording's width and
// height from the top-left corner.
struct SegmentPositionPreset {
    L10nKey key;
    double x = 0;
    double y = 0;
};

// Row by row from top left to bottom right.
const std::array<SegmentPositionPreset, 9>& segmentPositionPresets();

}  // namespace zv
