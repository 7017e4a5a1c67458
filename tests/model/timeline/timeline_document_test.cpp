/*
 * Checks TimelineV3Store's text encoding and decoding of timeline documents in the current layout
 * and in an older one. It also checks enumeration raw names and the export manifest writer.
 * fullDocument fills every field and pairs every enumeration case, so one round trip covers all of
 * them. parsedInWrittenOrder and keysOf read encoded text with its key order intact, so tests can
 * check that keys are written sorted. readJson works on parsed JSON and puts the offending key in
 * its error text. When text fits neither layout, decode reports the older layout's error.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "model/timeline/timeline_store.h"
#include "support/temp_dir.h"
#include "timeline_fixtures.h"

namespace zv {
namespace {

using zv::readJson;
using namespace zv::testing;

// A document that sets every field, optional ones included, and every enumeration case.
TimelineV3Document fullDocument()
{
    TimelineV3Clip clip = clipAt(1.25, 3.5, TimelineV3ClipKind::dubbing);
    clip.sourceStart = 0.5;
    clip.sourceDuration = 2.75;
    clip.assetPath = "dub_es.m4a#unit=7";
    clip.text = "Hola";
    clip.sourceText = "Hello";
    clip.language = "es";
    clip.linkGroupID = Uuid::random();
    clip.properties = {0.5, 1.0, 2.0, 10.0, 20.0, 0.3, 45.0, std::string("circle"), 0.8};
    // One keyframe for each property and interpolation pair: 7 × 5 = 35 keyframes, with
    // interpolation varying fastest.
    for (auto p : allCases<TimelineV3KeyframeProperty>())
        for (auto i : allCases<TimelineV3Interpolation>()) clip.keyframes.push_back(key(0.1, 2.5, i, p));

    std::vector<TimelineV3Track> tracks;
    // One track per track kind, nine in all, each named by its raw value. Tracks 0 to 2 each get
    // one flag set, track 3 holds the dubbing clip, and track 4 holds one clip of each other kind.
    for (auto kind : allCases<TimelineV3TrackKind>()) tracks.push_back(trackOf(kind, std::string(rawValue(kind))));
    tracks[0].isLocked = true;
    tracks[1].isHidden = true;
    tracks[2].isMuted = true;
    tracks[3].clips.push_back(clip);
    for (auto kind : {TimelineV3ClipKind::video, TimelineV3ClipKind::audio, TimelineV3ClipKind::caption,
                      TimelineV3ClipKind::translation, TimelineV3ClipKind::zoom, TimelineV3ClipKind::text,
                      TimelineV3ClipKind::image, TimelineV3ClipKind::sticker, TimelineV3ClipKind::effect,
                      TimelineV3ClipKind::transition})
        tracks[4].clips.push_back(clipAt(0, 1, kind));
    auto doc = documentWith(std::move(tracks));
    doc.createdAt = oldDate() - std::chrono::days{3};
    return doc;
}

std::vector<std::string> keysOf(const OrderedJson& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Parses encoded text keeping the key order it was written in.
OrderedJson parsedInWrittenOrder(const std::string& text) { return OrderedJson::parse(text); }

TEST(TimelineDocumentCoding, FullDocumentRoundTripsAndReencodesIdentically)
{
    const auto doc = fullDocument();
    auto text = TimelineV3Store::encode(doc);
    ASSERT_TRUE(text) << text.error().description;
    auto back = TimelineV3Store::decode(*text);
    ASSERT_TRUE(back) << back.error().description;
    EXPECT_EQ(*back, doc);
    // Re-encoding the decoded document must give the same text, so encoding is deterministic.
    EXPECT_EQ(*TimelineV3Store::encode(*back), *text);
}

TEST(TimelineDocumentCoding, WritesSortedKeysUpperCaseIdsAndWholeSecondDates)
{
    const auto doc = fullDocument();
    const auto written = parsedInWrittenOrder(*TimelineV3Store::encode(doc));
    // Top-level keys come out in alphabetical order.
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"createdAt", "frameRate", "id", "modifiedAt", "tracks",
                                                         "version"}));
    // Dates are written in UTC with whole seconds and a trailing Z.
    EXPECT_EQ(written["modifiedAt"], "2020-01-02T03:00:00Z");
    EXPECT_EQ(written["createdAt"], "2019-12-30T03:00:00Z");
    EXPECT_EQ(written["id"], doc.id.text());
    EXPECT_TRUE(written["version"].is_number_integer());
    EXPECT_TRUE(written["frameRate"].is_number_integer());

    // Track 3 is the one that holds the fully populated dubbing clip.
    const auto& track = written["tracks"][3];
    EXPECT_EQ(keysOf(track),
              (std::vector<std::string>{"clips", "id", "isHidden", "isLocked", "isMuted", "kind", "name"}));
    const auto& clip = track["clips"][0];
    EXPECT_EQ(keysOf(clip), (std::vector<std::string>{"assetPath", "duration", "id", "keyframes", "kind", "language",
                                                      "linkGroupID", "properties", "sourceDuration", "sourceStart",
                                                      "sourceText", "start", "text"}));
    EXPECT_EQ(keysOf(clip["properties"]), (std::vector<std::string>{"intensity", "mask", "opacity", "positionX",
                                                                     "positionY", "rotation", "scale", "volume",
                                                                     "zoom"}));
    EXPECT_EQ(keysOf(clip["keyframes"][0]),
              (std::vector<std::string>{"id", "interpolation", "property", "time", "value"}));
    EXPECT_EQ(clip["kind"], "dubbing");
    // Index 9 is 1 × 5 + 4: the second property paired with the fifth interpolation, which are
    // volume and easeInOut.
    EXPECT_EQ(clip["keyframes"][9]["property"], "volume");
    EXPECT_EQ(clip["keyframes"][9]["interpolation"], "easeInOut");
}

TEST(TimelineDocumentCoding, MinimalClipAndEmptyTrackKeepOnlyRequiredKeys)
{
    auto doc = documentWith({trackOf(TimelineV3TrackKind::captions, "Captions"),
                             trackOf(TimelineV3TrackKind::audio, "Audio", {clipAt(2, 3)})});
    const auto written = parsedInWrittenOrder(*TimelineV3Store::encode(doc));
    // An empty track still writes clips as an empty array, and a bare clip still writes properties
    // as an empty object and keyframes.
    EXPECT_TRUE(written["tracks"][0]["clips"].is_array());
    EXPECT_TRUE(written["tracks"][0]["clips"].empty());
    const auto& clip = written["tracks"][1]["clips"][0];
    EXPECT_EQ(keysOf(clip), (std::vector<std::string>{"duration", "id", "keyframes", "kind", "properties", "start"}));
    EXPECT_TRUE(clip["properties"].is_object());
    EXPECT_TRUE(clip["properties"].empty());

    // A volume of 1 and no volume are different states.
    doc.tracks[1].clips[0].properties.volume = 1.0;
    const auto withVolume = parsedInWrittenOrder(*TimelineV3Store::encode(doc));
    EXPECT_EQ(withVolume["tracks"][1]["clips"][0]["properties"], OrderedJson::parse(R"({"volume": 1.0})"));
    auto back = TimelineV3Store::decode(*TimelineV3Store::encode(doc));
    EXPECT_EQ(back->tracks[1].clips[0].properties.volume, 1.0);
    // An empty track decodes back equal to the original.
    EXPECT_EQ(back->tracks[0], doc.tracks[0]);
}

TEST(TimelineDocumentCoding, NonFiniteNumberFailsTheWholeEncoding)
{
    // A single non-finite keyframe value fails the whole encode; no partial text is returned.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto doc = documentWith({trackOf(TimelineV3TrackKind::cameraMotion, "Camera Motion", {clipAt(0, 1)})});
        doc.tracks[0].clips[0].keyframes.push_back(key(0.5, bad));
        EXPECT_FALSE(TimelineV3Store::encode(doc));
    }
}

// A valid current-layout document as text; each case below damages one spot.
constexpr const char* kCurrentText = R"({
  "version": 3, "id": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
  "createdAt": "2024-05-01T10:00:00Z", "modifiedAt": "2024-05-01T11:30:15Z", "frameRate": 60,
  "tracks": [{"id": "11111111-2222-4333-8444-555555555555", "kind": "cameraMotion", "name": "Camera Motion",
              "isLocked": false, "isHidden": false, "isMuted": false,
              "clips": [{"id": "21111111-2222-4333-8444-555555555555", "kind": "zoom", "start": 1, "duration": 2.5,
                         "properties": {"zoom": 2}, "keyframes": [
                           {"id": "31111111-2222-4333-8444-555555555555", "time": 0.5, "property": "zoom",
                            "value": 1.5, "interpolation": "easeOut"}]}]}]
})";

TEST(TimelineDocumentCoding, ReadsCurrentLayoutInEitherCaseAndIgnoresUnknownKeys)
{
    auto j = Json::parse(kCurrentText);
    // Unknown keys at the top level and inside properties are ignored, and the id is accepted in
    // upper case.
    j["extra"] = 1;
    j["tracks"][0]["clips"][0]["properties"]["glow"] = "x";
    j["id"] = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    TimelineV3Document lower, upper;
    std::string error;
    ASSERT_TRUE(readJson(Json::parse(kCurrentText), lower, error)) << error;
    ASSERT_TRUE(readJson(j, upper, error)) << error;
    EXPECT_EQ(lower, upper);
    // Ids read in lower case come back as upper-case text.
    EXPECT_EQ(lower.id.text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(isoDateText(lower.modifiedAt), "2024-05-01T11:30:15Z");
    const auto& clip = lower.tracks[0].clips[0];
    EXPECT_EQ(clip.properties.zoom, 2.0);
    EXPECT_FALSE(clip.properties.volume);
    EXPECT_EQ(clip.keyframes[0].interpolation, TimelineV3Interpolation::easeOut);
}

TEST(TimelineDocumentCoding, DamagedCurrentLayoutFailsNamingTheKey)
{
    struct Case {
        const char* what;
        std::function<void(Json&)> damage;
        const char* mentions;
    };
    // Each case damages one spot and names the key the error text must mention. The damages are: a
    // clip kind used as a track kind, a differently cased raw name, mask used as a keyframe
    // property, a fractional version, a text frame rate, fractional seconds in a date, an id
    // without hyphens, a null flag, and a text volume.
    const Case cases[] = {
        {"no tracks", [](Json& j) { j.erase("tracks"); }, "tracks"},
        {"clip without keyframes", [](Json& j) { j["tracks"][0]["clips"][0].erase("keyframes"); }, "keyframes"},
        {"clip without properties", [](Json& j) { j["tracks"][0]["clips"][0].erase("properties"); }, "properties"},
        {"clip kind as track kind", [](Json& j) { j["tracks"][0]["kind"] = "video"; }, "kind"},
        {"case differs", [](Json& j) { j["tracks"][0]["clips"][0]["kind"] = "Zoom"; }, "kind"},
        {"unknown interpolation",
         [](Json& j) { j["tracks"][0]["clips"][0]["keyframes"][0]["interpolation"] = "bounce"; }, "interpolation"},
        {"mask has no keyframes",
         [](Json& j) { j["tracks"][0]["clips"][0]["keyframes"][0]["property"] = "mask"; }, "property"},
        {"fractional version", [](Json& j) { j["version"] = 3.5; }, "version"},
        {"text frame rate", [](Json& j) { j["frameRate"] = "60"; }, "frameRate"},
        {"milliseconds", [](Json& j) { j["createdAt"] = "2024-05-01T10:00:00.250Z"; }, "createdAt"},
        {"short uuid", [](Json& j) { j["id"] = "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d"; }, "id"},
        {"null flag", [](Json& j) { j["tracks"][0]["isMuted"] = nullptr; }, "isMuted"},
        {"text volume", [](Json& j) { j["tracks"][0]["clips"][0]["properties"]["volume"] = "1"; }, "volume"},
    };
    for (const auto& c : cases) {
        auto j = Json::parse(kCurrentText);
        c.damage(j);
        TimelineV3Document doc;
        std::string error;
        EXPECT_FALSE(readJson(j, doc, error)) << c.what;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
    }
}

TEST(TimelineDocumentCoding, DatesWithAnOffsetReadAsUtc)
{
    auto j = Json::parse(kCurrentText);
    // The offset is subtracted: 12:00:00 at +02:00 becomes 10:00:00 UTC.
    j["createdAt"] = "2024-05-01T12:00:00+02:00";
    TimelineV3Document doc;
    std::string error;
    ASSERT_TRUE(readJson(j, doc, error)) << error;
    EXPECT_EQ(isoDateText(doc.createdAt), "2024-05-01T10:00:00Z");
}

constexpr const char* kLegacyText = R"({
  "schemaVersion": 2, "projectID": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
  "createdAt": "2023-01-01T00:00:00Z", "modifiedAt": "2023-01-02T00:00:00Z", "frameRate": 30,
  "tracks": [
    {"id": "11111111-2222-4333-8444-555555555555", "kind": "screenVideo", "name": "Screen",
     "isLocked": true, "isHidden": false, "isMuted": false,
     "items": [{"id": "21111111-2222-4333-8444-555555555555", "kind": "video", "start": 0, "duration": 4,
                "sourceStart": 2, "assetPath": "raw.mov", "properties": {}, "keyframes": []}]},
    {"id": "41111111-2222-4333-8444-555555555555", "kind": "overlay", "name": "Stickers",
     "isLocked": false, "isHidden": true, "isMuted": false, "items": []}]
})";

TEST(TimelineDocumentCoding, OlderLayoutConvertsFieldByField)
{
    // The older layout maps schemaVersion to version, projectID to id, and each track's items to
    // clips, keeping the other fields as they are.
    auto doc = TimelineV3Store::decode(kLegacyText);
    ASSERT_TRUE(doc) << doc.error().description;
    EXPECT_EQ(doc->version, 2);
    EXPECT_EQ(doc->id.text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(isoDateText(doc->createdAt), "2023-01-01T00:00:00Z");
    EXPECT_EQ(isoDateText(doc->modifiedAt), "2023-01-02T00:00:00Z");
    EXPECT_EQ(doc->frameRate, 30);
    ASSERT_EQ(doc->tracks.size(), 2u);
    EXPECT_EQ(doc->tracks[0].kind, TimelineV3TrackKind::screenVideo);
    EXPECT_TRUE(doc->tracks[0].isLocked);
    EXPECT_TRUE(doc->tracks[1].isHidden);
    EXPECT_EQ(doc->tracks[1].name, "Stickers");
    ASSERT_EQ(doc->tracks[0].clips.size(), 1u);
    EXPECT_EQ(doc->tracks[0].clips[0].sourceStart, 2.0);
    EXPECT_EQ(doc->tracks[0].clips[0].assetPath, "raw.mov");

    // Written back, it takes the current layout and keeps the older version number.
    const auto written = parsedInWrittenOrder(*TimelineV3Store::encode(*doc));
    EXPECT_EQ(written["version"], 2);
    EXPECT_FALSE(written.contains("schemaVersion"));
    EXPECT_TRUE(written["tracks"][0].contains("clips"));
    EXPECT_EQ(*TimelineV3Store::decode(written.dump()), *doc);
}

TEST(TimelineDocumentCoding, TextFittingNeitherLayoutReportsTheOlderLayoutsError)
{
    // Meant as the current layout but missing a clip's keyframes: the reported problem
    // is what the older layout lacks.
    auto j = Json::parse(kCurrentText);
    j["tracks"][0]["clips"][0].erase("keyframes");
    // Only the older layout's error is reported here, even though the text was meant as the
    // current layout.
    auto result = TimelineV3Store::decode(j.dump());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description.find("schemaVersion"), std::string::npos) << result.error().description;

    // An older file whose track lacks "items".
    auto legacy = Json::parse(kLegacyText);
    legacy["tracks"][1].erase("items");
    result = TimelineV3Store::decode(legacy.dump());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description.find("items"), std::string::npos) << result.error().description;

    // Malformed JSON and a top-level array both fail to decode.
    EXPECT_FALSE(TimelineV3Store::decode("{not json"));
    EXPECT_FALSE(TimelineV3Store::decode("[]"));
}

TEST(TimelineEnumerations, CaseNamesAreExactAndComplete)
{
    EXPECT_EQ(allCases<TimelineV3TrackKind>().size(), 9u);
    EXPECT_EQ(allCases<TimelineV3KeyframeProperty>().size(), 7u);
    EXPECT_EQ(allCases<TimelineV3Interpolation>().size(), 5u);
    EXPECT_EQ(allCases<TimelineV3TrackKind>().front(), TimelineV3TrackKind::screenVideo);
    EXPECT_EQ(allCases<TimelineV3TrackKind>().back(), TimelineV3TrackKind::effects);

    std::set<std::string_view> seen;
    for (auto k : allCases<TimelineV3TrackKind>()) {
        // Each raw value maps back to its own case, and the set shows that all nine raw values are
        // distinct.
        EXPECT_EQ(fromRawValue<TimelineV3TrackKind>(rawValue(k)), k);
        seen.insert(rawValue(k));
    }
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(rawValue(TimelineV3TrackKind::cameraMotion), "cameraMotion");
    EXPECT_EQ(rawValue(TimelineV3ClipKind::transition), "transition");
    EXPECT_EQ(fromRawValue<TimelineV3ClipKind>("sticker"), TimelineV3ClipKind::sticker);
    EXPECT_EQ(rawValue(TimelineV3KeyframeProperty::positionY), "positionY");
    EXPECT_EQ(rawValue(TimelineV3Interpolation::easeInOut), "easeInOut");

    // video is a clip kind but not a track kind, Video is not a clip kind because case matters,
    // and mask is not a keyframe property.
    EXPECT_FALSE(fromRawValue<TimelineV3TrackKind>("video"));
    EXPECT_FALSE(fromRawValue<TimelineV3ClipKind>("Video"));
    EXPECT_FALSE(fromRawValue<TimelineV3KeyframeProperty>("mask"));
    EXPECT_FALSE(fromRawValue<TimelineV3Interpolation>(""));
}

TEST(ExportManifest, WritesSortedJobArray)
{
    TempDir dir;
    const std::vector<V3ExportJob> jobs{{"9:16", "es", "_9x16"}, {"source", "original", ""}};
    // The manifest is written as export-manifest-v3.json in the given directory.
    ASSERT_TRUE(TimelineV3Store::writeExportManifest(jobs, dir.path()));
    const auto written = OrderedJson::parse(dir.read("export-manifest-v3.json"));
    ASSERT_TRUE(written.is_array());
    // Each job object's keys are written in alphabetical order, and the jobs decode back equal in
    // their original order.
    EXPECT_EQ(keysOf(written[0]), (std::vector<std::string>{"aspect", "fileSuffix", "language"}));
    auto back = decodeJson<std::vector<V3ExportJob>>(dir.read("export-manifest-v3.json"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, jobs);
}

}  // namespace
}  // namespace zv
