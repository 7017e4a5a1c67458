/*
 * Tests reading and writing of the project's JSON files: zoom.json, overlays.json, audio.json,
 * aspect_layouts.json and my_templates.json. Each writes and reads back an equal value, and feeds
 * damaged bodies that must give an error from the read* functions or a default from the load*
 * functions. A failed read or write must leave the file's bytes as they were.
 */
#include <gtest/gtest.h>

#include <limits>

#include "model/aspect_layout.h"
#include "model/audio_settings.h"
#include "model/my_template.h"
#include "model/overlay_layer.h"
#include "model/zoom_segment.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* kId = "6F9619FF-8B86-4011-B42D-00C04FC964FF";

// --- zoom.json ---------------------------------------------------------------

TEST(ZoomFile, EmptyListIsKeptAndMissingFileIsAnError)
{
    testing::TempDir dir;
    // A missing zoom.json is an error, while "[]" is a valid empty list.
    EXPECT_FALSE(readZoomFile(dir.path()).has_value());
    dir.write("zoom.json", "[]");
    auto read = readZoomFile(dir.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->empty());
}

TEST(ZoomFile, RoundTripAndDamagedBodies)
{
    testing::TempDir dir;
    // Fields run id, start, end, zoom, centerX, centerY; centres of -10 and 5000 are stored as
    // given.
    const std::vector<ZoomSegment> segments = {{Uuid::random(), 1.5, 4, 2, 640, 360},
                                               {Uuid::random(), 6, 7.25, 1.5, -10, 5000}};
    ASSERT_TRUE(writeZoomFile(dir.path(), segments).has_value());
    EXPECT_EQ(readZoomFile(dir.path()), segments);

    // The element has no centerY and no closing brace; the bodies below add a closing brace only,
    // a string centerY, a null centerY, or drop the closing bracket, then try a bad id and a NaN
    // literal, which is not JSON.
    const std::string element = std::string(R"({"id":")") + kId + R"(","start":1,"end":2,"zoom":1.5,"centerX":3)";
    for (const std::string& body : {"[" + element + "}]", "[" + element + R"(,"centerY":"4"}])",
                                    "[" + element + R"(,"centerY":null}])", "[" + element + R"(,"centerY":4})",
                                    std::string(R"([{"id":"x","start":1,"end":2,"zoom":1,"centerX":0,"centerY":0}])"),
                                    std::string(R"([{"zoom":NaN}])")}) {
        SCOPED_TRACE(body);
        dir.write("zoom.json", body);
        EXPECT_FALSE(readZoomFile(dir.path()).has_value());
        EXPECT_EQ(dir.read("zoom.json"), body);
    }
}

TEST(ZoomFile, NonPositiveZoomReadsAsOne)
{
    // A zoom of 0 or below is read as 1 rather than rejected, and the other fields still decode.
    for (const char* zoom : {"0", "-1.5"}) {
        auto s = decodeJson<ZoomSegment>(std::string(R"({"id":")") + kId + R"(","start":1,"end":2,"zoom":)" + zoom +
                                         R"(,"centerX":3,"centerY":4})");
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->zoom, 1);
        EXPECT_EQ(s->centerY, 4);
    }
}

TEST(ZoomSegment, EqualityIsFieldByFieldAndListsAreOrdered)
{
    const ZoomSegment a{Uuid::random(), 1, 2, 1.5, 10, 20};
    ZoomSegment b = a;
    EXPECT_EQ(a, b);
    b.centerY = 21;
    EXPECT_NE(a, b);
    const ZoomSegment c{Uuid::random(), 3, 4, 2, 0, 0};
    // Lists compare in order, so the same segments swapped are unequal.
    EXPECT_NE((std::vector<ZoomSegment>{a, c}), (std::vector<ZoomSegment>{c, a}));
    ZoomSegment n = a;
    n.zoom = kNaN;
    // A NaN zoom makes a segment unequal to itself, since fields compare as doubles.
    EXPECT_NE(n, n);
}

// --- overlays.json -----------------------------------------------------------

TEST(OverlaysFile, RoundTripAndAnyFailureGivesNoStickers)
{
    testing::TempDir dir;
    // A missing overlays.json gives no layers instead of an error.
    EXPECT_TRUE(loadOverlays(dir.path()).empty());

    const std::vector<OverlayLayer> layers = {
        {Uuid::random(), "text", "Hello \"world\" 你好", 0.5, 0.2, 0.3, 1, 5},
        {Uuid::random(), "image", "/home/u/pic.png", -0.5, 1.5, 0.9, 0, 0},  // stored as given
    };
    ASSERT_TRUE(writeOverlaysFile(dir.path(), layers).has_value());
    EXPECT_EQ(loadOverlays(dir.path()), layers);
    const std::string text = dir.read("overlays.json");
    EXPECT_LT(text.find("\"content\""), text.find("\"fx\""));

    // This layer lacks "end", so the whole file loads as no layers and stays untouched.
    const std::string noEnd = std::string(R"([{"id":")") + kId +
                              R"(","kind":"text","content":"a","fx":0.5,"fy":0.5,"sizePct":0.2,"start":0}])";
    dir.write("overlays.json", noEnd);
    EXPECT_TRUE(loadOverlays(dir.path()).empty());
    EXPECT_EQ(dir.read("overlays.json"), noEnd);

    // A value that cannot be written leaves the previous file.
    ASSERT_TRUE(writeOverlaysFile(dir.path(), layers).has_value());
    auto bad = layers;
    // NaN cannot be written, so the write fails and the file still holds the text of the first
    // write.
    bad[0].sizePct = kNaN;
    EXPECT_FALSE(writeOverlaysFile(dir.path(), bad).has_value());
    EXPECT_EQ(dir.read("overlays.json"), text);
}

