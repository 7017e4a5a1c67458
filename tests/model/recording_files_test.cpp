/*
 * Tests a recording's meta.json and events.json. It covers the JSON shape and decode rules of
 * RecordingMeta and the accessors built on its optional keys. It also checks pixel size rounding
 * and how mouse events are filtered and scaled for zoom planning. Last, it writes and reads both
 * files, checking error texts and that damaged files stay as they are.
 */
#include <gtest/gtest.h>

#include "model/recording_files.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Sets only the six required fields; zoomMode, auxOffset and cursorHidden stay unset.
RecordingMeta sixKeyMeta()
{
    RecordingMeta m;
    m.pointWidth = 1440;
    m.pointHeight = 900;
    m.pixelWidth = 2880;
    m.pixelHeight = 1800;
    m.scale = 2;
    m.fps = 60;
    return m;
}

TEST(RecordingMeta, OptionalKeysAreOmittedNotNull)
{
    RecordingMeta six = sixKeyMeta();
    // Unset optional fields leave their keys out, so six keys; setting all three gives nine, from
    // pointWidth first to cursorHidden last.
    EXPECT_EQ(toJson(six).size(), 6u);
    EXPECT_EQ(decodeJson<RecordingMeta>(toJson(six).dump()), six);

    RecordingMeta nine = six;
    nine.zoomMode = "manual";
    nine.auxOffset = -0.125;
    nine.cursorHidden = false;
    const OrderedJson json = toJson(nine);
    ASSERT_EQ(json.size(), 9u);
    EXPECT_EQ(json.begin().key(), "pointWidth");
    EXPECT_EQ((--json.end()).key(), "cursorHidden");
    EXPECT_EQ(decodeJson<RecordingMeta>(json.dump()), nine);
}

TEST(RecordingMeta, DecodeRules)
{
    const std::string base = R"("pointWidth":100,"pointHeight":50.5,"pixelWidth":200,"pixelHeight":101,"scale":2)";
    struct Case {
        std::string json;
        bool ok;
    };
    // fps must be an integral number (60.0 passes, 60.5 and "60" fail) and is required, as is
    // pixelHeight, while pointHeight 50.5 passes. Null optional keys and extra keys are accepted,
    // optional keys of the wrong type fail, and a pixel size of 0 or -4 fails.
    const Case cases[] = {
        {"{" + base + R"(,"fps":60})", true},
        {"{" + base + R"(,"fps":60.0})", true},
        {"{" + base + R"(,"fps":60.5})", false},
        {"{" + base + R"(,"fps":"60"})", false},
        {"{" + base + "}", false},
        {R"({"pointWidth":100,"pointHeight":50,"pixelWidth":200,"scale":2,"fps":60})", false},
        {"{" + base + R"(,"fps":60,"zoomMode":null,"auxOffset":null,"cursorHidden":null,"extra":[1]})", true},
        {"{" + base + R"(,"fps":60,"cursorHidden":"true"})", false},
        {"{" + base + R"(,"fps":60,"auxOffset":"0.5"})", false},
        {R"({"pointWidth":1,"pointHeight":1,"pixelWidth":0,"pixelHeight":2,"scale":2,"fps":60})", false},
        {R"({"pointWidth":1,"pointHeight":1,"pixelWidth":2,"pixelHeight":-4,"scale":2,"fps":60})", false},
    };
    for (const Case& c : cases) {
        auto decoded = decodeJson<RecordingMeta>(c.json);
        EXPECT_EQ(decoded.has_value(), c.ok) << c.json;
    }
}

TEST(RecordingMeta, ReaderDefaults)
{
    auto nulls = decodeJson<RecordingMeta>(
        R"({"pointWidth":1,"pointHeight":1,"pixelWidth":2,"pixelHeight":2,"scale":2,"fps":60,"cursorHidden":null})");
    ASSERT_TRUE(nulls.has_value());
    // Null optional keys read as unset.
    EXPECT_EQ(*nulls, (RecordingMeta{1, 1, 2, 2, 2, 60, {}, {}, {}}));
    EXPECT_FALSE(nulls->drawsCursor());
    EXPECT_FALSE(nulls->isManualZoom());
    // An unset auxOffset reads as 0 seconds.
    EXPECT_EQ(nulls->auxOffsetSeconds(), 0);

    RecordingMeta m = *nulls;
    m.cursorHidden = true;
    m.zoomMode = "manual";
    m.auxOffset = 1.25;
    EXPECT_TRUE(m.drawsCursor());
    EXPECT_TRUE(m.isManualZoom());
    EXPECT_EQ(m.auxOffsetSeconds(), 1.25);
    m.zoomMode = "Manual";
    // zoomMode is matched exactly, so "Manual" is not manual.
    EXPECT_FALSE(m.isManualZoom());
}

