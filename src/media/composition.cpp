/*
 * Edits composition tracks, each an ordered list of segments that map a source time range onto a
 * target range; a segment with no source is silence or blank time. Inserting splits the segment
 * under the insertion point and pushes everything at or after it later. Scaling splits at both
 * ends of a range and rescales the target times in between, leaving source ranges alone.
 * Composition-level insertion hands each audio or video track of an asset to its own compatible or
 * newly added track, and adds gaps to other tracks that continue past the point. A process-wide
 * hook, guarded by a mutex, can fail any insert before validation.
 */
#include "media/composition.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "media/media_error.h"

namespace zv {
namespace {

std::mutex hookMutex;
// Shared by every composition. ScopedInsertFailureHook sets and clears it.
std::shared_ptr<InsertFailureHook> installedHook;

std::optional<Error> askHook(const InsertAttempt& attempt)
{
    // The hook is copied under the lock and called after the lock is released. The copy keeps it
    // alive if it is cleared meanwhile, and a hook that installs or clears hooks cannot deadlock.
    std::shared_ptr<InsertFailureHook> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = installedHook;
    }
    if (!hook || !*hook) return std::nullopt;
    return (*hook)(attempt);
}

// Keeps the input's timescale so later arithmetic stays in the same units; an invalid input falls
// back to kDefaultTimescale.
MediaTime zeroLike(const MediaTime& t) { return MediaTime{0, t.isValid() ? t.timescale : kDefaultTimescale, true}; }

// d × num / den, exact when num equals den.
MediaTime scaled(const MediaTime& d, const MediaTime& num, const MediaTime& den)
{
    // Returning early avoids any rounding when the ratio is one.
    if (num == den) return d;
    // The finest of the three timescales, and no coarser than the default, limits the rounding
    // loss of the floating-point result.
    const int32_t ts = std::max({d.timescale, num.timescale, den.timescale, kDefaultTimescale});
    const long double seconds = static_cast<long double>(d.value) / d.timescale *
                                (static_cast<long double>(num.value) / num.timescale) /
                                (static_cast<long double>(den.value) / den.timescale);
    return MediaTime{static_cast<int64_t>(std::llround(seconds * ts)), ts, true};
}

// A range counts as usable only if it is valid, has a positive duration and starts at or after
// zero.
bool usableRange(const TimeRange& r) { return r.isValid() && r.duration.value > 0 && r.start.value >= 0; }

Error refuse(MediaErrorCode code, std::string text) { return mediaError(code, std::move(text)); }

}  // namespace

// ---- CompositionTrack ----

MediaTime CompositionTrack::duration() const
{
    if (segments_.empty()) return MediaTime::zero();
    // The track's end is taken from the last segment, which is where inserts keep the latest one.
    return segments_.back().targetRange.end();
}

const CompositionSegment* CompositionTrack::segmentAt(const MediaTime& t) const
{
    // Linear search that returns the first segment whose target range contains t.
    for (const CompositionSegment& s : segments_)
        if (s.targetRange.contains(t)) return &s;
    return nullptr;
}

void CompositionTrack::splitAt(const MediaTime& t)
{
    for (size_t i = 0; i < segments_.size(); ++i) {
        CompositionSegment& s = segments_[i];
        const MediaTime start = s.targetRange.start;
        const MediaTime end = s.targetRange.end();
        // A time on a boundary or outside every segment leaves the track unchanged.
        if (!(start < t && t < end)) continue;
        CompositionSegment tail = s;
        const MediaTime headTarget = t - start;
        s.targetRange.duration = headTarget;
        tail.targetRange = TimeRange::fromStartEnd(t, end);
        if (!s.isEmpty()) {
            // The head keeps the segment's speed. For example, a target of 0–4 s from source 10–12
            // s split at 1 s gives headSource = 1 × 2 / 4 = 0.5 s. The head then reads 10–10.5 and
            // the tail reads 10.5–12.
            const MediaTime headSource = scaled(headTarget, s.sourceRange.duration, TimeRange{start, end - start}.duration);
            const MediaTime sourceEnd = s.sourceRange.end();
            s.sourceRange.duration = headSource;
            tail.sourceRange = TimeRange::fromStartEnd(s.sourceRange.end(), sourceEnd);
        }
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
        // Only the first segment that strictly contains t is split.
        return;
    }
}

Status CompositionTrack::checkInsert(const TimeRange& range, const AssetTrack& source, const MediaTime& at) const
{
    if (!source.asset || source.index < 0 || static_cast<size_t>(source.index) >= source.asset->tracks().size())
        return fail(refuse(MediaErrorCode::noTrack, "No source track to insert"));
    if (source.mediaType() != mediaType_)
        return fail(refuse(MediaErrorCode::incompatibleTrack, "The source track's media type differs from the composition track's"));
    if (!usableRange(range) || !at.isValid() || at.value < 0)
        return fail(refuse(MediaErrorCode::invalidRange, "The time range to insert is empty or invalid"));
    const TimeRange own = source.timeRange();
    // Partial overlap with the source track's own range is accepted; only a range with no overlap
    // at all is refused.
    if (own.isValid() && range.intersection(own).isEmpty())
        return fail(refuse(MediaErrorCode::invalidRange, "The time range lies outside the source track"));
    // Without a known track range, only the start is checked against the asset's duration.
    if (!own.isValid() && source.asset->duration() <= range.start)
        return fail(refuse(MediaErrorCode::invalidRange, "The time range lies beyond the source's end"));
    return {};
}

