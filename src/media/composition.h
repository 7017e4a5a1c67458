#pragma once
// An editable composition: tracks of media segments laid on one timeline, each segment
// taking a time range of a source asset track (or nothing: an empty segment). It follows
// the editing model of a mutable movie composition:
//
// - Inserting a range at time T into a track puts it at T and moves everything at or
//   after T later by the inserted length (a segment across T is split). When T lies beyond
//   the track's end, an empty segment fills the gap, so segments always run back to back
//   from the first one.
// - An insert fails with a numeric error instead of doing anything when the range is
//   invalid or empty, starts before 0, lies wholly outside the source track's time
//   range, or the source's media type differs from the track's. A range that only partly
//   overlaps the source is taken as given; the missing part plays as silence (audio) or
//   holds no picture (video).
// - Scaling a range changes the target length of the segments inside it (their source
//   ranges stay) and moves what follows by the difference; a segment whose target length
//   differs from its source length plays faster or slower (audio keeps its pitch).
// - Track identifiers: a preferred identifier is used when it was never used in this
//   composition; 0, or one already taken, gives the lowest positive identifier never used.
//
// Times are exact MediaTime values; times made by an insert keep the caller's timescales.
// A composition is edited by one thread at a time; a finished composition can be read
// (rendered, exported) from several threads at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/media_time.h"
#include "media/media_asset.h"

namespace zv {

struct CompositionSegment {
    std::optional<AssetTrack> source;              // none: an empty segment
    TimeRange sourceRange = TimeRange::invalid();  // in the source track's timeline; invalid when empty
    TimeRange targetRange;                         // on the composition's timeline

    bool isEmpty() const { return !source.has_value(); }
    bool operator==(const CompositionSegment&) const = default;
};

class CompositionTrack {
public:
    int32_t trackID() const { return trackID_; }
    MediaType mediaType() const { return mediaType_; }
    // In timeline order, back to back.
    const std::vector<CompositionSegment>& segments() const { return segments_; }
    // End of the last segment (zero for a track without segments).
    MediaTime duration() const;
    // The segment whose target range holds `t`, or none.
    const CompositionSegment* segmentAt(const MediaTime& t) const;

    Status insertTimeRange(const TimeRange& range, const AssetTrack& source, const MediaTime& at);
    // Inserts nothing for range.duration at range.start, moving later segments.
    Status insertEmptyTimeRange(const TimeRange& range);
    Status scaleTimeRange(const TimeRange& range, const MediaTime& duration);

private:
    friend class Composition;
    CompositionTrack(int32_t id, MediaType type) : trackID_(id), mediaType_(type) {}
    Status checkInsert(const TimeRange& range, const AssetTrack& source, const MediaTime& at) const;
    void insertUnchecked(const TimeRange& range, const std::optional<AssetTrack>& source, const MediaTime& at);
    void splitAt(const MediaTime& t);

    int32_t trackID_;
    MediaType mediaType_;
    std::vector<CompositionSegment> segments_;
};

class Composition {
public:
    Composition() = default;
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;
    Composition(Composition&&) = default;
    Composition& operator=(Composition&&) = default;

    // Adds an empty track of `type` (video or audio); never fails for those, nullptr for other.
    CompositionTrack* addMutableTrack(MediaType type, int32_t preferredTrackID = 0);
    void removeTrack(const CompositionTrack* track);

    std::vector<CompositionTrack*> tracks() const;
    std::vector<CompositionTrack*> tracksWithMediaType(MediaType type) const;
    CompositionTrack* track(int32_t trackID) const;
    // End of the longest track.
    MediaTime duration() const;

    // Inserts `range` of every audio and video track of `asset` at `at`. Each source track
    // goes into the first compatible track not yet used by this call (same media type and,
    // once it holds media, the same codec and picture size), or into a new track. The
    // receiving tracks shift as on a track insert; every other track holding media after
    // `at` gets an empty range of the same length, so the timeline stays in step. Fails,
    // changing nothing, when the range is invalid, empty, negative or beyond the asset.
    Status insertTimeRange(const TimeRange& range, const AssetPtr& asset, const MediaTime& at);

private:
    std::vector<std::unique_ptr<CompositionTrack>> tracks_;
    std::set<int32_t> usedIDs_;
};

// Test hook, process-wide: while installed, every insert (track or whole asset) first asks
// the hook and fails with the error it returns. Lets tests drive retry paths of callers
// that build their own compositions.
struct InsertAttempt {
    int32_t trackID = 0;  // 0 for a whole-asset insert
    MediaType mediaType = MediaType::other;
    TimeRange range;
    MediaTime at;
    bool wholeAsset = false;
    std::filesystem::path sourcePath;
};
using InsertFailureHook = std::function<std::optional<Error>(const InsertAttempt&)>;

class ScopedInsertFailureHook {
public:
    explicit ScopedInsertFailureHook(InsertFailureHook hook);
    ~ScopedInsertFailureHook();
    ScopedInsertFailureHook(const ScopedInsertFailureHook&) = delete;
    ScopedInsertFailureHook& operator=(const ScopedInsertFailureHook&) = delete;
};

}  // namespace zv
