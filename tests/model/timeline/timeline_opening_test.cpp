/*
 * Tests opening a timeline folder through loadOrCreate. A complete existing file is returned
 * untouched, and an incomplete one is completed, reordered and replaced by rename. An older layout
 * is read without being rewritten, and damaged files give a JSON error and stay as they were. A
 * missing file yields a new document built from edit slices, zoom shots, overlays and the
 * recording length, and a file named aux.mov in the folder makes camera tracks appear.
 * Modification time, bytes and inode tell a rewrite apart from no write.
 */
#include <chrono>
#include <cmath>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "model/edit_list.h"
#include "model/overlay_layer.h"
#include "model/timeline/timeline_store.h"
#include "model/zoom_segment.h"
#include "support/temp_dir.h"
#include "timeline_fixtures.h"

namespace zv {
namespace {

using namespace zv::testing;
using K = TimelineV3TrackKind;
namespace fs = std::filesystem;

// Display order of the standard tracks. With a camera file, a new document names its audio track
// Microphone; without one, it names it Audio.
const std::vector<std::string> kWithCamera{"Overlays", "Captions", "Microphone", "Camera", "Screen", "Camera Motion"};
const std::vector<std::string> kWithoutCamera{"Overlays", "Captions", "Audio", "Screen", "Camera Motion"};

// Gives the file an old modification time, so that any rewrite shows.
fs::file_time_type ageFile(const fs::path& path)
{
    // Two days back is far enough that any rewrite during the test moves the time forward.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(path, old);
    // Reads the time back, because the file system may store it at a coarser resolution than the
    // one set.
    return fs::last_write_time(path);
}

ino_t inodeOf(const fs::path& path)
{
    // The struct starts zeroed, so a failed stat returns inode 0.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

const TimelineV3Track& track(const TimelineV3Document& doc, std::string_view name)
{
    for (const auto& t : doc.tracks)
        if (t.name == name) return t;
    // Throwing fails the test with the missing track's name instead of returning a dangling
    // reference.
    throw std::runtime_error("no track " + std::string(name));
}

// Standard tracks for the given camera case, with modifiedAt reset so that a reopen which changes
// nothing compares equal. One text clip is added to the first track so the file holds some
// content.
TimelineV3Document completeDocument(bool camera)
{
    auto doc = documentWith({});
    doc.ensureStandardTracks(camera);
    doc.modifiedAt = oldDate();
    doc.tracks[0].clips.push_back(clipAt(1, 2, TimelineV3ClipKind::text));
    return doc;
}

TEST(TimelineOpening, CompleteFileIsReturnedAsReadAndNotTouched)
{
    for (bool camera : {false, true}) {
        TempDir dir;
        // With a camera, aux.mov is written so that the camera tracks already in the document are
        // expected and nothing is added on open.
        if (camera) dir.write("aux.mov", "x");
        const auto doc = completeDocument(camera);
        ASSERT_TRUE(TimelineV3Store::write(doc, dir.path()));
        const auto path = dir / "timeline-v3.json";
        const auto mtime = ageFile(path);
        const auto bytes = dir.read("timeline-v3.json");

        // The arguments are folder, frame rate, edit slices, zoom shots, overlays and recording
        // length. An existing complete file comes back exactly as stored.
        auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, 30);
        ASSERT_TRUE(opened) << opened.error().description;
        EXPECT_EQ(*opened, doc);
        EXPECT_EQ(fs::last_write_time(path), mtime);
        EXPECT_EQ(dir.read("timeline-v3.json"), bytes);
    }
}

TEST(TimelineOpening, IncompleteFileIsCompletedAndReplacedAtomically)
{
    TempDir dir;
    auto doc = completeDocument(false);
    // Dropping captions and swapping the first and fourth tracks leaves a file that is both
    // incomplete and out of order.
    std::erase_if(doc.tracks, [](const TimelineV3Track& t) { return t.kind == K::captions; });
    std::swap(doc.tracks[0], doc.tracks[3]);
    ASSERT_TRUE(TimelineV3Store::write(doc, dir.path()));
    const auto path = dir / "timeline-v3.json";
    ageFile(path);
    const auto inode = inodeOf(path);

    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, 30);
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(trackNames(*opened), kWithoutCamera);
    // Completion moves modifiedAt forward but keeps the document's id and createdAt.
    EXPECT_GT(opened->modifiedAt, oldDate());
    EXPECT_EQ(opened->createdAt, doc.createdAt);
    EXPECT_EQ(opened->id, doc.id);
    EXPECT_EQ(*TimelineV3Store::load(dir.path()), *opened);
    // Replaced by rename, not rewritten in place; no temporary file is left behind.
    EXPECT_NE(inodeOf(path), inode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(TimelineOpening, OlderLayoutStaysOnDiskWhenNothingIsAdded)
{
    TempDir dir;
    const auto doc = completeDocument(false);
    // Rewrites the encoded document into the older layout: schemaVersion 2, projectID in place of
    // id, and items in place of clips.
    auto legacy = Json::parse(*TimelineV3Store::encode(doc));
    legacy["schemaVersion"] = 2;
    legacy["projectID"] = legacy["id"];
    legacy.erase("version");
    legacy.erase("id");
    for (auto& t : legacy["tracks"]) {
        t["items"] = t["clips"];
        t.erase("clips");
    }
    dir.write("timeline-v3.json", legacy.dump());
    const auto mtime = ageFile(dir / "timeline-v3.json");

    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, 30);
    ASSERT_TRUE(opened) << opened.error().description;
    auto expected = doc;
    expected.version = 2;
    // It is read as version 2 and is otherwise equal. Because the tracks are already complete
    // there is nothing to add, so the bytes and time on disk stay as they were.
    EXPECT_EQ(*opened, expected);
    EXPECT_EQ(dir.read("timeline-v3.json"), legacy.dump());
    EXPECT_EQ(fs::last_write_time(dir / "timeline-v3.json"), mtime);
}

TEST(TimelineOpening, CameraFileThatAppearedLaterAddsAnEmptyCameraTrack)
{
    TempDir dir;
    ASSERT_TRUE(TimelineV3Store::write(completeDocument(false), dir.path()));
    // The camera file appears only after the file was written without camera tracks.
    dir.write("aux.mov", "x");
    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, 30);
    ASSERT_TRUE(opened);
    // The Camera track goes between Audio and Screen, and the existing audio track keeps the name
    // Audio.
    EXPECT_EQ(trackNames(*opened),
              (std::vector<std::string>{"Overlays", "Captions", "Audio", "Camera", "Screen", "Camera Motion"}));
    EXPECT_TRUE(track(*opened, "Camera").clips.empty());
    EXPECT_EQ(*TimelineV3Store::load(dir.path()), *opened);
}

TEST(TimelineOpening, DamagedFileGivesTheErrorAndIsNeverOverwritten)
{
    // An id that is not a UUID, truncated JSON and an empty file all count as damaged.
    for (const char* damaged : {R"({"version": 3, "id": "nope"})", "{\"truncated\": [", ""}) {
        TempDir dir;
        dir.write("timeline-v3.json", damaged);
        const auto mtime = ageFile(dir / "timeline-v3.json");
        auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, 30);
        ASSERT_FALSE(opened) << damaged;
        // Every damaged case fails with the JSON error domain instead of being replaced by a new
        // document.
        EXPECT_EQ(opened.error().domain, "Zorvella.JSON");
        EXPECT_EQ(dir.read("timeline-v3.json"), damaged);
        EXPECT_EQ(fs::last_write_time(dir / "timeline-v3.json"), mtime);
    }
}

