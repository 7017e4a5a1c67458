/*
 * Compares and merges lists of dub units keyed by each unit's id i. The diff helpers walk the
 * newer list and report ids that are new there or whose chosen fields differ, so units removed
 * since `before` never appear. carryEdits copies the user-owned fields of chosen ids into a list
 * read from disk, and writeHeldUnitEdits reads the language's units file, carries the edits in and
 * saves it.
 */
#include "app/unit_edits.h"

#include <map>

#include "dubbing/pipeline/units_files.h"

namespace zv {

namespace {

// With duplicate ids, emplace keeps the first unit's pointer. The pointers point into `units`,
// which must outlive the map.
std::map<int64_t, const DubUnit*> byID(const std::vector<DubUnit>& units)
{
    std::map<int64_t, const DubUnit*> index;
    for (const DubUnit& unit : units) index.emplace(unit.i, &unit);
    return index;
}

template <class Differs>
std::set<int> idsWhere(const std::vector<DubUnit>& before, const std::vector<DubUnit>& now, Differs differs)
{
    const auto old = byID(before);
    std::set<int> ids;
    for (const DubUnit& unit : now) {
        const auto found = old.find(unit.i);
        // An id missing from `before` counts as edited, as well as one whose fields differ.
        if (found == old.end() || differs(*found->second, unit)) ids.insert(static_cast<int>(unit.i));
    }
    return ids;
}

}  // namespace

std::set<int> textEditedIDs(const std::vector<DubUnit>& before, const std::vector<DubUnit>& now)
{
    return idsWhere(before, now, [](const DubUnit& a, const DubUnit& b) { return a.tgtText != b.tgtText; });
}

std::set<int> editedIDs(const std::vector<DubUnit>& before, const std::vector<DubUnit>& now)
{
    return idsWhere(before, now, [](const DubUnit& a, const DubUnit& b) {
        return a.tgtText != b.tgtText || a.subStart != b.subStart || a.subEnd != b.subEnd;
    });
}

std::set<int> silentIDs(const std::vector<DubUnit>& units)
{
    std::set<int> ids;
    for (const DubUnit& unit : units)
        if (hasNoSound(unit)) ids.insert(static_cast<int>(unit.i));
    return ids;
}

void carryEdits(std::vector<DubUnit>& file, const std::vector<DubUnit>& memory, const std::set<int>& ids)
{
    if (ids.empty()) return;
    const auto edited = byID(memory);
    for (DubUnit& unit : file) {
        if (!ids.contains(static_cast<int>(unit.i))) continue;
        const auto found = edited.find(unit.i);
        // Ids absent from `memory` leave the file's unit unchanged.
        if (found == edited.end()) continue;
        unit.tgtText = found->second->tgtText;
        unit.translated = found->second->translated;
        unit.subStart = found->second->subStart;
        unit.subEnd = found->second->subEnd;
    }
}

Status writeHeldUnitEdits(const std::filesystem::path& folder, const std::string& lang,
                          const std::vector<DubUnit>& memory, const std::set<int>& ids)
{
    auto units = DubPipeline::readUnitsFile(folder / ("dub_" + lang + ".units.json"));
    // A read failure returns its error and writes nothing.
    if (!units) return fail(units.error());
    carryEdits(*units, memory, ids);
    return DubPipeline::saveUnits(folder, lang, *units);
}

}  // namespace zv
