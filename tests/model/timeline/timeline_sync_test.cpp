/*
 * Tests the sync methods that rebuild document tracks from other models: edit slices for the
 * screen, audio settings for recorded sound, music and dub volume, subtitle lines for captions or
 * translation, dub units for dubbing, zoom shots for camera motion and overlay layers for
 * stickers. Each maps source times through the slices onto the edited timeline and creates its
 * track when missing. Clip ids are reused either by the source item's id or by position, which
 * decides whether hand-made properties and keyframes survive a resync. Minimum lengths and
 * clamping at the recording's end are checked too.
 */
#include <gtest/gtest.h>

#include "model/audio_settings.h"
#include "model/dub_unit.h"
#include "model/edit_list.h"
#include "model/overlay_layer.h"
#include "model/timeline/subtitle_clip.h"
#include "model/timeline/timeline_store.h"
#include "model/zoom_segment.h"
#include "timeline_fixtures.h"

namespace zv {
namespace {

using namespace zv::testing;
using K = TimelineV3TrackKind;
using C = TimelineV3ClipKind;
using P = TimelineV3KeyframeProperty;

// A slice of the recording from a to b seconds, with a fresh id.
ClipSlice slice(double a, double b) { return ClipSlice{Uuid::random(), a, b}; }

// Returns the first track of the kind; throwing reports the kind when there is none.
const TimelineV3Track& track(const TimelineV3Document& doc, K kind)
{
    for (const auto& t : doc.tracks)
        if (t.kind == kind) return t;
    throw std::runtime_error("no track of kind " + std::string(rawValue(kind)));
}

TEST(SyncScreen, OneClipPerSliceOnARunningOutputTime)
{
    // Slices 2–5 and 8–10 play back to back: the first at 0 for 3 s and the second at 3 for 2 s,
    // each reading from its own source start.
    const std::vector<ClipSlice> slices{slice(2, 5), slice(8, 10)};
    auto doc = documentWith({});
    doc.syncScreen(slices, 30);
    const auto& clips = track(doc, K::screenVideo).clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(track(doc, K::screenVideo).name, "Screen");
    EXPECT_GT(doc.modifiedAt, oldDate());
    struct Expect {
        double start, duration, sourceStart;
    };
    const Expect expected[] = {{0, 3, 2}, {3, 2, 8}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(clips[i].id, slices[i].id);
        EXPECT_EQ(clips[i].kind, C::video);
        EXPECT_EQ(clips[i].start, expected[i].start);
        EXPECT_EQ(clips[i].duration, expected[i].duration);
        EXPECT_EQ(clips[i].sourceStart, expected[i].sourceStart);
        EXPECT_EQ(clips[i].sourceDuration, expected[i].duration);
        EXPECT_EQ(clips[i].assetPath, "raw.mov");
        // Screen clips carry none of the text, language or link fields.
        EXPECT_FALSE(clips[i].text || clips[i].language || clips[i].linkGroupID);
    }
    // A reversed slice gives a clip of negative length, unclamped.
    doc.syncScreen({slice(5, 4)}, 30);
    // 4 − 5 gives −1.
    EXPECT_EQ(track(doc, K::screenVideo).clips[0].duration, -1);
}

TEST(SyncScreen, WithoutSlicesCoversTheRecordingUnderAFreshIdEachTime)
{
    auto doc = documentWith({});
    // No slices: one clip covers the whole 12-second recording.
    doc.syncScreen({}, 12);
    auto& first = doc.tracks[0].clips;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].start, 0);
    EXPECT_EQ(first[0].duration, 12);
    // Edits are put on the clip to show that they are not carried into the next sync.
    first[0].properties.opacity = 0.5;
    first[0].keyframes.push_back(key(1, 1));
    const Uuid firstId = first[0].id;
    doc.syncScreen({}, 12);
    // The id is new on each sync, so nothing matches and the edits are lost.
    EXPECT_NE(doc.tracks[0].clips[0].id, firstId);
    EXPECT_FALSE(doc.tracks[0].clips[0].properties.opacity);
    EXPECT_TRUE(doc.tracks[0].clips[0].keyframes.empty());
}