void CompositionTrack::insertUnchecked(const TimeRange& range, const std::optional<AssetTrack>& source, const MediaTime& at)
{
    const MediaTime end = duration();
    if (segments_.empty() || end <= at) {
        // At or past the end (how an edit is laid, piece after piece): nothing to split or
        // move, so the walk over every segment is skipped and laying n pieces stays linear.
        if (end < at) segments_.push_back(CompositionSegment{std::nullopt, TimeRange::invalid(), TimeRange::fromStartEnd(end, at)});
        segments_.push_back(CompositionSegment{source, source ? range : TimeRange::invalid(), TimeRange{at, range.duration}});
        return;
    }
    // Splitting makes a segment straddling `at` into two, the second starting exactly at `at`, so
    // the shift below moves only the part after the insertion point.
    splitAt(at);
    for (CompositionSegment& s : segments_)
        if (at <= s.targetRange.start) s.targetRange.start = s.targetRange.start + range.duration;
    if (end < at) {
        segments_.push_back(CompositionSegment{std::nullopt, TimeRange::invalid(), TimeRange::fromStartEnd(end, at)});
    }
    CompositionSegment inserted{source, source ? range : TimeRange::invalid(), TimeRange{at, range.duration}};
    // Everything at or after `at` was moved past the inserted range, so the new segment
    // goes before the first segment starting after `at`.
    auto pos = std::find_if(segments_.begin(), segments_.end(), [&](const CompositionSegment& s) { return at < s.targetRange.start; });
    segments_.insert(pos, std::move(inserted));
}

Status CompositionTrack::insertTimeRange(const TimeRange& range, const AssetTrack& source, const MediaTime& at)
{
    // The hook sees the attempt before any validation, so it can fail even an insert that would
    // succeed. `false` marks a single-track insert.
    InsertAttempt attempt{trackID_, mediaType_, range, at, false, source.asset ? source.asset->path() : std::filesystem::path{}};
    if (auto error = askHook(attempt)) return fail(*error);
    if (auto ok = checkInsert(range, source, at); !ok) return ok;
    insertUnchecked(range, source, at);
    return {};
}

Status CompositionTrack::insertEmptyTimeRange(const TimeRange& range)
{
    if (!usableRange(range)) return fail(refuse(MediaErrorCode::invalidRange, "The empty range to insert is empty or invalid"));
    // The source range gets a zero start in the target's timescale with the requested duration.
    // Only its duration matters, since an empty segment stores no source range.
    insertUnchecked(TimeRange{zeroLike(range.start), range.duration}, std::nullopt, range.start);
    return {};
}

Status CompositionTrack::scaleTimeRange(const TimeRange& range, const MediaTime& newDuration)
{
    if (!usableRange(range) || !newDuration.isValid() || newDuration.value <= 0)
        return fail(refuse(MediaErrorCode::invalidRange, "Cannot scale an empty or invalid range"));
    const MediaTime start = range.start;
    const MediaTime end = range.end();
    // After both splits, each segment lies wholly inside or wholly outside the range.
    splitAt(start);
    splitAt(end);
    const MediaTime delta = newDuration - range.duration;
    for (CompositionSegment& s : segments_) {
        const MediaTime sStart = s.targetRange.start;
        const MediaTime sEnd = s.targetRange.end();
        if (end <= sStart) {
            // Later segments shift by the change in length, which is negative when squeezing.
            s.targetRange.start = sStart + delta;
        } else if (start <= sStart && sEnd <= end) {
            const MediaTime newStart = start + scaled(sStart - start, newDuration, range.duration);
            // Inner times scale proportionally from start. For example, scaling 0–2 s to 4 s turns
            // a segment at 1–2 s into 2–4 s. The last end is set exactly to start + newDuration,
            // so rounding cannot open a gap before the shifted segments.
            const MediaTime newEnd = sEnd == end ? start + newDuration : start + scaled(sEnd - start, newDuration, range.duration);
            s.targetRange = TimeRange::fromStartEnd(newStart, newEnd);
        }
    }
    return {};
}

// ---- Composition ----

CompositionTrack* Composition::addMutableTrack(MediaType type, int32_t preferredTrackID)
{
    if (type == MediaType::other) return nullptr;
    int32_t id = preferredTrackID;
    // A preferred ID is kept only if it is positive and unused. Otherwise the smallest unused ID
    // from 1 is taken.
    if (id <= 0 || usedIDs_.contains(id)) {
        id = 1;
        while (usedIDs_.contains(id)) ++id;
    }
    // removeTrack never erases from usedIDs_, so a removed track's ID is never handed out again.
    usedIDs_.insert(id);
    tracks_.push_back(std::unique_ptr<CompositionTrack>(new CompositionTrack(id, type)));
    return tracks_.back().get();
}

