#pragma once
// The two files a finished take leaves beside its media: "events.json" (the pointer events)
// and "meta.json" (the facts of the recording). Written once by the capture engine when the
// take stops, never changed afterwards.
//
// Coordinates: event positions are points of the captured area, top-left origin, not clamped
// (a pointer outside the area gives negative or oversized values). Times are seconds of
// "raw.mov" counted from its first frame.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_coding.h"

namespace zv {

namespace MouseEventType {
inline constexpr std::string_view down = "down";  // left or right button pressed
inline constexpr std::string_view move = "move";  // at most one per 1/30 s
inline constexpr std::string_view mark = "mark";  // the marker hot key
}  // namespace MouseEventType

struct MouseEvent {
    double t = 0;
    std::string type;  // one of MouseEventType; other texts are kept and ignored by consumers
    double x = 0;
    double y = 0;

    bool operator==(const MouseEvent&) const = default;
};

bool readJson(const Json& json, MouseEvent& out, std::string& error);
OrderedJson toJson(const MouseEvent& event);

struct RecordingMeta {
    double pointWidth = 0;
    double pointHeight = 0;
    int pixelWidth = 0;   // video size of "raw.mov"; the camera planner's space
    int pixelHeight = 0;
    double scale = 0;     // pixels per point
    int fps = 60;
    std::optional<std::string> zoomMode;  // "auto" or "manual"; absent means "auto"
    std::optional<double> auxOffset;      // start of "aux.mov" minus start of "raw.mov", seconds
    std::optional<bool> cursorHidden;     // only true means the compositor draws the pointer

    bool isManualZoom() const { return zoomMode.value_or("auto") == "manual"; }
    double auxOffsetSeconds() const { return auxOffset.value_or(0); }
    bool drawsCursor() const { return cursorHidden.value_or(false); }

    bool operator==(const RecordingMeta&) const = default;
};

// Fails on a missing or mistyped required key, a fraction in an integer key, and on a pixel
// size that is not positive (no recording has one; later stages would divide by it).
bool readJson(const Json& json, RecordingMeta& out, std::string& error);
// The six required keys, then each optional key that has a value; never a null.
OrderedJson toJson(const RecordingMeta& meta);

// Pixel size of a recording side: points × scale truncated, and 2 when that is below 3
// (an odd size stays odd). Sizes that do not fit an int are capped.
int recordingPixelSize(double points, double scale);

// The events the camera planner works from: only "mark" events in manual zoom mode, else the
// "down" and "mark" events; positions converted to pixels of the recording (× scale).
std::vector<MouseEvent> planningEvents(const std::vector<MouseEvent>& events, const RecordingMeta& meta);

// Readers: a missing file and a damaged one are both errors; nothing is ever written back.
Result<std::vector<MouseEvent>> readEventsFile(const std::filesystem::path& projectDir);
Result<RecordingMeta> readMetaFile(const std::filesystem::path& projectDir);
// For readers that fall back: any failure gives an empty list / an offset of 0.
std::vector<MouseEvent> loadEventsOrEmpty(const std::filesystem::path& projectDir);
double loadAuxOffset(const std::filesystem::path& projectDir);

// Writers: pretty JSON, replaced atomically; a value that cannot be encoded leaves the old file.
Status writeEventsFile(const std::filesystem::path& projectDir, const std::vector<MouseEvent>& events);
Status writeMetaFile(const std::filesystem::path& projectDir, const RecordingMeta& meta);
// The content writeMetaFile writes.
Result<std::string> encodeMetaFile(const RecordingMeta& meta);
// "events.json" first; "meta.json" only when that succeeded. The first failure is returned.
Status writeRecordingFiles(const std::filesystem::path& projectDir, const std::vector<MouseEvent>& events,
                           const RecordingMeta& meta);

}  // namespace zv