TEST(SyncScreen, CarriesPropertiesAndKeyframesBySliceIdAcrossASplit)
{
    const ClipSlice a = slice(0, 10), b = slice(10, 20);
    auto doc = documentWith({});
    doc.syncScreen({a, b}, 20);
    // Both clips get an opacity value and a key, to see which clips keep them after the split.
    for (auto& c : doc.tracks[0].clips) {
        c.properties.opacity = 0.7;
        c.keyframes = {key(1, 0.2, TimelineV3Interpolation::linear, P::opacity)};
    }
    // Split a at 4 into two new slices, and play b first.
    const ClipSlice a1 = slice(0, 4), a2 = slice(4, 10);
    // b keeps its id and edits and now starts at 0. a1 and a2 have new ids, so they start bare, at
    // 10 and 10 + 4 = 14.
    doc.syncScreen({b, a1, a2}, 20);
    const auto& clips = doc.tracks[0].clips;
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].id, b.id);
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].properties.opacity, 0.7);
    EXPECT_EQ(clips[0].keyframes.size(), 1u);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(clips[i].properties, TimelineV3Properties{});
        EXPECT_TRUE(clips[i].keyframes.empty());
    }
    EXPECT_EQ(clips[1].start, 10);
    EXPECT_EQ(clips[2].start, 14);
}

TEST(SyncAudio, WithoutTrackMusicOrLengthAppendsAnEmptyAudioTrack)
{
    auto doc = documentWith({trackOf(K::screenVideo, "Screen")});
    // With no music path and a length of 0, no clip is made, but an empty Audio track is still
    // appended after Screen.
    doc.syncAudio(AudioSettings{}, 0);
    ASSERT_EQ(doc.tracks.size(), 2u);
    EXPECT_EQ(doc.tracks[1].kind, K::audio);
    EXPECT_EQ(doc.tracks[1].name, "Audio");
    EXPECT_TRUE(doc.tracks[1].clips.empty());
}

TEST(SyncAudio, MusicLengthTable)
{
    struct Case {
        double duration, musicStart, musicDuration, expected;
    };
    // The fields are recording length, music start, music length and expected clip length. Music
    // runs at most to the recording's end and never below 0.1: a start of 58 with 30 s of music on
    // 60 leaves 2; a start of 70, a music length of 0 or a recording of 0 gives 0.1; 90 s of music
    // on 60 s is cut to 60.
    const Case cases[] = {
        {60, 58, 30, 2}, {60, 70, 30, 0.1}, {60, 0, 0, 0.1}, {60, 10, 20, 20}, {60, 0, 90, 60}, {0, 0, 5, 0.1},
    };
    for (const auto& c : cases) {
        AudioSettings settings;
        settings.musicPath = "/music/song.m4a";
        settings.musicStart = c.musicStart;
        settings.musicDuration = c.musicDuration;
        settings.musicVolume = 0.4;
        settings.musicFadeIn = 1;
        settings.musicFadeOut = 0;
        auto doc = documentWith({});
        // The music lands as the last clip of the first track, since documentWith({}) starts with
        // no tracks.
        doc.syncAudio(settings, c.duration);
        const auto& music = doc.tracks[0].clips.back();
        EXPECT_NEAR(music.duration, c.expected, 1e-12) << c.musicStart << " " << c.musicDuration;
        EXPECT_EQ(music.sourceDuration, music.duration);
        // The clip starts at the music start even when that lies past the recording's end.
        EXPECT_EQ(music.start, c.musicStart);
        EXPECT_EQ(music.sourceStart, 0);
        EXPECT_EQ(music.assetPath, "music:/music/song.m4a");
        EXPECT_EQ(music.properties, volumeOnly(0.4));
        // A 1 s fade-in and no fade-out give three volume keys, the last at the clip's end with
        // the full music volume.
        ASSERT_EQ(music.keyframes.size(), 3u);
        EXPECT_EQ(music.keyframes.back().time, music.duration);
        EXPECT_EQ(music.keyframes.back().value, 0.4);
    }
}