// --- audio.json --------------------------------------------------------------

TEST(AudioSettings, LenientDecodeTable)
{
    AudioSettings quiet;
    quiet.musicVolume = 0.2;
    struct Case {
        const char* json;
        bool ok;
        AudioSettings expected;
    };
    // Missing and null keys keep their defaults and unknown keys are ignored, but a value of the
    // wrong type, or an array at the top, fails the whole decode.
    const Case cases[] = {
        {"{}", true, AudioSettings()},
        {R"({"musicVolume":0.2})", true, quiet},
        {R"({"musicVolume":null})", true, AudioSettings()},
        {R"({"musicVolume":0.2,"someday":"x"})", true, quiet},
        {R"({"musicVolume":"0.2"})", false, {}},
        {R"({"musicVolume":0.2,"musicPath":3})", false, {}},
        {"[]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto decoded = decodeJson<AudioSettings>(c.json);
        ASSERT_EQ(decoded.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*decoded, c.expected);
        }
    }
    const AudioSettings d;
    // The defaults in field order; audio.json holds these ten fields as ten keys.
    EXPECT_EQ(d, (AudioSettings{1.0, 1.0, 0, 0, "", 0, 0, 0.6, 0.5, 0.5}));
}

TEST(AudioSettings, GainsAndFadesAreKeptInTheControlsRanges)
{
    // A gain of 1e308 once turned the whole mix into infinities the AAC encoder refused.
    auto decoded = decodeJson<AudioSettings>(
        R"({"origVolume":1e308,"dubVolume":-1e308,"musicVolume":1.5,"fadeIn":1e9,"fadeOut":-2,"musicFadeIn":2})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->origVolume, 2.0);
    EXPECT_EQ(decoded->dubVolume, 0.0);
    EXPECT_EQ(decoded->musicVolume, 1.5);
    EXPECT_EQ(decoded->fadeIn, 5.0);
    EXPECT_EQ(decoded->fadeOut, 0.0);
    EXPECT_EQ(decoded->musicFadeIn, 2.0);
}

TEST(AudioFile, FallbackAndRoundTrip)
{
    testing::TempDir dir;
    EXPECT_EQ(loadAudioSettings(dir.path()), AudioSettings());
    dir.write("audio.json", R"({"origVolume":0.5,"musicVolume":"loud"})");
    // One bad field gives all defaults; origVolume 0.5 is not kept.
    EXPECT_EQ(loadAudioSettings(dir.path()), AudioSettings());
    EXPECT_EQ(dir.read("audio.json"), R"({"origVolume":0.5,"musicVolume":"loud"})");

    AudioSettings s;
    s.origVolume = 0.3;
    s.musicPath = "/music/a b.m4a";
    s.musicStart = 2;
    s.musicDuration = 185.5;
    ASSERT_TRUE(writeAudioFile(dir.path(), s).has_value());
    EXPECT_EQ(loadAudioSettings(dir.path()), s);
    // Every field is written, even those at their default.
    EXPECT_EQ(parseJson(dir.read("audio.json"))->size(), 10u);
}

// --- aspect_layouts.json -----------------------------------------------------

TEST(AspectLayout, CarriesTheRenderSettingsFields)
{
    RenderParams p;
    p.scrFX = 0.1;
    p.camShape = "vertical";
    p.camCircle = false;
    p.subSize = 1.4;
    // aspectLayout copies only the layout fields out of the render settings.
    const AspectLayout layout = aspectLayout(p);
    EXPECT_EQ(layout.scrFX, 0.1);
    EXPECT_EQ(layout.camShape, "vertical");
    EXPECT_FALSE(layout.camCircle);

    RenderParams other;
    other.zoom = 3;
    // applyAspectLayout writes the layout fields back and leaves the rest, such as zoom, alone.
    applyAspectLayout(layout, other);
    EXPECT_EQ(aspectLayout(other), layout);
    EXPECT_EQ(other.zoom, 3);  // only the layout fields change
    EXPECT_EQ(aspectLayout(RenderParams()), AspectLayout());
}

TEST(AspectLayoutsFile, RoundTripAndFallback)
{
    testing::TempDir dir;
    AspectLayoutStore store;
    AspectLayout tall;
    tall.camFY = 0;
    tall.camShape = "horizontal";
    // Layouts are keyed by aspect name, and edited lists the keys changed by hand.
    store.layouts["9:16"] = tall;
    store.layouts["source"] = AspectLayout();
    store.edited = {"9:16"};
    ASSERT_TRUE(writeAspectLayoutsFile(dir.path(), store).has_value());
    auto read = readAspectLayoutsFile(dir.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->layouts, store.layouts);
    EXPECT_EQ(read->edited, store.edited);

    const std::string layoutJson = toJson(tall).dump();
    auto withoutSubSize = toJson(tall);
    withoutSubSize.erase("subSize");
    // A missing "edited", a layout lacking subSize, an array for layouts and cut-off text each
    // load as an empty store, and the file stays as written.
    for (const std::string& body : {R"({"layouts":{"9:16":)" + layoutJson + "}}",                         // no edited
                                    R"({"layouts":{"9:16":)" + withoutSubSize.dump() + R"(},"edited":[]})",  // short layout
                                    std::string(R"({"layouts":[],"edited":[]})"), std::string("{")}) {
        SCOPED_TRACE(body);
        dir.write("aspect_layouts.json", body);
        const AspectLayoutStore loaded = loadAspectLayouts(dir.path());
        EXPECT_TRUE(loaded.layouts.empty());
        EXPECT_TRUE(loaded.edited.empty());
        EXPECT_EQ(dir.read("aspect_layouts.json"), body);
    }
}

// --- my_templates.json -------------------------------------------------------

MyTemplate sampleTemplate()
{
    MyTemplate t;
    t.id = *Uuid::parse(kId);
    t.name = "Talk";
    t.aspect = "9:16";
    t.layout.camFX = 0.2;
    t.subStyle = "neon";
    t.subFont = "";
    t.subColor = "#FFEE00";
    t.subStroke = 2;
    t.stickers = {{"symbol", "star.fill", 0.9, 0.1, 0.12}, {"text", "Hi", 0.5, 0.5, 0.3}};
    return t;
}

TEST(MyTemplates, ReadsTheFileAndFallsBackToNone)
{
    testing::TempDir root;
    EXPECT_TRUE(loadMyTemplates(root.path()).empty());

    const MyTemplate t = sampleTemplate();
    OrderedJson list = OrderedJson::array({toJson(t)});
    // The file is built straight from toJson, so only the reader is tested here.
    root.write("my_templates.json", list.dump(2));
    EXPECT_EQ(loadMyTemplates(root.path()), std::vector<MyTemplate>{t});

    auto noSubSize = list;
    noSubSize[0]["layout"].erase("subSize");
    auto stickerNoFx = list;
    stickerNoFx[0]["stickers"][1].erase("fx");
    auto lowerCaseId = list;
    lowerCaseId[0]["id"] = "6f9619ff-8b86-4011-b42d-00c04fc964ff";
    // The comma operator writes the file first and then passes the path; a lower-case id is
    // accepted.
    EXPECT_EQ(loadMyTemplates((root.write("my_templates.json", lowerCaseId.dump()), root.path())).size(), 1u);
    // A layout missing subSize or a sticker missing fx rejects the whole file, giving no
    // templates.
    for (const auto& bad : {noSubSize, stickerNoFx}) {
        root.write("my_templates.json", bad.dump());
        EXPECT_TRUE(loadMyTemplates(root.path()).empty()) << bad.dump();
        EXPECT_EQ(root.read("my_templates.json"), bad.dump());
    }
}

TEST(MyTemplates, EqualityComparesLayoutAndStickersInOrder)
{
    const MyTemplate a = sampleTemplate();
    MyTemplate b = a;
    EXPECT_EQ(a, b);
    b.layout.subY = 0.2;
    EXPECT_NE(a, b);
    b = a;
    // Stickers compare in order, so swapping two makes the templates unequal.
    std::swap(b.stickers[0], b.stickers[1]);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zv
