#pragma once
// Stream copy of chosen tracks into a QuickTime movie, without decoding or encoding.
// Sample times are kept: every packet keeps its presentation and decoding time, so the
// copy's tracks line up exactly as in the source.

#include <filesystem>
#include <stop_token>
#include <vector>

#include "base/error.h"

namespace zv {

// Copies the streams `streamIndices` (in that order) of `source` into `target`. Written
// under a temporary name and renamed on success; on any failure (a read error in the
// middle of the source included) the temporary file is removed and the target left as it
// was. Fails with noTrack when no index names an audio or video stream.
Status remuxToQuickTime(const std::filesystem::path& source, const std::vector<int>& streamIndices,
                        const std::filesystem::path& target, std::stop_token stop = {});

}  // namespace zv