TEST(SyncAudio, ReplacesVolumeAndKeyframesKeepsTheRestAndDropsOldMusic)
{
    // The recorded-sound clip carries extra fields (a link group, opacity and a held key) to show
    // which of them the sync keeps.
    auto mic = clipAt(0, 10, C::audio);
    mic.assetPath = "aux.mov";
    mic.linkGroupID = Uuid::random();
    mic.properties = volumeOnly(1);
    mic.properties.opacity = 0.5;
    mic.keyframes = {key(2, 0.1, TimelineV3Interpolation::hold, P::volume)};
    auto oldMusic = clipAt(3, 4, C::audio);
    oldMusic.assetPath = "music:/old.mp3";
    auto doc = documentWith({trackOf(K::audio, "Microphone", {mic, oldMusic}),
                             trackOf(K::dubbing, "Dubbing", {clipAt(1, 2, C::dubbing), clipAt(4, 2, C::dubbing)}),
                             trackOf(K::dubbing, "Dubbing 2", {clipAt(1, 2, C::dubbing)})});
    AudioSettings settings;
    settings.origVolume = 0.8;
    settings.dubVolume = 1.3;
    settings.fadeIn = 3;
    // No music path is set, so the old music clip is dropped.
    doc.syncAudio(settings, 10);

    const auto& audio = doc.tracks[0];
    EXPECT_EQ(audio.name, "Microphone");
    ASSERT_EQ(audio.clips.size(), 1u);
    auto expected = mic;
    // Everything except volume and keyframes must equal the original clip, including opacity and
    // the link group.
    expected.properties.volume = 0.8;
    expected.keyframes = audio.clips[0].keyframes;
    EXPECT_EQ(audio.clips[0], expected);
    std::vector<std::pair<double, double>> keys;
    for (const auto& k : audio.clips[0].keyframes) keys.emplace_back(k.time, k.value);
    // The held key is replaced by a fade envelope: 0 at time 0, origVolume 0.8 at the end of the 3
    // s fade-in, and 0.8 at the 10 s end.
    EXPECT_EQ(keys, (std::vector<std::pair<double, double>>{{0, 0}, {3, 0.8}, {10, 0.8}}));

    for (const auto& c : doc.tracks[1].clips) EXPECT_EQ(c.properties.volume, 1.3);
    // The second dubbing track gets no volume at all.
    EXPECT_FALSE(doc.tracks[2].clips[0].properties.volume);

    // Music comes and goes; the recorded sound stays the same clip.
    settings.musicPath = "/a.m4a";
    settings.musicDuration = 5;
    doc.syncAudio(settings, 10);
    ASSERT_EQ(doc.tracks[0].clips.size(), 2u);
    const Uuid musicId = doc.tracks[0].clips[1].id;
    doc.syncAudio(settings, 10);
    // Each sync builds the music clip under a new id.
    EXPECT_NE(doc.tracks[0].clips[1].id, musicId);
    settings.musicPath.clear();
    doc.syncAudio(settings, 10);
    ASSERT_EQ(doc.tracks[0].clips.size(), 1u);
    // Clearing the path removes the music, and the recorded clip keeps its original id throughout.
    EXPECT_EQ(doc.tracks[0].clips[0].id, mic.id);
}

TEST(SyncAudio, MakesOneRecordedSoundClipWhenNoneRemains)
{
    auto onlyMusic = clipAt(0, 4, C::audio);
    onlyMusic.assetPath = "music:/x.m4a";
    auto doc = documentWith({trackOf(K::audio, "Audio", {onlyMusic})});
    AudioSettings settings;
    settings.origVolume = 0.9;
    // The only clip is music and no music path is set, so it goes, and a new recorded clip covers
    // 0–25 of the raw recording.
    doc.syncAudio(settings, 25);
    ASSERT_EQ(doc.tracks[0].clips.size(), 1u);
    const auto& sound = doc.tracks[0].clips[0];
    EXPECT_EQ(sound.kind, C::audio);
    EXPECT_EQ(sound.start, 0);
    EXPECT_EQ(sound.duration, 25);
    EXPECT_EQ(sound.sourceStart, 0);
    EXPECT_EQ(sound.sourceDuration, 25);
    EXPECT_EQ(sound.assetPath, "raw.mov");
    EXPECT_EQ(sound.properties, volumeOnly(0.9));
    // No fades give two keys, carrying the volume at the start and at the end.
    EXPECT_EQ(sound.keyframes.size(), 2u);
}

