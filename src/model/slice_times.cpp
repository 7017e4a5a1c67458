#include "model/slice_times.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>

namespace zv {
namespace {

// Output start of every slice, summed in list order as the single-instant walks sum it (so the
// values are the very same doubles), and the total after the last slice.
std::vector<double> startsInOrder(const std::vector<ClipSlice>& slices, double& total)
{
    std::vector<double> starts;
    starts.reserve(slices.size());
    double acc = 0;
    for (const ClipSlice& s : slices) {
        starts.push_back(acc);
        acc += s.length();
    }
    total = acc;
    return starts;
}

// Prefix minimum over positions, for "the first slice in list order" among those inserted.
class PrefixMin {
public:
    explicit PrefixMin(size_t n) : tree_(n + 1, kNone) {}
    void insert(size_t position, size_t value)
    {
        for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] = std::min(tree_[i], value);
    }
    // The least value at positions [0, count).
    size_t least(size_t count) const
    {
        size_t best = kNone;
        for (size_t i = count; i > 0; i -= i & (~i + 1)) best = std::min(best, tree_[i]);
        return best;
    }
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

private:
    std::vector<size_t> tree_;
};

}  // namespace

std::vector<double> outputTimes(const std::vector<ClipSlice>& slices, const std::vector<double>& times)
{
    std::vector<double> out(times.size(), 0.0);
    if (slices.empty()) return out;
    double total = 0;
    const std::vector<double> acc = startsInOrder(slices, total);
    const size_t n = slices.size();

    // A slice can hold an instant only with both ends numbers and its start not after its end.
    std::vector<size_t> holders;
    for (size_t i = 0; i < n; ++i)
        if (slices[i].srcStart <= slices[i].srcEnd) holders.push_back(i);
    std::vector<size_t> byStart = holders;
    std::ranges::stable_sort(byStart, {}, [&](size_t i) { return slices[i].srcStart; });
    // Ends from the latest down: "ends at or after t" is then a prefix.
    std::vector<size_t> byEnd = holders;
    std::ranges::stable_sort(byEnd, std::greater<>(), [&](size_t i) { return slices[i].srcEnd; });
    std::vector<size_t> endRank(n, 0);
    for (size_t r = 0; r < byEnd.size(); ++r) endRank[byEnd[r]] = r;

    // Slices after an instant, by start and then by list position: the first one after t is the
    // cut-out instant's answer (smallest start; of equal starts the earliest in the list).
    std::vector<size_t> later;
    for (size_t i = 0; i < n; ++i)
        if (!std::isnan(slices[i].srcStart)) later.push_back(i);
    std::ranges::stable_sort(later, {}, [&](size_t i) { return slices[i].srcStart; });

    // The instants from the earliest up; the slices starting at or before each join in turn.
    std::vector<size_t> order;
    for (size_t k = 0; k < times.size(); ++k)
        if (!std::isnan(times[k])) order.push_back(k);
        else out[k] = total;  // no slice holds it and none starts after it
    std::ranges::stable_sort(order, {}, [&](size_t k) { return times[k]; });

    PrefixMin held(byEnd.size());
    size_t joined = 0;
    for (size_t k : order) {
        const double t = times[k];
        while (joined < byStart.size() && slices[byStart[joined]].srcStart <= t) {
            held.insert(endRank[byStart[joined]], byStart[joined]);
            ++joined;
        }
        const size_t endingLater = static_cast<size_t>(
            std::ranges::partition_point(byEnd, [&](size_t i) { return slices[i].srcEnd >= t; }) - byEnd.begin());
        if (const size_t first = held.least(endingLater); first != PrefixMin::kNone) {
            out[k] = acc[first] + (t - slices[first].srcStart);
            continue;
        }
        const auto next = std::ranges::upper_bound(later, t, {}, [&](size_t i) { return slices[i].srcStart; });
        out[k] = next != later.end() ? acc[*next] : total;
    }
    return out;
}

std::vector<double> outputStarts(const std::vector<ClipSlice>& slices)
{
    double total = 0;
    const std::vector<double> acc = startsInOrder(slices, total);
    // A repeated id maps to the output start of its first slice, as the walk finds it.
    std::map<Uuid, size_t> first;
    for (size_t i = 0; i < slices.size(); ++i) first.emplace(slices[i].id, i);
    std::vector<double> out;
    out.reserve(slices.size());
    for (const ClipSlice& s : slices) out.push_back(acc[first.at(s.id)]);
    return out;
}

}  // namespace zv
