#pragma once
// Carrying the user's edits of dub units (translation text and subtitle times) from the list in
// memory into a list read back from the units file that a background run rewrote meanwhile.
//
// Thread: any (pure functions over values).

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/dub_unit.h"

namespace zv {

// Ids of `now` whose text differs from `before` (or that `before` lacks).
std::set<int> textEditedIDs(const std::vector<DubUnit>& before, const std::vector<DubUnit>& now);
// Ids of `now` whose text or subtitle times differ from `before` (or that `before` lacks).
std::set<int> editedIDs(const std::vector<DubUnit>& before, const std::vector<DubUnit>& now);
// Ids of the units whose line has no sound (hasNoSound): they stay to be spoken again.
std::set<int> silentIDs(const std::vector<DubUnit>& units);
// In `file`, the units with these ids take the text, the `translated` mark and the subtitle
// times of the same id in `memory`; the rest of each unit (timing, flag) stays the file's.
void carryEdits(std::vector<DubUnit>& file, const std::vector<DubUnit>& memory, const std::set<int>& ids);
// Carries the edits of these ids from `memory` into the language's units file (and its
// subtitles) on disk. Blocking: for edits held back while a job had the files, once no job runs.
Status writeHeldUnitEdits(const std::filesystem::path& folder, const std::string& lang,
                          const std::vector<DubUnit>& memory, const std::set<int>& ids);

}  // namespace zv