TEST(TimelineOpening, NewDocumentWithCameraAndNoSlices)
{
    TempDir dir;
    dir.write("aux.mov", "x");
    // The shot runs from 25 to 40 and the sticker from 28 to 60, so both run past the 30-second
    // recording.
    const ZoomSegment shot{Uuid::random(), 25, 40, 2, 100, 100};
    const OverlayLayer sticker{Uuid::random(), "text", "Hi", 0.5, 0.5, 0.2, 28, 60};
    const auto before = dateNow();
    // Frame rate 30 and no slices, so the whole recording becomes one screen clip.
    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 30, {}, {shot}, {sticker}, 30);
    ASSERT_TRUE(opened) << opened.error().description;
    const auto& doc = *opened;
    EXPECT_EQ(doc.version, 3);
    EXPECT_EQ(doc.frameRate, 30);
    EXPECT_GE(doc.createdAt, before);
    EXPECT_EQ(trackNames(doc), kWithCamera);

    const auto& screen = track(doc, "Screen").clips;
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].start, 0);
    EXPECT_EQ(screen[0].duration, 30);
    // Zoom shots and stickers are measured against the whole recording.
    const auto& zoom = track(doc, "Camera Motion").clips;
    ASSERT_EQ(zoom.size(), 1u);
    // The shot is cut at the recording's end: 30 − 25 = 5.
    EXPECT_EQ(zoom[0].duration, 5);
    EXPECT_EQ(zoom[0].start, 25);
    // The sticker is cut the same way: 30 − 28 = 2.
    EXPECT_EQ(track(doc, "Overlays").clips.at(0).duration, 2);

    const auto& camera = track(doc, "Camera");
    const auto& mic = track(doc, "Microphone");
    EXPECT_EQ(camera.kind, K::cameraVideo);
    EXPECT_EQ(mic.kind, K::audio);
    ASSERT_EQ(camera.clips.size(), 1u);
    ASSERT_EQ(mic.clips.size(), 1u);
    const auto& cam = camera.clips[0];
    const auto& sound = mic.clips[0];
    EXPECT_EQ(cam.kind, TimelineV3ClipKind::video);
    EXPECT_EQ(sound.kind, TimelineV3ClipKind::audio);
    EXPECT_EQ(cam.start, 0);
    EXPECT_EQ(cam.duration, 30);
    EXPECT_EQ(cam.sourceStart, 0);
    EXPECT_EQ(cam.sourceDuration, 30);
    EXPECT_EQ(cam.assetPath, "aux.mov");
    ASSERT_TRUE(cam.linkGroupID);
    // The camera and microphone clips share a link group but have their own ids.
    EXPECT_EQ(cam.linkGroupID, sound.linkGroupID);
    EXPECT_NE(cam.id, sound.id);
    EXPECT_EQ(cam.properties, TimelineV3Properties{});
    EXPECT_EQ(sound.properties, volumeOnly(1));
    // Copying the camera's id, kind and properties onto the sound clip must give the camera clip,
    // so the pair differ only in those three fields.
    auto same = sound;
    same.id = cam.id;
    same.kind = cam.kind;
    same.properties = cam.properties;
    EXPECT_EQ(same, cam);

    auto onDisk = TimelineV3Store::load(dir.path());
    ASSERT_TRUE(onDisk);
    // The new document is written, and reading it back gives the same value.
    EXPECT_EQ(*onDisk, doc);
}

