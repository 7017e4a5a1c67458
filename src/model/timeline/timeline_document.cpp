/*
 * Maps each timeline enumeration to its stored case name and reads and writes the timeline records
 * as JSON. One constexpr table per enumeration drives rawValue, fromRawValue, allCases and
 * readCase, so adding a case means editing only its table. Readers chain required and optional
 * keys on a JsonObjectReader and call finish to collect the first error. Writers build OrderedJson
 * objects and add an optional key only when it holds a value. The older document layout is read
 * with the shared track-field reader under a different clip key, then copied field by field by
 * converted.
 */
#include "model/timeline/timeline_document.h"

#include <utility>

namespace zv {
namespace {

// Each table pairs an enumeration value with its stored text, listed in the enumeration's
// declaration order, which allCases hands out unchanged.
template <class E, size_t N>
using CaseTable = std::array<std::pair<E, std::string_view>, N>;

constexpr CaseTable<TimelineV3TrackKind, 9> kTrackKinds{{
    {TimelineV3TrackKind::screenVideo, "screenVideo"},
    {TimelineV3TrackKind::cameraVideo, "cameraVideo"},
    {TimelineV3TrackKind::audio, "audio"},
    {TimelineV3TrackKind::captions, "captions"},
    {TimelineV3TrackKind::translation, "translation"},
    {TimelineV3TrackKind::dubbing, "dubbing"},
    {TimelineV3TrackKind::cameraMotion, "cameraMotion"},
    {TimelineV3TrackKind::overlay, "overlay"},
    {TimelineV3TrackKind::effects, "effects"},
}};

constexpr CaseTable<TimelineV3ClipKind, 11> kClipKinds{{
    {TimelineV3ClipKind::video, "video"},
    {TimelineV3ClipKind::audio, "audio"},
    {TimelineV3ClipKind::caption, "caption"},
    {TimelineV3ClipKind::translation, "translation"},
    {TimelineV3ClipKind::dubbing, "dubbing"},
    {TimelineV3ClipKind::zoom, "zoom"},
    {TimelineV3ClipKind::text, "text"},
    {TimelineV3ClipKind::image, "image"},
    {TimelineV3ClipKind::sticker, "sticker"},
    {TimelineV3ClipKind::effect, "effect"},
    {TimelineV3ClipKind::transition, "transition"},
}};

constexpr CaseTable<TimelineV3KeyframeProperty, 7> kKeyframeProperties{{
    {TimelineV3KeyframeProperty::opacity, "opacity"},
    {TimelineV3KeyframeProperty::volume, "volume"},
    {TimelineV3KeyframeProperty::zoom, "zoom"},
    {TimelineV3KeyframeProperty::positionX, "positionX"},
    {TimelineV3KeyframeProperty::positionY, "positionY"},
    {TimelineV3KeyframeProperty::scale, "scale"},
    {TimelineV3KeyframeProperty::rotation, "rotation"},
}};

constexpr CaseTable<TimelineV3Interpolation, 5> kInterpolations{{
    {TimelineV3Interpolation::hold, "hold"},
    {TimelineV3Interpolation::linear, "linear"},
    {TimelineV3Interpolation::easeIn, "easeIn"},
    {TimelineV3Interpolation::easeOut, "easeOut"},
    {TimelineV3Interpolation::easeInOut, "easeInOut"},
}};

// Copies the first column at compile time, so allCases can return a span over a static array
// instead of building one on each call; for example, kInterpolations gives {hold, linear, easeIn,
// easeOut, easeInOut}.
template <class E, size_t N>
constexpr auto casesOf(const CaseTable<E, N>& table)
{
    std::array<E, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = table[i].first;
    return out;
}

constexpr auto kAllTrackKinds = casesOf(kTrackKinds);
constexpr auto kAllKeyframeProperties = casesOf(kKeyframeProperties);
constexpr auto kAllInterpolations = casesOf(kInterpolations);

// A linear scan is enough for tables of at most eleven entries; a value found in no entry yields
// an empty view, not an error.
template <class E, size_t N>
std::string_view nameIn(const CaseTable<E, N>& table, E value)
{
    for (const auto& [c, name] : table)
        if (c == value) return name;
    return {};
}

// Exact, case-sensitive match, and the first matching entry wins; "Linear" or " linear" give
// nullopt, and only "linear" gives TimelineV3Interpolation::linear.
template <class E, size_t N>
std::optional<E> caseIn(const CaseTable<E, N>& table, std::string_view text)
{
    for (const auto& [c, name] : table)
        if (name == text) return c;
    return std::nullopt;
}

// Checks the JSON type before looking up the name, and assigns out only on success, so a failed
// read leaves out as it was. A string such as "fade" fails with: unknown case "fade".
template <class E, size_t N>
bool readCase(const CaseTable<E, N>& table, const Json& j, E& out, std::string& error)
{
    if (!j.is_string()) {
        error = "expected a case name";
        return false;
    }
    const auto& text = j.get_ref<const std::string&>();
    auto value = caseIn(table, text);
    if (!value) {
        error = "unknown case \"" + text + "\"";
        return false;
    }
    out = *value;
    return true;
}

// Shared by the current track reader ("clips") and the legacy reader ("items"), so both layouts
// accept the same other keys. Both callers ignore this result and call finish on the same reader
// to get the message.
bool readTrackFields(JsonObjectReader& r, TimelineV3Track& out, const char* clipsKey)
{
    r.required("id", out.id)
        .required("kind", out.kind)
        .required("name", out.name)
        .required("isLocked", out.isLocked)
        .required("isHidden", out.isHidden)
        .required("isMuted", out.isMuted)
        .required(clipsKey, out.clips);
    return r.ok();
}

// Writing a key only when the value is set means an unset field leaves no key at all, never a
// null, and the readers' optional keys take it back as unset.
void putOptional(OrderedJson& j, const char* key, const std::optional<double>& value)
{
    if (value) j[key] = *value;
}

void putOptional(OrderedJson& j, const char* key, const std::optional<std::string>& value)
{
    if (value) j[key] = *value;
}

void putOptional(OrderedJson& j, const char* key, const std::optional<Uuid>& value)
{
    // A Uuid goes through its own toJson, so it is written the same way as the required id fields.
    if (value) j[key] = toJson(*value);
}

}  // namespace

std::string_view rawValue(TimelineV3TrackKind kind) { return nameIn(kTrackKinds, kind); }
std::string_view rawValue(TimelineV3ClipKind kind) { return nameIn(kClipKinds, kind); }
std::string_view rawValue(TimelineV3KeyframeProperty property) { return nameIn(kKeyframeProperties, property); }
std::string_view rawValue(TimelineV3Interpolation interpolation) { return nameIn(kInterpolations, interpolation); }

template <>
std::optional<TimelineV3TrackKind> fromRawValue<TimelineV3TrackKind>(std::string_view text)
{
    return caseIn(kTrackKinds, text);
}
template <>
std::optional<TimelineV3ClipKind> fromRawValue<TimelineV3ClipKind>(std::string_view text)
{
    return caseIn(kClipKinds, text);
}
template <>
std::optional<TimelineV3KeyframeProperty> fromRawValue<TimelineV3KeyframeProperty>(std::string_view text)
{
    return caseIn(kKeyframeProperties, text);
}
template <>
std::optional<TimelineV3Interpolation> fromRawValue<TimelineV3Interpolation>(std::string_view text)
{
    return caseIn(kInterpolations, text);
}

template <>
std::span<const TimelineV3TrackKind> allCases<TimelineV3TrackKind>()
{
    return kAllTrackKinds;
}
template <>
std::span<const TimelineV3KeyframeProperty> allCases<TimelineV3KeyframeProperty>()
{
    return kAllKeyframeProperties;
}
template <>
std::span<const TimelineV3Interpolation> allCases<TimelineV3Interpolation>()
{
    return kAllInterpolations;
}

// Only the seven animatable properties have a keyframe property, so mask and intensity can never
// be asked for here.
std::optional<double> TimelineV3Properties::staticValue(TimelineV3KeyframeProperty property) const
{
    switch (property) {
    case TimelineV3KeyframeProperty::opacity: return opacity;
    case TimelineV3KeyframeProperty::volume: return volume;
    case TimelineV3KeyframeProperty::zoom: return zoom;
    case TimelineV3KeyframeProperty::positionX: return positionX;
    case TimelineV3KeyframeProperty::positionY: return positionY;
    case TimelineV3KeyframeProperty::scale: return scale;
    case TimelineV3KeyframeProperty::rotation: return rotation;
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to the
    // enumeration.
    return std::nullopt;
}

// Every field is copied as it stands: version keeps schemaVersion, so a legacy file's number is
// not raised to 3, and each track's items are copied into its clips.
TimelineV3Document TimelineV3Store::converted(const LegacyDocument& legacy)
{
    TimelineV3Document doc;
    doc.version = legacy.schemaVersion;
    doc.id = legacy.projectID;
    doc.createdAt = legacy.createdAt;
    doc.modifiedAt = legacy.modifiedAt;
    doc.frameRate = legacy.frameRate;
    doc.tracks.reserve(legacy.tracks.size());
    for (const auto& t : legacy.tracks)
        doc.tracks.push_back(TimelineV3Track{t.id, t.kind, t.name, t.isLocked, t.isHidden, t.isMuted, t.items});
    return doc;
}

// --- reading -------------------------------------------------------------------

bool readJson(const Json& j, TimelineV3TrackKind& out, std::string& error) { return readCase(kTrackKinds, j, out, error); }
bool readJson(const Json& j, TimelineV3ClipKind& out, std::string& error) { return readCase(kClipKinds, j, out, error); }
bool readJson(const Json& j, TimelineV3KeyframeProperty& out, std::string& error)
{
    return readCase(kKeyframeProperties, j, out, error);
}
bool readJson(const Json& j, TimelineV3Interpolation& out, std::string& error)
{
    return readCase(kInterpolations, j, out, error);
}

// Every key is optional, so an empty object {} is a valid properties record.
bool readJson(const Json& j, TimelineV3Properties& out, std::string& error)
{
    JsonObjectReader r(j);
    r.optional("opacity", out.opacity)
        .optional("volume", out.volume)
        .optional("zoom", out.zoom)
        .optional("positionX", out.positionX)
        .optional("positionY", out.positionY)
        .optional("scale", out.scale)
        .optional("rotation", out.rotation)
        .optional("mask", out.mask)
        .optional("intensity", out.intensity);
    return r.finish(error);
}

bool readJson(const Json& j, TimelineV3Keyframe& out, std::string& error)
{
    JsonObjectReader r(j);
    r.required("id", out.id)
        .required("time", out.time)
        .required("property", out.property)
        .required("value", out.value)
        .required("interpolation", out.interpolation);
    return r.finish(error);
}

// properties and keyframes are required even though they may be empty, so a clip must carry
// "properties": {} and "keyframes": [] at the least; the writer below always emits both.
bool readJson(const Json& j, TimelineV3Clip& out, std::string& error)
{
    JsonObjectReader r(j);
    r.required("id", out.id)
        .required("kind", out.kind)
        .required("start", out.start)
        .required("duration", out.duration)
        .optional("sourceStart", out.sourceStart)
        .optional("sourceDuration", out.sourceDuration)
        .optional("assetPath", out.assetPath)
        .optional("text", out.text)
        .optional("sourceText", out.sourceText)
        .optional("language", out.language)
        .optional("linkGroupID", out.linkGroupID)
        .required("properties", out.properties)
        .required("keyframes", out.keyframes);
    return r.finish(error);
}

// Reads the current layout, where the clip list is under "clips"; a track using "items" fails here
// as a missing required key.
bool readJson(const Json& j, TimelineV3Track& out, std::string& error)
{
    JsonObjectReader r(j);
    readTrackFields(r, out, "clips");
    return r.finish(error);
}

bool readJson(const Json& j, TimelineV3Document& out, std::string& error)
{
    JsonObjectReader r(j);
    r.required("version", out.version)
        .required("id", out.id)
        .required("createdAt", out.createdAt)
        .required("modifiedAt", out.modifiedAt)
        .required("frameRate", out.frameRate)
        .required("tracks", out.tracks);
    return r.finish(error);
}

// The scalar keys are checked first through the reader, and their failure returns before the
// tracks are looked at; the tracks are then read one by one, because their clip list is under
// "items".
bool readJson(const Json& j, TimelineV3Store::LegacyDocument& out, std::string& error)
{
    JsonObjectReader r(j);
    r.required("schemaVersion", out.schemaVersion)
        .required("projectID", out.projectID)
        .required("createdAt", out.createdAt)
        .required("modifiedAt", out.modifiedAt)
        .required("frameRate", out.frameRate);
    if (!r.finish(error)) return false;
    // The older tracks differ only in naming their clip list "items".
    if (!j.contains("tracks") || j["tracks"].is_null()) {
        error = "tracks: missing";
        return false;
    }
    const Json& list = j["tracks"];
    if (!list.is_array()) {
        error = "tracks: expected an array";
        return false;
    }
    // Clears out's tracks so earlier content is never mixed with this file's tracks.
    out.tracks.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        TimelineV3Track track;
        JsonObjectReader tr(list[i]);
        readTrackFields(tr, track, "items");
        if (!tr.finish(error)) {
            // Prefixes the inner message with the track's index, so a bad third track reports
            // "tracks: [2]: " followed by the reader's own message.
            error = "tracks: [" + std::to_string(i) + "]: " + error;
            return false;
        }
        // The clips are moved rather than copied, since the local track is discarded after this
        // step.
        out.tracks.push_back(TimelineV3Store::LegacyTrack{track.id, track.kind, track.name, track.isLocked,
                                                          track.isHidden, track.isMuted, std::move(track.clips)});
    }
    return true;
}

bool readJson(const Json& j, V3ExportJob& out, std::string& error)
{
    JsonObjectReader r(j);
    r.required("aspect", out.aspect).required("language", out.language).required("fileSuffix", out.fileSuffix);
    return r.finish(error);
}

// --- writing -------------------------------------------------------------------

OrderedJson toJson(const TimelineV3Properties& p)
{
    OrderedJson j = OrderedJson::object();
    putOptional(j, "opacity", p.opacity);
    putOptional(j, "volume", p.volume);
    putOptional(j, "zoom", p.zoom);
    putOptional(j, "positionX", p.positionX);
    putOptional(j, "positionY", p.positionY);
    putOptional(j, "scale", p.scale);
    putOptional(j, "rotation", p.rotation);
    putOptional(j, "mask", p.mask);
    putOptional(j, "intensity", p.intensity);
    return j;
}

// The enumerations are written through rawValue, the same names readCase accepts, so a written
// keyframe reads back to an equal value.
OrderedJson toJson(const TimelineV3Keyframe& k)
{
    OrderedJson j = OrderedJson::object();
    j["id"] = toJson(k.id);
    j["time"] = k.time;
    j["property"] = rawValue(k.property);
    j["value"] = k.value;
    j["interpolation"] = rawValue(k.interpolation);
    return j;
}

// The required keys are always written; each optional is added only when set. The keyframe array
// is written even when empty because the reader requires that key.
OrderedJson toJson(const TimelineV3Clip& c)
{
    OrderedJson j = OrderedJson::object();
    j["id"] = toJson(c.id);
    j["kind"] = rawValue(c.kind);
    j["start"] = c.start;
    j["duration"] = c.duration;
    putOptional(j, "sourceStart", c.sourceStart);
    putOptional(j, "sourceDuration", c.sourceDuration);
    putOptional(j, "assetPath", c.assetPath);
    putOptional(j, "text", c.text);
    putOptional(j, "sourceText", c.sourceText);
    putOptional(j, "language", c.language);
    putOptional(j, "linkGroupID", c.linkGroupID);
    j["properties"] = toJson(c.properties);
    OrderedJson keys = OrderedJson::array();
    for (const auto& k : c.keyframes) keys.push_back(toJson(k));
    j["keyframes"] = std::move(keys);
    return j;
}

// Always writes "clips", never "items", so a track written here is read back by the current track
// reader, not by the legacy one.
OrderedJson toJson(const TimelineV3Track& t)
{
    OrderedJson j = OrderedJson::object();
    j["id"] = toJson(t.id);
    j["kind"] = rawValue(t.kind);
    j["name"] = t.name;
    j["isLocked"] = t.isLocked;
    j["isHidden"] = t.isHidden;
    j["isMuted"] = t.isMuted;
    OrderedJson clips = OrderedJson::array();
    for (const auto& c : t.clips) clips.push_back(toJson(c));
    j["clips"] = std::move(clips);
    return j;
}

// Dates go through Date's own toJson; tracks are written in their vector order, which is the
// display order.
OrderedJson toJson(const TimelineV3Document& d)
{
    OrderedJson j = OrderedJson::object();
    j["version"] = d.version;
    j["id"] = toJson(d.id);
    j["createdAt"] = toJson(d.createdAt);
    j["modifiedAt"] = toJson(d.modifiedAt);
    j["frameRate"] = d.frameRate;
    OrderedJson tracks = OrderedJson::array();
    for (const auto& t : d.tracks) tracks.push_back(toJson(t));
    j["tracks"] = std::move(tracks);
    return j;
}

// All three strings are always written, since the reader requires each of them.
OrderedJson toJson(const V3ExportJob& job)
{
    OrderedJson j = OrderedJson::object();
    j["aspect"] = job.aspect;
    j["language"] = job.language;
    j["fileSuffix"] = job.fileSuffix;
    return j;
}

}  // namespace zv
