/*
 * Tests the store's reading and writing of the timeline file, along with the document's rules for
 * track order and standard tracks. Reading returns exactly what was stored, converts the older
 * layout only in memory, and reports missing or damaged files. Writing refuses unencodable
 * documents without disturbing the previous file. The rank of each of the nine track kinds drives
 * normalizeTrackOrder and ensureStandardTracks; both, like upsertTrack, are checked for when they
 * move modifiedAt, and duration is checked as the latest clip end.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "model/timeline/timeline_store.h"
#include "support/temp_dir.h"
#include "timeline_fixtures.h"

namespace zv {
namespace {

using namespace zv::testing;
using K = TimelineV3TrackKind;

// A stored document in the older layout: schemaVersion and projectID in place of version and id,
// and items in place of clips, with one empty captions track.
constexpr const char* kLegacyTextStore = R"({"schemaVersion": 2, "projectID": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
  "createdAt": "2023-01-01T00:00:00Z", "modifiedAt": "2023-01-02T00:00:00Z", "frameRate": 30,
  "tracks": [{"id": "11111111-2222-4333-8444-555555555555", "kind": "captions", "name": "Captions",
              "isLocked": false, "isHidden": false, "isMuted": false, "items": []}]})";

TEST(TimelineStoreLoad, ReadsWhatWriteWroteAndNeverChangesTheFile)
{
    TempDir dir;
    // Screen before Overlays is out of display order and most standard tracks are missing, yet
    // load must return the document unchanged.
    auto doc = documentWith({trackOf(K::screenVideo, "Screen", {clipAt(0, 4)}), trackOf(K::overlay, "Overlays")});
    ASSERT_TRUE(TimelineV3Store::write(doc, dir.path()));
    const auto before = dir.read("timeline-v3.json");
    auto loaded = TimelineV3Store::load(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().description;
    // Out of display order and missing standard tracks, yet returned as stored.
    EXPECT_EQ(*loaded, doc);
    EXPECT_EQ(dir.read("timeline-v3.json"), before);
}

TEST(TimelineStoreLoad, OlderLayoutIsConvertedInMemoryOnly)
{
    TempDir dir;
    dir.write("timeline-v3.json", kLegacyTextStore);
    auto loaded = TimelineV3Store::load(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().description;
    EXPECT_EQ(loaded->version, 2);
    EXPECT_EQ(trackNames(*loaded), (std::vector<std::string>{"Captions"}));
    // Conversion happens in memory only; the file's bytes stay in the older layout.
    EXPECT_EQ(dir.read("timeline-v3.json"), kLegacyTextStore);
}

TEST(TimelineStoreLoad, MissingOrDamagedFileGivesAnError)
{
    TempDir dir;
    auto missing = TimelineV3Store::load(dir.path());
    ASSERT_FALSE(missing);
    // A missing file fails in the I/O domain, not the JSON one.
    EXPECT_EQ(missing.error().domain, kIoDomain);

    // The id and most fields are missing. The error text must name schemaVersion, the older
    // layout's key, and the file is left as it was.
    const std::string damaged = R"({"version": 3, "tracks": []})";
    dir.write("timeline-v3.json", damaged);
    auto result = TimelineV3Store::load(dir.path());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().description.find("schemaVersion"), std::string::npos);
    EXPECT_EQ(dir.read("timeline-v3.json"), damaged);
}

TEST(TimelineStoreWrite, FailedEncodingKeepsThePreviousFile)
{
    TempDir dir;
    auto doc = documentWith({trackOf(K::audio, "Audio", {clipAt(0, 2)})});
    ASSERT_TRUE(TimelineV3Store::write(doc, dir.path()));
    const auto before = dir.read("timeline-v3.json");

    // A NaN duration cannot be encoded, so write fails with code 3 and the file written earlier
    // stays.
    doc.tracks[0].clips[0].duration = std::nan("");
    auto status = TimelineV3Store::write(doc, dir.path());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, 3);
    EXPECT_EQ(dir.read("timeline-v3.json"), before);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TimelineTrackOrder, RanksEveryKind)
{
    // A lower rank is shown higher: overlays come first and camera motion last.
    const std::pair<K, int> table[] = {{K::overlay, 0},     {K::effects, 1},     {K::captions, 2},
                                       {K::translation, 3}, {K::dubbing, 4},     {K::audio, 5},
                                       {K::cameraVideo, 6}, {K::screenVideo, 7}, {K::cameraMotion, 8}};
    for (auto [kind, rank] : table) EXPECT_EQ(TimelineV3Store::rank(kind), rank) << rawValue(kind);
    EXPECT_EQ(TimelineV3Store::trackOrder().size(), 9u);
}

TEST(TimelineTrackOrder, NormalizeSortsStablyAndTouchesModifiedAtOnlyOnChange)
{
    std::vector<TimelineV3Track> tracks;
    // One track per kind, named by its raw value, plus a second overlay at the end and a first one
    // at the front, so the order of the three overlays shows whether the sort is stable.
    for (auto kind : allCases<K>()) tracks.push_back(trackOf(kind, std::string(rawValue(kind))));
    tracks.push_back(trackOf(K::overlay, "second overlay"));
    tracks.insert(tracks.begin(), trackOf(K::overlay, "first overlay"));
    auto doc = documentWith(tracks);
    doc.normalizeTrackOrder();
    // The three overlays keep their relative order: first overlay, overlay, second overlay.
    EXPECT_EQ(trackNames(doc),
              (std::vector<std::string>{"first overlay", "overlay", "second overlay", "effects", "captions",
                                        "translation", "dubbing", "audio", "cameraVideo", "screenVideo",
                                        "cameraMotion"}));
    EXPECT_GT(doc.modifiedAt, oldDate());

    const auto sorted = doc;
    // Sorting a list that is already sorted must leave modifiedAt alone.
    doc.modifiedAt = oldDate();
    doc.normalizeTrackOrder();
    EXPECT_EQ(doc.tracks, sorted.tracks);
    EXPECT_EQ(doc.modifiedAt, oldDate());
}

TEST(TimelineStandardTracks, CompletesByKindWithAndWithoutCamera)
{
    auto empty = documentWith({});
    empty.ensureStandardTracks(false);
    // Without a camera there are five tracks, each unlocked, shown, unmuted, empty and with its
    // own id.
    EXPECT_EQ(trackNames(empty), (std::vector<std::string>{"Overlays", "Captions", "Audio", "Screen", "Camera Motion"}));
    EXPECT_GT(empty.modifiedAt, oldDate());
    for (const auto& t : empty.tracks) {
        EXPECT_FALSE(t.isLocked || t.isHidden || t.isMuted);
        EXPECT_TRUE(t.clips.empty());
    }
    EXPECT_NE(empty.tracks[0].id, empty.tracks[1].id);

    auto withCamera = documentWith({});
    withCamera.ensureStandardTracks(true);
    // With a camera, a Camera track goes between Audio and Screen, and the audio track is still
    // named Audio here.
    EXPECT_EQ(trackNames(withCamera),
              (std::vector<std::string>{"Overlays", "Captions", "Audio", "Camera", "Screen", "Camera Motion"}));

    // Complete and in order: nothing changes, modifiedAt included.
    auto complete = withCamera;
    complete.modifiedAt = oldDate();
    const auto before = complete;
    complete.ensureStandardTracks(true);
    EXPECT_EQ(complete, before);

    // A camera track stays without a camera; a "Microphone" audio track counts as Audio.
    auto mic = documentWith({trackOf(K::cameraVideo, "Camera"), trackOf(K::audio, "Microphone")});
    mic.ensureStandardTracks(false);
    // The missing Overlays, Captions, Screen and Camera Motion tracks are added and all six are
    // sorted; the existing tracks keep their names.
    EXPECT_EQ(trackNames(mic),
              (std::vector<std::string>{"Overlays", "Captions", "Microphone", "Camera", "Screen", "Camera Motion"}));
}

TEST(TimelineStandardTracks, ReorderingAloneSetsModifiedAt)
{
    // All five standard tracks are present but in reverse, so only the order is wrong.
    auto doc = documentWith({trackOf(K::cameraMotion, "Camera Motion"), trackOf(K::screenVideo, "Screen"),
                             trackOf(K::audio, "Audio"), trackOf(K::captions, "Captions"),
                             trackOf(K::overlay, "Overlays")});
    doc.ensureStandardTracks(false);
    EXPECT_EQ(trackNames(doc), (std::vector<std::string>{"Overlays", "Captions", "Audio", "Screen", "Camera Motion"}));
    EXPECT_GT(doc.modifiedAt, oldDate());
}

TEST(TimelineUpsertTrack, ReplacesClipsOfTheFirstTrackOfThatKindOnly)
{
    auto upper = trackOf(K::captions, "Subtitles EN");
    upper.isLocked = true;
    // Two captions tracks. The first is locked and carries a different name from the one passed,
    // showing that upsert keeps id, name and lock and replaces only the clips.
    auto doc = documentWith({trackOf(K::screenVideo, "Screen"), upper, trackOf(K::captions, "Captions 2")});
    const std::vector<TimelineV3Clip> clips{clipAt(1, 2, TimelineV3ClipKind::caption)};
    doc.upsertTrack(K::captions, "Captions", clips);
    EXPECT_EQ(doc.tracks[1].id, upper.id);
    EXPECT_EQ(doc.tracks[1].name, "Subtitles EN");
    EXPECT_TRUE(doc.tracks[1].isLocked);
    EXPECT_EQ(doc.tracks[1].clips, clips);
    // The second captions track is left untouched.
    EXPECT_TRUE(doc.tracks[2].clips.empty());
    EXPECT_GT(doc.modifiedAt, oldDate());

    // The same clips again still count as a change.
    doc.modifiedAt = oldDate();
    doc.upsertTrack(K::captions, "Captions", clips);
    EXPECT_GT(doc.modifiedAt, oldDate());

    // A missing kind is appended at the end, unsorted.
    doc.upsertTrack(K::overlay, "Overlays", {});
    // The appended overlay track takes the name passed and default flags.
    EXPECT_EQ(trackNames(doc), (std::vector<std::string>{"Screen", "Subtitles EN", "Captions 2", "Overlays"}));
    EXPECT_FALSE(doc.tracks.back().isLocked);
}

TEST(TimelineDuration, IsTheLatestClipEndOverAllTracks)
{
    // An empty document, or one with only empty tracks, has a duration of 0.
    EXPECT_EQ(documentWith({}).duration(), 0);
    EXPECT_EQ(documentWith({trackOf(K::audio, "Audio")}).duration(), 0);
    EXPECT_EQ(documentWith({trackOf(K::audio, "Audio", {clipAt(4, 2)})}).duration(), 6);
    // The latest end wins: 5 + 1 = 6 on Screen against 7.5 + 0.05 = 7.55 on Captions.
    EXPECT_EQ(documentWith({trackOf(K::screenVideo, "Screen", {clipAt(0, 5), clipAt(5, 1)}),
                            trackOf(K::captions, "Captions", {clipAt(7.5, 0.05, TimelineV3ClipKind::caption)})})
                  .duration(),
              7.55);
}

}  // namespace
}  // namespace zv