TEST(SyncCaptions, PlacesLinesOnTheEditAndReusesIdsByPosition)
{
    const std::vector<ClipSlice> slices{slice(0, 4), slice(10, 14)};
    // Lines at 2–3, 11–11 and 12–13.5 against slices 0–4 and 10–14.
    const std::vector<SubtitleClip> lines{{1, 2, 3, "one", {}, false, false, true},
                                          {2, 11, 11, "two", 0, true, true, false},
                                          {3, 12, 13.5, "three", {}, false, false, true}};
    auto doc = documentWith({trackOf(K::captions, "My captions", {clipAt(0, 1, C::caption), clipAt(5, 1, C::caption)}),
                             trackOf(K::screenVideo, "Screen")});
    const auto oldIds = std::vector<Uuid>{doc.tracks[0].clips[0].id, doc.tracks[0].clips[1].id};
    doc.syncCaptions(lines, slices, "en", false);
    const auto& clips = doc.tracks[0].clips;
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(doc.tracks[0].name, "My captions");
    // The first two clips keep the old ids by position, though their times have nothing in common;
    // the third line gets a new id.
    EXPECT_EQ(clips[0].id, oldIds[0]);
    EXPECT_EQ(clips[1].id, oldIds[1]);
    EXPECT_NE(clips[2].id, oldIds[0]);
    EXPECT_NE(clips[2].id, oldIds[1]);
    // Line one stays at 2. Line two maps to 4 + (11 − 10) = 5, with its zero length raised to
    // 0.05. Line three maps to 4 + 2 = 6 and lasts 1.5 s.
    const double starts[] = {2, 5, 6}, lengths[] = {1, 0.05, 1.5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(clips[i].kind, C::caption);
        EXPECT_EQ(clips[i].start, starts[i]);
        EXPECT_EQ(clips[i].duration, lengths[i]);
        // The source start keeps the line's recording time.
        EXPECT_EQ(clips[i].sourceStart, lines[i].start);
        EXPECT_EQ(clips[i].sourceDuration, lengths[i]);
        EXPECT_EQ(clips[i].text, lines[i].text);
        EXPECT_EQ(clips[i].language, "en");
        EXPECT_FALSE(clips[i].assetPath);
        EXPECT_EQ(clips[i].properties, TimelineV3Properties{});
    }
}

TEST(SyncCaptions, TranslatedLinesGoToATranslationTrackAppendedAtTheEnd)
{
    auto doc = documentWith({trackOf(K::overlay, "Overlays"), trackOf(K::captions, "Captions"),
                             trackOf(K::screenVideo, "Screen")});
    doc.syncCaptions({{1, 0, 1, "hola", {}, false, false, true}}, {slice(0, 5)}, "es", true);
    // The Translation track is appended after Screen without re-sorting, and the Captions track is
    // left empty.
    EXPECT_EQ(trackNames(doc), (std::vector<std::string>{"Overlays", "Captions", "Screen", "Translation"}));
    EXPECT_TRUE(doc.tracks[1].clips.empty());
    EXPECT_EQ(doc.tracks[3].clips[0].kind, C::translation);
}

// Builds a dub unit whose source text is derived from its index i.
DubUnit unit(int64_t i, std::string tgt, double placed, double tgtDuration, double stretch = 1,
             bool translated = true)
{
    DubUnit u;
    u.i = i;
    u.srcText = "source " + std::to_string(i);
    u.tgtText = std::move(tgt);
    u.placedStart = placed;
    u.tgtDuration = tgtDuration;
    u.stretch = stretch;
    u.translated = translated;
    return u;
}