void Composition::removeTrack(const CompositionTrack* track)
{
    std::erase_if(tracks_, [&](const std::unique_ptr<CompositionTrack>& t) { return t.get() == track; });
}

std::vector<CompositionTrack*> Composition::tracks() const
{
    std::vector<CompositionTrack*> result;
    for (const auto& t : tracks_) result.push_back(t.get());
    return result;
}

std::vector<CompositionTrack*> Composition::tracksWithMediaType(MediaType type) const
{
    std::vector<CompositionTrack*> result;
    for (const auto& t : tracks_)
        if (t->mediaType() == type) result.push_back(t.get());
    return result;
}

CompositionTrack* Composition::track(int32_t trackID) const
{
    for (const auto& t : tracks_)
        if (t->trackID() == trackID) return t.get();
    return nullptr;
}

MediaTime Composition::duration() const
{
    MediaTime longest = MediaTime::zero();
    // The composition ends where its longest track ends; with no tracks it ends at zero.
    for (const auto& t : tracks_) longest = max(longest, t->duration());
    return longest;
}

namespace {

bool compatible(const CompositionTrack& track, const AssetTrack& source)
{
    if (track.mediaType() != source.mediaType()) return false;
    // Only the first non-empty segment is compared. A track holding nothing but gaps accepts any
    // source of its media type.
    for (const CompositionSegment& s : track.segments()) {
        if (s.isEmpty()) continue;
        const TrackInfo& held = s.source->info();
        const TrackInfo& incoming = source.info();
        if (held.codecName != incoming.codecName) return false;
        if (held.mediaType == MediaType::video && (held.width != incoming.width || held.height != incoming.height))
            return false;
        return true;
    }
    return true;
}

}  // namespace

Status Composition::insertTimeRange(const TimeRange& range, const AssetPtr& asset, const MediaTime& at)
{
    // Track ID 0, MediaType::other and `true` mark a composition-level attempt for the hook.
    InsertAttempt attempt{0, MediaType::other, range, at, true, asset ? asset->path() : std::filesystem::path{}};
    if (auto error = askHook(attempt)) return fail(*error);
    if (!asset) return fail(refuse(MediaErrorCode::noTrack, "No asset to insert"));
    if (!usableRange(range) || !at.isValid() || at.value < 0)
        return fail(refuse(MediaErrorCode::invalidRange, "The time range to insert is empty or invalid"));
    // Only the start is checked; a range running past the asset's end is still accepted.
    if (asset->duration() <= range.start)
        return fail(refuse(MediaErrorCode::invalidRange, "The time range lies beyond the asset's end"));

    std::vector<AssetTrack> sources;
    for (size_t i = 0; i < asset->tracks().size(); ++i) {
        const MediaType type = asset->tracks()[i].mediaType;
        // Tracks of type other are skipped, so only audio and video are placed.
        if (type != MediaType::other) sources.push_back(AssetTrack{asset, static_cast<int>(i)});
    }
    if (sources.empty()) return fail(refuse(MediaErrorCode::noTrack, "The asset has no audio or video track"));

    std::vector<CompositionTrack*> receivers;
    const std::vector<CompositionTrack*> existing = tracks();
    for (const AssetTrack& source : sources) {
        CompositionTrack* target = nullptr;
        // Each source takes the first existing compatible track not already claimed. Tracks added
        // here are not in `existing`, so two sources never share one.
        for (CompositionTrack* t : existing) {
            if (std::find(receivers.begin(), receivers.end(), t) != receivers.end()) continue;
            if (compatible(*t, source)) {
                target = t;
                break;
            }
        }
        if (!target) target = addMutableTrack(source.mediaType(), 0);
        receivers.push_back(target);
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const TimeRange own = sources[i].timeRange();
        // A source whose own range misses the inserted range contributes nothing. Its receiver
        // then gets a gap, but only if the receiver extends past `at`, to keep its later content
        // in step.
        if (!own.isValid() || !range.intersection(own).isEmpty()) {
            receivers[i]->insertUnchecked(range, sources[i], at);
        } else if (at < receivers[i]->duration()) {
            receivers[i]->insertUnchecked(TimeRange{zeroLike(at), range.duration}, std::nullopt, at);
        }
    }
    // Tracks that received nothing get a gap of the same length if they continue past `at`; tracks
    // ending at or before `at` are left alone.
    for (CompositionTrack* t : existing) {
        if (std::find(receivers.begin(), receivers.end(), t) != receivers.end()) continue;
        if (at < t->duration()) t->insertUnchecked(TimeRange{zeroLike(at), range.duration}, std::nullopt, at);
    }
    return {};
}

// ---- test hook ----

ScopedInsertFailureHook::ScopedInsertFailureHook(InsertFailureHook hook)
{
    std::lock_guard lock(hookMutex);
    // Replaces any hook already installed.
    installedHook = std::make_shared<InsertFailureHook>(std::move(hook));
}

ScopedInsertFailureHook::~ScopedInsertFailureHook()
{
    std::lock_guard lock(hookMutex);
    // Clears whatever hook is installed, even one installed after this object.
    installedHook.reset();
}

}  // namespace zv
