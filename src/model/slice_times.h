#pragma once
// The edit's time mapping for many instants at once. `outputTime` and `outputStart` walk the
// whole list on every call; a timeline of a long edit asks for one instant per slice, which
// would take time in the square of the list's length. These give exactly the same results
// as one call per instant, in O((n + q) log n) for n slices and q instants.

#include <vector>

#include "model/edit_list.h"

namespace zv {

// outputTime(slices, times[k]) for every k, in the order of `times`.
std::vector<double> outputTimes(const std::vector<ClipSlice>& slices, const std::vector<double>& times);

// outputStart(slices[i].id, slices) for every slice i, in list order.
std::vector<double> outputStarts(const std::vector<ClipSlice>& slices);

}  // namespace zv