TEST(SyncDubbing, OnlyVoicedUnitsMakeClipsButEveryUnitUsesItsPosition)
{
    const auto x = clipAt(0, 1, C::dubbing), y = clipAt(2, 1, C::dubbing);
    auto doc = documentWith({trackOf(K::screenVideo, "Screen"), trackOf(K::dubbing, "Dubbing", {x, y})});
    // The first unit is not translated and makes no clip, yet the second still takes y's id, the
    // id at position 1.
    doc.syncDubbing({unit(0, "uno", 0, 1, 1, false), unit(1, "dos", 2.5, 2, 1.2)}, "es", 0);
    ASSERT_EQ(doc.tracks.size(), 2u);
    // Put in display order: dubbing above the screen.
    EXPECT_EQ(doc.tracks[0].kind, K::dubbing);
    const auto& clips = doc.tracks[0].clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].id, y.id);
    EXPECT_EQ(clips[0].kind, C::dubbing);
    EXPECT_EQ(clips[0].start, 2.5);
    // The length is target audio times stretch, 2 × 1.2 = 2.4, while the source length stays 2.
    EXPECT_DOUBLE_EQ(clips[0].duration, 2.4);
    EXPECT_EQ(clips[0].sourceStart, 0);
    EXPECT_EQ(clips[0].sourceDuration, 2);
    // The asset names the language's dub file and the unit's index.
    EXPECT_EQ(clips[0].assetPath, "dub_es.m4a#unit=1");
    EXPECT_EQ(clips[0].text, "dos");
    EXPECT_EQ(clips[0].sourceText, "source 1");
    EXPECT_EQ(clips[0].language, "es");
    EXPECT_EQ(clips[0].properties, volumeOnly(1));
}

TEST(SyncDubbing, ClipRulesTable)
{
    struct Case {
        const char* what;
        DubUnit u;
        bool makesClip;
        double duration;
    };
    // Empty text, zero or negative audio, or an untranslated unit make no clip. On 2 s of audio, a
    // stretch of −3 or 0.001 both give 0.02, and a stretch of 1.5 gives 3.
    const Case cases[] = {
        {"empty text", unit(0, "", 0, 2), false, 0},
        {"no audio", unit(0, "a", 0, 0), false, 0},
        {"negative audio", unit(0, "a", 0, -1), false, 0},
        {"not translated", unit(0, "a", 0, 2, 1, false), false, 0},
        {"negative stretch", unit(0, "a", 0, 2, -3), true, 0.02},
        {"tiny stretch", unit(0, "a", 0, 2, 0.001), true, 0.02},
        {"stretched", unit(0, "a", 0, 2, 1.5), true, 3},
    };
    for (const auto& c : cases) {
        auto doc = documentWith({});
        doc.syncDubbing({c.u}, "ja", 0);
        ASSERT_EQ(doc.tracks[0].clips.size(), c.makesClip ? 1u : 0u) << c.what;
        if (c.makesClip) {
            EXPECT_DOUBLE_EQ(doc.tracks[0].clips[0].duration, c.duration) << c.what;
        }
    }
    auto doc = documentWith({});
    doc.syncDubbing({unit(7, "hola", 1, 1)}, "es", 0);
    // The unit's index, 7, goes into the asset, not its position.
    EXPECT_EQ(doc.tracks[0].clips[0].assetPath, "dub_es.m4a#unit=7");
}

TEST(SyncDubbing, EachLineSitsWhereTheVoicePlaysOnTheScreensClock)
{
    // The dub's times are the microphone's; the screen's clock is `auxOffset` later.
    for (const double offset : {-1.0, 0.0, 0.5}) {
        auto doc = documentWith({});
        doc.syncDubbing({unit(0, "a", 2.5, 1, 1.2)}, "es", offset);
        ASSERT_EQ(doc.tracks[0].clips.size(), 1u);
        // The start is placedStart plus the offset, for example 2.5 − 1 = 1.5; the length does not
        // change.
        EXPECT_DOUBLE_EQ(doc.tracks[0].clips[0].start, 2.5 + offset) << offset;
        EXPECT_DOUBLE_EQ(doc.tracks[0].clips[0].duration, 1.2) << offset;
    }
}