TEST(RecordingMeta, PixelSize)
{
    struct Case {
        double points, scale;
        int pixels;
    };
    // Points times scale is rounded to the nearest integer: 1.2×2 = 2.4 gives 2. The cases never
    // go below 2, since 0 and -5 give 2, and 1e300 caps at INT_MAX.
    const Case cases[] = {{1, 2, 2},     {1.2, 2, 2},   {100.5, 2, 201}, {1.5, 2, 3},
                          {1440, 2, 2880}, {0, 2, 2},   {-5, 2, 2},      {1e300, 2, INT_MAX}};
    for (const Case& c : cases) EXPECT_EQ(recordingPixelSize(c.points, c.scale), c.pixels) << c.points;
    EXPECT_EQ(recordingPixelSize(std::numeric_limits<double>::quiet_NaN(), 2), 2);
}

TEST(MouseEvents, PlanningEventsFollowZoomMode)
{
    const std::vector<MouseEvent> events = {
        {0.5, "move", 1, 1}, {1.0, "down", 10, 20}, {2.0, "mark", -5, 7}, {3.0, "up", 3, 3}};
    RecordingMeta meta = sixKeyMeta();
    meta.scale = 2;

    // With zoomMode unset only down and mark events are kept, and their positions are multiplied
    // by scale 2: (10,20) becomes (20,40).
    EXPECT_EQ(planningEvents(events, meta),
              (std::vector<MouseEvent>{{1.0, "down", 20, 40}, {2.0, "mark", -10, 14}}));
    meta.zoomMode = "auto";
    // "auto" keeps the same two events; "manual" keeps only the mark.
    EXPECT_EQ(planningEvents(events, meta).size(), 2u);
    meta.zoomMode = "manual";
    EXPECT_EQ(planningEvents(events, meta), (std::vector<MouseEvent>{{2.0, "mark", -10, 14}}));
}

TEST(RecordingFiles, WriteThenReadBack)
{
    testing::TempDir dir;
    // Each event is written with keys in the order t, type, x, y.
    const std::vector<MouseEvent> events = {{0.016, "down", 12.5, -3}, {0.05, "mark", 0, 0}};
    RecordingMeta meta = sixKeyMeta();
    meta.auxOffset = 0.2;
    ASSERT_TRUE(writeRecordingFiles(dir.path(), events, meta).has_value());
    EXPECT_EQ(readEventsFile(dir.path()), events);
    EXPECT_EQ(readMetaFile(dir.path()), meta);
    // loadAuxOffset reads auxOffset from the meta.json just written.
    EXPECT_EQ(loadAuxOffset(dir.path()), 0.2);
    const std::string text = dir.read("events.json");
    EXPECT_LT(text.find("\"t\""), text.find("\"type\""));
    EXPECT_LT(text.find("\"type\""), text.find("\"x\""));

    // An empty event list writes and reads back as empty, not as an error.
    ASSERT_TRUE(writeEventsFile(dir.path(), {}).has_value());
    EXPECT_EQ(readEventsFile(dir.path()), std::vector<MouseEvent>{});
}

TEST(RecordingFiles, MetaIsNotWrittenWhenEventsFail)
{
    testing::TempDir dir;
    // An infinite time cannot be written, and afterwards neither file exists.
    const std::vector<MouseEvent> bad = {{std::numeric_limits<double>::infinity(), "down", 0, 0}};
    EXPECT_FALSE(writeRecordingFiles(dir.path(), bad, sixKeyMeta()).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "events.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "meta.json"));
}

TEST(RecordingFiles, DamagedFilesGiveErrorsOrFallbacksAndStayUntouched)
{
    // Rejected bodies: a missing type, a string x, cut-off text, an object instead of an array,
    // and bytes that are not JSON.
    const char* eventBodies[] = {
        R"([{"t":1,"x":2,"y":3}])",  // element without type
        R"([{"t":1,"type":"down","x":"2","y":3}])",
        R"([{"t":1,"type":"down","x":2,"y":3},)",
        R"({"t":1})",
        "\x01\x02",
    };
    for (const char* body : eventBodies) {
        SCOPED_TRACE(body);
        testing::TempDir dir;
        dir.write("events.json", body);
        auto read = readEventsFile(dir.path());
        ASSERT_FALSE(read.has_value());
        // Errors name the file; loadEventsOrEmpty turns any of them into an empty list.
        EXPECT_TRUE(read.error().description.starts_with("events.json: ")) << read.error().description;
        EXPECT_TRUE(loadEventsOrEmpty(dir.path()).empty());
        EXPECT_EQ(dir.read("events.json"), body);
    }

    testing::TempDir dir;
    EXPECT_FALSE(readMetaFile(dir.path()).has_value());  // missing
    EXPECT_EQ(loadAuxOffset(dir.path()), 0);
    // auxOffset 3 is present, but the missing pixelHeight fails the whole meta.
    dir.write("meta.json", R"({"pointWidth":1,"pointHeight":1,"pixelWidth":2,"scale":2,"fps":60,"auxOffset":3})");
    auto meta = readMetaFile(dir.path());
    ASSERT_FALSE(meta.has_value());
    EXPECT_NE(meta.error().description.find("pixelHeight"), std::string::npos);
    // Because the meta fails to decode, loadAuxOffset falls back to 0 rather than 3.
    EXPECT_EQ(loadAuxOffset(dir.path()), 0);
}

}  // namespace
}  // namespace zv