TEST(TimelineOpening, NewDocumentCameraClipsLastTheEditedLength)
{
    TempDir dir;
    dir.write("aux.mov", "x");
    // Slices 0–10 and 20–30 keep 20 of the 30 recorded seconds.
    const std::vector<ClipSlice> slices{{Uuid::random(), 0, 10}, {Uuid::random(), 20, 30}};
    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, slices, {}, {}, 30);
    ASSERT_TRUE(opened);
    for (const char* name : {"Camera", "Microphone"}) {
        const auto& clip = track(*opened, name).clips.at(0);
        EXPECT_EQ(clip.duration, 20) << name;
        // The timeline length is the edited 20, while the source length is the full 30 of the
        // recording.
        EXPECT_EQ(clip.sourceDuration, 30) << name;
    }
    // Screen clips take the ids of their slices.
    EXPECT_EQ(track(*opened, "Screen").clips.at(1).id, slices[1].id);
}

TEST(TimelineOpening, NewDocumentWithoutCamera)
{
    TempDir dir;
    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, 30);
    ASSERT_TRUE(opened);
    EXPECT_EQ(trackNames(*opened), kWithoutCamera);
    // Without a camera file, the audio track of a new document has no recorded clip.
    EXPECT_TRUE(track(*opened, "Audio").clips.empty());
    EXPECT_TRUE(fileExists(dir / "timeline-v3.json"));
}

TEST(TimelineOpening, NewDocumentThatCannotBeEncodedIsNeitherWrittenNorReturned)
{
    TempDir dir;
    // A NaN recording length makes the new document unencodable. Error code 3 matches the encoding
    // failure in the store tests, and no file, not even a temporary one, is left behind.
    auto opened = TimelineV3Store::loadOrCreate(dir.path(), 60, {}, {}, {}, std::nan(""));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, 3);
    EXPECT_FALSE(fileExists(dir / "timeline-v3.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
}  // namespace zv
