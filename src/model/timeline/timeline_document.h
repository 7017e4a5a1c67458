#pragma once
// The unified multi-track timeline document ("timeline-v3.json") and its records.
//
// Times are seconds (double). Clip `start`/`duration` are on the edited (output)
// timeline; `sourceStart`/`sourceDuration` are inside the clip's source material;
// keyframe `time` is seconds from the start of its clip.
//
// JSON: keys are the field names; optional fields are written only when set (never
// null); the file is written with keys in ascending order and dates as ISO 8601 text
// in whole seconds (see TimelineV3Store::encode). Reading ignores unknown keys and
// fails on a missing required key, a wrong type or an unknown enumeration text.
//
// All records are plain values, safe to copy to and read from any thread.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/iso_date.h"
#include "base/json_coding.h"
#include "base/uuid.h"

namespace zv {

enum class TimelineV3TrackKind {
    screenVideo,
    cameraVideo,
    audio,
    captions,
    translation,
    dubbing,
    cameraMotion,
    overlay,
    effects,
};

enum class TimelineV3ClipKind {
    video,
    audio,
    caption,
    translation,
    dubbing,
    zoom,
    text,
    image,
    sticker,
    effect,
    transition,
};

enum class TimelineV3KeyframeProperty {
    opacity,
    volume,
    zoom,
    positionX,
    positionY,
    scale,
    rotation,
};

enum class TimelineV3Interpolation {
    hold,
    linear,
    easeIn,
    easeOut,
    easeInOut,
};

// Case name of each enumeration value (the stored text).
std::string_view rawValue(TimelineV3TrackKind kind);
std::string_view rawValue(TimelineV3ClipKind kind);
std::string_view rawValue(TimelineV3KeyframeProperty property);
std::string_view rawValue(TimelineV3Interpolation interpolation);

// Exactly the case names (case-sensitive); any other text gives none.
template <class E>
std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<TimelineV3TrackKind> fromRawValue<TimelineV3TrackKind>(std::string_view text);
template <>
std::optional<TimelineV3ClipKind> fromRawValue<TimelineV3ClipKind>(std::string_view text);
template <>
std::optional<TimelineV3KeyframeProperty> fromRawValue<TimelineV3KeyframeProperty>(std::string_view text);
template <>
std::optional<TimelineV3Interpolation> fromRawValue<TimelineV3Interpolation>(std::string_view text);

// Every case in declaration order.
template <class E>
std::span<const E> allCases();
template <>
std::span<const TimelineV3TrackKind> allCases<TimelineV3TrackKind>();
template <>
std::span<const TimelineV3KeyframeProperty> allCases<TimelineV3KeyframeProperty>();
template <>
std::span<const TimelineV3Interpolation> allCases<TimelineV3Interpolation>();

// Static values for a whole clip. The first seven can be animated: keyframes of the
// same property override the static value while any exist.
struct TimelineV3Properties {
    std::optional<double> opacity;
    std::optional<double> volume;
    std::optional<double> zoom;
    std::optional<double> positionX;
    std::optional<double> positionY;
    std::optional<double> scale;
    std::optional<double> rotation;
    std::optional<std::string> mask;
    std::optional<double> intensity;

    std::optional<double> staticValue(TimelineV3KeyframeProperty property) const;

    bool operator==(const TimelineV3Properties&) const = default;
};

struct TimelineV3Keyframe {
    Uuid id;
    double time = 0;  // seconds from the start of the clip
    TimelineV3KeyframeProperty property = TimelineV3KeyframeProperty::opacity;
    double value = 0;
    // How the value is reached from the previous key of the same property.
    TimelineV3Interpolation interpolation = TimelineV3Interpolation::linear;

    bool operator==(const TimelineV3Keyframe&) const = default;
};

struct TimelineV3Clip {
    Uuid id;
    TimelineV3ClipKind kind = TimelineV3ClipKind::video;
    double start = 0;
    double duration = 0;
    std::optional<double> sourceStart;
    std::optional<double> sourceDuration;
    // "raw.mov", "aux.mov", "music:" + path, "dub_<code>.m4a#unit=<i>", or a sticker's image.
    std::optional<std::string> assetPath;
    std::optional<std::string> text;
    std::optional<std::string> sourceText;
    std::optional<std::string> language;
    std::optional<Uuid> linkGroupID;
    TimelineV3Properties properties;
    std::vector<TimelineV3Keyframe> keyframes;

    // The property's value `at` seconds from the clip's start: the keyframes of that
    // property when there are any, else the static value (which may be absent).
    // Pure; callable from any thread.
    std::optional<double> value(TimelineV3KeyframeProperty of, double at) const;

    bool operator==(const TimelineV3Clip&) const = default;
};

struct TimelineV3Track {
    Uuid id;
    TimelineV3TrackKind kind = TimelineV3TrackKind::screenVideo;
    std::string name;
    bool isLocked = false;
    bool isHidden = false;
    bool isMuted = false;
    std::vector<TimelineV3Clip> clips;

