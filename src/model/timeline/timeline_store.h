#pragma once
// Reading, completing and writing a project's timeline document.
//
// Everything here is synchronous on the caller's thread; the functions keep no state
// (the fixed encoder and decoder settings live in the code), so any thread may call
// them with documents of its own.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/timeline/timeline_document.h"

namespace zv::TimelineV3Store {

inline constexpr std::string_view kFileName = "timeline-v3.json";
inline constexpr std::string_view kExportManifestFileName = "export-manifest-v3.json";

// Display rank per track kind; lower ranks are shown higher. Built once, read-only.
const std::map<TimelineV3TrackKind, int>& trackOrder();
// The kind's rank, 99 for a kind the table lacks.
int rank(TimelineV3TrackKind kind);

// The timeline encoder: indented, keys of every object in ascending order, dates as
// ISO 8601 text. Fails (domain "Zorvella.JSON", code 3) on a non-finite number.
Result<std::string> encode(const TimelineV3Document& document);

// The current layout first; when that fails, the older layout, converted. When
// both fail the older layout's error is returned (it names the offending key).
Result<TimelineV3Document> decode(std::string_view bytes);

// Reads "timeline-v3.json" of the folder; never writes, adds or reorders anything.
// A missing or unreadable file gives the read error.
Result<TimelineV3Document> load(const std::filesystem::path& projectDir);

// Encodes and replaces "timeline-v3.json" atomically; on failure the old file stays.
Status write(const TimelineV3Document& document, const std::filesystem::path& projectDir);

// Completes the standard tracks of a document just loaded from the folder; true when that
// changed it, so that it needs writing back (a file in the older layout otherwise stays as it
// is). Writes nothing.
bool completeLoaded(TimelineV3Document& loaded, const std::filesystem::path& projectDir);

// A new document for the folder from the editing lists (the camera tracks when the folder has
// "aux.mov"), as loadOrCreate makes it. Writes nothing.
TimelineV3Document create(const std::filesystem::path& projectDir, int frameRate, const std::vector<ClipSlice>& slices,
                          const std::vector<ZoomSegment>& zoomSegments, const std::vector<OverlayLayer>& layers,
                          double duration);

// Loads the project's document and completes its standard tracks (writing only when
// that changed it), or builds, writes and returns a new one from the editing lists.
// `frameRate`, the lists and `duration` (seconds of the recording) are used only for
// a new document. Any read, decoding, encoding or writing error is returned.
Result<TimelineV3Document> loadOrCreate(const std::filesystem::path& projectDir, int frameRate,
                                        const std::vector<ClipSlice>& slices,
                                        const std::vector<ZoomSegment>& zoomSegments,
                                        const std::vector<OverlayLayer>& layers, double duration);

// The volume envelope of an audio clip `d` seconds long at volume `v`: linear keys,
// each with a new id, in the order 0, end of fade in, start of fade out, d (not sorted).
std::vector<TimelineV3Keyframe> fadeKeyframes(double d, double v, double fadeIn, double fadeOut);

// The export job list, with the timeline encoder's output settings.
Result<std::string> encodeExportManifest(const std::vector<V3ExportJob>& jobs);
// Writes "export-manifest-v3.json" into the folder atomically.
Status writeExportManifest(const std::vector<V3ExportJob>& jobs, const std::filesystem::path& projectDir);

}  // namespace zv::TimelineV3Store