TEST(SyncDubbing, VolumeIsOneUntilTheNextAudioSync)
{
    auto doc = documentWith({});
    AudioSettings settings;
    settings.dubVolume = 0.3;
    doc.syncAudio(settings, 10);
    // The dub volume from the earlier syncAudio does not reach dub clips created afterwards.
    doc.syncDubbing({unit(0, "a", 0, 1), unit(1, "b", 2, 1)}, "de", 0);
    for (const auto& c : track(doc, K::dubbing).clips) EXPECT_EQ(c.properties.volume, 1);
    doc.syncAudio(settings, 10);
    // A later syncAudio applies 0.3 to them.
    for (const auto& c : track(doc, K::dubbing).clips) EXPECT_EQ(c.properties.volume, 0.3);
}

// A zoom of 2 centred at 640, 360.
ZoomSegment zoomSeg(double a, double b) { return ZoomSegment{Uuid::random(), a, b, 2.0, 640, 360}; }

TEST(SyncCameraMotion, ClipsMeasureTheKeptPartAndCarryKeyframesById)
{
    // across spans 3–12 over the cut from 4 to 10, while inside lies wholly in the cut.
    const ZoomSegment across = zoomSeg(3, 12), inside = zoomSeg(5, 8);
    const std::vector<ClipSlice> slices{slice(0, 4), slice(10, 14)};
    auto doc = documentWith({});
    doc.syncCameraMotion({across, inside}, slices);
    auto* clips = &track(doc, K::cameraMotion).clips;
    ASSERT_EQ(clips->size(), 1u);
    EXPECT_EQ((*clips)[0].id, across.id);
    EXPECT_EQ((*clips)[0].kind, C::zoom);
    // The kept parts are 3–4 and 10–12, so the clip is 1 + 2 = 3 long on the timeline and starts
    // at 3, while its source span is 12 − 3 = 9.
    EXPECT_EQ((*clips)[0].start, 3);
    EXPECT_EQ((*clips)[0].duration, 3);
    EXPECT_EQ((*clips)[0].sourceStart, 3);
    EXPECT_EQ((*clips)[0].sourceDuration, 9);
    // Position comes from the centre and zoom from the shot; there is no scale.
    EXPECT_EQ((*clips)[0].properties, placed(640, 360, 2.0, std::nullopt));

    // Keyframes survive by id; properties are rebuilt from the list.
    doc.tracks[0].clips[0].keyframes = {key(0.5, 3)};
    doc.tracks[0].clips[0].properties.zoom = 9;
    auto moved = across;
    moved.zoom = 1.5;
    // Same id with a new zoom: the keys are kept, and the zoom set by hand to 9 is replaced by
    // 1.5.
    doc.syncCameraMotion({moved}, slices);
    EXPECT_EQ(doc.tracks[0].clips[0].keyframes.size(), 1u);
    EXPECT_EQ(doc.tracks[0].clips[0].properties.zoom, 1.5);

    // No slices: no clips.
    doc.syncCameraMotion({moved}, {});
    // With no slices, no shot is kept.
    EXPECT_TRUE(doc.tracks[0].clips.empty());
}

TEST(SyncCameraMotion, AShotInsideACutLosesItsKeyframesWhenTheCutIsUndone)
{
    const ZoomSegment seg = zoomSeg(5, 8);
    const std::vector<ClipSlice> whole{slice(0, 20)};
    auto doc = documentWith({});
    doc.syncCameraMotion({seg}, whole);
    doc.tracks[0].clips[0].keyframes = {key(1, 2.5)};

    // Cutting 4–10 swallows the shot, so its clip and keyframes go.
    doc.syncCameraMotion({seg}, {slice(0, 4), slice(10, 20)});
    EXPECT_TRUE(doc.tracks[0].clips.empty());

    doc.syncCameraMotion({seg}, whole);
    ASSERT_EQ(doc.tracks[0].clips.size(), 1u);
    EXPECT_EQ(doc.tracks[0].clips[0].id, seg.id);
    // Restoring the cut brings the clip back under the same id but without keyframes, since
    // nothing held them in between.
    EXPECT_TRUE(doc.tracks[0].clips[0].keyframes.empty());
}