    bool operator==(const TimelineV3Track&) const = default;
};

struct ClipSlice;
struct ZoomSegment;
struct OverlayLayer;
struct AudioSettings;
struct SubtitleClip;
struct DubUnit;

// The root of "timeline-v3.json". The changing operations below run on the owner's
// thread (the application state's main thread) and read the clock for `modifiedAt`.
struct TimelineV3Document {
    int version = 3;
    Uuid id;
    Date createdAt{};
    Date modifiedAt{};
    int frameRate = 0;
    std::vector<TimelineV3Track> tracks;  // display order, top first

    // --- track set ---------------------------------------------------------------

    // Appends the standard tracks whose kind is missing (Camera only with a camera
    // file), then puts the tracks in display order. Never removes a track.
    void ensureStandardTracks(bool hasCamera);
    // Stable sort by display rank; `modifiedAt` changes only when the order did.
    void normalizeTrackOrder();
    // Replaces the clips of the first track of `kind` (its id, name and flags stay),
    // or appends a new track; always sets `modifiedAt`.
    void upsertTrack(TimelineV3TrackKind kind, const std::string& name, std::vector<TimelineV3Clip> clips);
    // The end of the latest clip of any track; 0 without clips.
    double duration() const;

    // --- rebuilding tracks from the editing lists ----------------------------------
    // Times in the lists are seconds of the recording unless stated.

    void syncScreen(const std::vector<ClipSlice>& slices, double duration);
    // `duration`: the length of the edited timeline.
    void syncAudio(const AudioSettings& settings, double duration);
    void syncCaptions(const std::vector<SubtitleClip>& lines, const std::vector<ClipSlice>& slices,
                      const std::string& language, bool translated);
    // Each line where its voice plays: `placedStart` is a time of the dubbed track, which
    // the composition lays `auxOffset` later on the screen's clock (model/mic_clock.h).
    void syncDubbing(const std::vector<DubUnit>& units, const std::string& language, double auxOffset);
    void syncCameraMotion(const std::vector<ZoomSegment>& segments, const std::vector<ClipSlice>& slices);
    void syncOverlays(const std::vector<OverlayLayer>& layers, const std::vector<ClipSlice>& slices,
                      double duration);

    // --- keyframes -----------------------------------------------------------------

    // `time` is seconds from the clip's start, clamped to the clip. A key of the same
    // property within 0.001 s is replaced. An unknown clip id changes nothing.
    void addKeyframe(const Uuid& clipID, TimelineV3KeyframeProperty property,
                     TimelineV3Interpolation interpolation, double time, double value);
    // Removes the keyframes with that id from the first clip holding any.
    void deleteKeyframe(const Uuid& keyframeID);

    bool operator==(const TimelineV3Document&) const = default;
};

// One export of a batch; "export-manifest-v3.json" holds a JSON array of these.
struct V3ExportJob {
    std::string aspect;
    std::string language;
    std::string fileSuffix;

    bool operator==(const V3ExportJob&) const = default;
};

namespace TimelineV3Store {

// The older layout of "timeline-v3.json": read, converted, never written.
struct LegacyTrack {
    Uuid id;
    TimelineV3TrackKind kind = TimelineV3TrackKind::screenVideo;
    std::string name;
    bool isLocked = false;
    bool isHidden = false;
    bool isMuted = false;
    std::vector<TimelineV3Clip> items;

    bool operator==(const LegacyTrack&) const = default;
};

struct LegacyDocument {
    int schemaVersion = 0;
    Uuid projectID;
    Date createdAt{};
    Date modifiedAt{};
    int frameRate = 0;
    std::vector<LegacyTrack> tracks;

    bool operator==(const LegacyDocument&) const = default;
};

// Field by field: `version` keeps `schemaVersion`, `id` takes `projectID`, each
// track's `items` become its `clips`.
TimelineV3Document converted(const LegacyDocument& legacy);

}  // namespace TimelineV3Store

// --- JSON coding (declaration order; the writers sort the keys) ------------------

bool readJson(const Json& j, TimelineV3TrackKind& out, std::string& error);
bool readJson(const Json& j, TimelineV3ClipKind& out, std::string& error);
bool readJson(const Json& j, TimelineV3KeyframeProperty& out, std::string& error);
bool readJson(const Json& j, TimelineV3Interpolation& out, std::string& error);
bool readJson(const Json& j, TimelineV3Properties& out, std::string& error);
bool readJson(const Json& j, TimelineV3Keyframe& out, std::string& error);
bool readJson(const Json& j, TimelineV3Clip& out, std::string& error);
bool readJson(const Json& j, TimelineV3Track& out, std::string& error);
bool readJson(const Json& j, TimelineV3Document& out, std::string& error);
bool readJson(const Json& j, TimelineV3Store::LegacyDocument& out, std::string& error);
bool readJson(const Json& j, V3ExportJob& out, std::string& error);

OrderedJson toJson(const TimelineV3Properties& properties);
OrderedJson toJson(const TimelineV3Keyframe& keyframe);
OrderedJson toJson(const TimelineV3Clip& clip);
OrderedJson toJson(const TimelineV3Track& track);
OrderedJson toJson(const TimelineV3Document& document);
OrderedJson toJson(const V3ExportJob& job);

}  // namespace zv