TEST(SyncOverlays, KindsContentAndMeasureUpToTheRecordingsEnd)
{
    struct Case {
        const char* kind;
        C clipKind;
        bool contentAsAsset;
    };
    // Only image puts its content into assetPath. Text, symbol and gif put it into text, and
    // symbol and gif both become stickers.
    const Case cases[] = {{"image", C::image, true}, {"text", C::text, false}, {"symbol", C::sticker, false},
                          {"gif", C::sticker, false}};
    for (const auto& c : cases) {
        // The layer's content is star.fill, placed at 0.25, 0.75 with scale 0.3, running from 8 to
        // 40 on a 30-second recording.
        const OverlayLayer layer{Uuid::random(), c.kind, "star.fill", 0.25, 0.75, 0.3, 8, 40};
        auto doc = documentWith({});
        doc.syncOverlays({layer}, {slice(0, 4), slice(6, 30)}, 30);
        const auto& t = track(doc, K::overlay);
        EXPECT_EQ(t.name, "Overlays");
        ASSERT_EQ(t.clips.size(), 1u) << c.kind;
        const auto& clip = t.clips[0];
        EXPECT_EQ(clip.id, layer.id);
        EXPECT_EQ(clip.kind, c.clipKind) << c.kind;
        EXPECT_EQ(clip.assetPath, c.contentAsAsset ? std::optional<std::string>("star.fill") : std::nullopt);
        EXPECT_EQ(clip.text, c.contentAsAsset ? std::nullopt : std::optional<std::string>("star.fill"));
        EXPECT_EQ(clip.start, 6);
        // Source 8–30, once cut at the recording's end, is 22 long. It lies 2 s into the slice
        // starting at 6, after 4 s of the first slice, so it starts at 4 + 2 = 6.
        EXPECT_EQ(clip.duration, 22);
        EXPECT_EQ(clip.sourceStart, 8);
        EXPECT_EQ(clip.sourceDuration, 22);
        EXPECT_EQ(clip.properties, placed(0.25, 0.75, std::nullopt, 0.3));
    }
}

TEST(SyncOverlays, StickersOutsideTheEditMakeNoClipAndKeyframesFollowTheId)
{
    const OverlayLayer kept{Uuid::random(), "text", "Hi", 0.5, 0.5, 0.2, 1, 3};
    // cut lies in the 4–8 gap and late starts after the 30-second end, so only kept makes a clip.
    const OverlayLayer cut{Uuid::random(), "text", "Gone", 0.5, 0.5, 0.2, 5, 6};
    const OverlayLayer late{Uuid::random(), "text", "Late", 0.5, 0.5, 0.2, 31, 35};
    const std::vector<ClipSlice> slices{slice(0, 4), slice(8, 30)};
    auto doc = documentWith({trackOf(K::overlay, "Stickers")});
    doc.syncOverlays({kept, cut, late}, slices, 30);
    ASSERT_EQ(doc.tracks[0].clips.size(), 1u);
    doc.tracks[0].clips[0].keyframes = {key(0, 1, TimelineV3Interpolation::linear, P::rotation)};
    // The reordered list puts the cut layer first. kept still finds its clip by id, keyframes
    // included, and the existing track's name stays.
    doc.syncOverlays({cut, kept}, slices, 30);
    ASSERT_EQ(doc.tracks[0].clips.size(), 1u);
    EXPECT_EQ(doc.tracks[0].clips[0].keyframes.size(), 1u);
    EXPECT_EQ(doc.tracks[0].name, "Stickers");
    // With no slices nothing is on the edit, so every clip goes.
    doc.syncOverlays({kept}, {}, 30);
    EXPECT_TRUE(doc.tracks[0].clips.empty());
}

}  // namespace
}  // namespace zv
