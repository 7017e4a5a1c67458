/*
 * Drives CaptureEngine through a fake capture platform and a fake writer, and checks what it does
 * at each step. Both fakes write to one shared call log and keep state that the tests read after
 * each step. The tests cover the order of start and teardown, which samples get through, clicks
 * and marks, disk-room checks, saves made with each fragment, warnings at stop, and removal of
 * folders made by a refused start. The free functions wholeMovieFragments, folderHoldsTake and
 * freeBytesOf are also checked directly against hand-built movie bytes and statvfs readings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "capture/capture_engine.h"
#include "capture/english_interface.h"
#include "capture/fake_writer.h"
#include "l10n/l10n.h"
#include "media/movie_top_boxes.h"
#include "model/project_file_names.h"
#include "model/recording_files.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::FakeWriterState;

// Two displays side by side on a 3200x1080 root: 1920 + 1280 = 3200 wide. The second display sits
// at y 360, so its bottom lines up with the first (360 + 720 = 1080).
ShareableContent oneMonitorEngine()
{
    ShareableContent c;
    c.rootWidth = 3200;
    c.rootHeight = 1080;
    c.displays.push_back(CaptureDisplay{11, "HDMI-1", 1920, 1080, {0, 0, 1920, 1080}, 1.0});
    c.displays.push_back(CaptureDisplay{22, "DP-1", 1280, 720, {1920, 360, 1280, 720}, 1.0});
    return c;
}

// The defaults give a complete picture with a 4x4 image, which the engine accepts. Passing an idle
// or empty status, or no image, builds the samples it must ignore.
ScreenSample pictureEngine(double t, std::optional<int> status = kFrameStatusComplete, bool withImage = true)
{
    ScreenSample s;
    s.frameStatus = status;
    if (withImage) s.image = CaptureFrame{RgbaBuffer(4, 4)};
    s.presentationSeconds = t;
    return s;
}

// Every sample has the same buffer, so only its presentation time tells samples apart in the
// writer's record.
AudioSample soundEngine(double t)
{
    AudioSample a;
    a.interleaved.assign(960, 0.1f);
    a.presentationSeconds = t;
    return a;
}

// The fake states are shared pointers, so they outlive any engine. Tests can read the call log and
// the writer's record after the engine is reset. The project folder does not exist yet; start must
// create it.
struct EngineFixture : ::testing::Test {
    testing::InterfaceLanguage english;  // the texts below are the English ones
    std::shared_ptr<FakeCaptureState> platform = std::make_shared<FakeCaptureState>();
    std::shared_ptr<FakeWriterState> writer = std::make_shared<FakeWriterState>();
    zv::testing::TempDir dir;
    std::filesystem::path project = dir / "rec_20260101_120000";
    // Counts each call of the engine's onClick.
    int clicks = 0;

    EngineFixture() { platform->content = oneMonitorEngine(); }

    std::unique_ptr<CaptureEngine> makeEngine()
    {
        // The writer fake gets the same platform state, so writer calls land in the same call log
        // as stream calls, and their relative order can be checked.
        auto engine = std::make_unique<CaptureEngine>(fakeCapturePlatform(platform),
                                                      testing::fakeWriterFactory(writer, platform));
        // Captures the fixture, so every engine must be dropped before the fixture is.
        engine->onClick = [this] { ++clicks; };
        return engine;
    }
};

TEST_F(EngineFixture, StartBringsTheTakeUpInOrder)
{
    auto engine = makeEngine();
    // Picks display 22, so the region, the stream width and the meta all come from its 1280x720
    // rectangle.
    engine->preferredDisplayID = 22;
    engine->smoothCursor = true;
    engine->zoomMode = "manual";
    ASSERT_TRUE(engine->start(project));
    // The writer is up before any stream exists, and stream.start comes last, after the pointer
    // monitor and hot key are live.
    const std::vector<std::string> expected = {"content",        "writer.create",          "writer.start",
                                               "stream.create",  "stream.addScreenOutput", "stream.addAudioOutput",
                                               "stream.prepare", "pointer.start",          "hotkey.install",
                                               "stream.start"};
    EXPECT_EQ(platform->callLog(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(project));
    EXPECT_EQ(writer->target, project / "raw.mov");

    EXPECT_EQ(engine->indicatorStyle(), CaptureEngine::IndicatorStyle::borderAndPill);
    EXPECT_EQ(engine->regionTL(), (CaptureRect{1920, 360, 1280, 720}));
    // 1080 is the first display's height, not the chosen display's 720.
    EXPECT_DOUBLE_EQ(engine->primaryPointHeight(), 1080);
    EXPECT_EQ(platform->streamConfig.sourceRect, engine->regionTL());
    EXPECT_EQ(platform->streamConfig.width, 1280);
    // With smoothCursor the stream leaves the system cursor out, and the meta records it as
    // hidden.
    EXPECT_FALSE(platform->streamConfig.showsCursor);
    EXPECT_EQ(platform->streamConfig.sampleRate, 48000);
    EXPECT_EQ(platform->streamConfig.channelCount, 2);

    ASSERT_TRUE(engine->meta());
    RecordingMeta meta;
    meta.pointWidth = 1280;
    meta.pointHeight = 720;
    meta.pixelWidth = 1280;
    meta.pixelHeight = 720;
    meta.scale = 1;
    meta.fps = 60;
    meta.zoomMode = "manual";
    meta.cursorHidden = true;
    EXPECT_EQ(*engine->meta(), meta);

    // Dropping the engine without stop tears down in reverse start order, and the writer is
    // cancelled rather than finished. The log holds ten start calls, so taking its last four is in
    // range.
    engine.reset();
    const auto log = platform->callLog();
    const std::vector<std::string> teardown(log.end() - 4, log.end());
    EXPECT_EQ(teardown, (std::vector<std::string>{"hotkey.uninstall", "pointer.stop", "stream.stop", "writer.cancel"}))
        << "an engine dropped unstopped takes everything down";
}

TEST_F(EngineFixture, StartErrors)
{
    {
        // A failed content query comes back as domain "Zorvella", code 1, with the interface's own
        // text.
        platform->content = fail("Zorvella.X11", 1, "Cannot open the X display :99");
        auto engine = makeEngine();
        auto r = engine->start(project);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().domain, "Zorvella");
        EXPECT_EQ(r.error().code, 1);
        EXPECT_EQ(r.error().description, L10n::shared().t(L10nKey::errNoScreenPermStartup))
            << "the interface's text, never the X error";
    }
    {
        // Content with no displays fails with code 2.
        platform->content = ShareableContent{};
        auto engine = makeEngine();
        auto r = engine->start(project);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (Error{"Zorvella", 2, "No recordable display found"}));
    }
    // Restores the displays so the remaining cases get as far as the writer.
    platform->content = oneMonitorEngine();
    {
        // A writer that fails to start without an error of its own gives the engine's code-4
        // error.
        writer->startResult = false;
        auto engine = makeEngine();
        auto r = engine->start(project);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (Error{"Zorvella", 4, "无法开始写入 raw.mov"}));
    }
    {
        // startResult is still false from the case above, since the writer state is shared; now
        // the writer's own error is returned unchanged.
        writer->startError = Error{"Zorvella.Media", 5, "Cannot create raw.mov"};
        auto engine = makeEngine();
        auto r = engine->start(project);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), *writer->startError) << "the writer's own error passes through";
    }
    // The call log gathers all four cases. The last one ended in writer.cancel, and no case
    // reached stream creation.
    EXPECT_EQ(platform->callLog().back(), "writer.cancel");
    EXPECT_EQ(std::count(platform->calls.begin(), platform->calls.end(), "stream.create"), 0);
}

TEST_F(EngineFixture, AStreamThatCannotBePreparedStartsNothing)
{
    // Unlike a content failure, a prepare failure's own description reaches the caller.
    platform->prepareCapture = fail("Zorvella.X11", 4, "Only 24-bit and 32-bit X screens can be recorded");
    auto engine = makeEngine();
    auto r = engine->start(project);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description, "Only 24-bit and 32-bit X screens can be recorded");
    const auto log = platform->callLog();
    const std::vector<std::string> tail(log.end() - 2, log.end());
    // The writer is cancelled right after the failed prepare. The pointer monitor was never
    // started, so nothing else is undone.
    EXPECT_EQ(tail, (std::vector<std::string>{"stream.prepare", "writer.cancel"}));
    EXPECT_FALSE(platform->monitoring);
}

TEST_F(EngineFixture, AFailedStartTakesDownWhatWasUp)
{
    // Everything before stream.start succeeds here, so the failure must unwind the hot key and
    // pointer as well.
    platform->startCapture = fail("Zorvella.X11", 4, "Only 24-bit and 32-bit X screens can be recorded");
    auto engine = makeEngine();
    auto r = engine->start(project);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description, "Only 24-bit and 32-bit X screens can be recorded");
    const auto log = platform->callLog();
    const std::vector<std::string> tail(log.end() - 4, log.end());
    // Undone in reverse order. There is no stream.stop, because the stream never started.
    EXPECT_EQ(tail, (std::vector<std::string>{"stream.start", "hotkey.uninstall", "pointer.stop", "writer.cancel"}));
    EXPECT_FALSE(platform->hotKeyLive);
    EXPECT_FALSE(platform->monitoring);
}

TEST_F(EngineFixture, AFolderHoldingATakeIsRefusedUntouched)
{
    // Either project file next to a raw.mov marks the folder as a take: start fails with code 5
    // and leaves raw.mov's bytes alone.
    for (const char* existing : {"meta.json", "events.json"}) {
        zv::testing::TempDir d;
        d.write(existing, "[]");
        d.write("raw.mov", "keep");
        auto engine = makeEngine();
        auto r = engine->start(d.path());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().domain, "Zorvella");
        EXPECT_EQ(r.error().code, 5);
        EXPECT_EQ(d.read("raw.mov"), "keep");
    }
    // A "raw.mov" with media data, even without the project files.
    zv::testing::TempDir withMedia;
    // A 16-byte media-data box: an 8-byte header claiming 16 bytes, then 8 bytes of data.
    std::string box("\0\0\0\x10mdat12345678", 16);
    // An 8-byte header box followed by that data box; data alone makes the folder count as a take.
    withMedia.write("raw.mov", std::string("\0\0\0\x08" "ftyp", 8) + box);
    EXPECT_TRUE(folderHoldsTake(withMedia.path()));
    EXPECT_FALSE(makeEngine()->start(withMedia.path()));

    // An empty leftover, or one holding only the movie's header, is replaced.
    zv::testing::TempDir leftover;
    // Two 8-byte header boxes and no data. Like an empty file, this does not count as a take, so
    // start may reuse the folder.
    leftover.write("raw.mov", std::string("\0\0\0\x08" "ftyp" "\0\0\0\x08" "moov", 16));
    EXPECT_FALSE(folderHoldsTake(leftover.path()));
    leftover.write("raw.mov", "");
    EXPECT_FALSE(folderHoldsTake(leftover.path()));
    EXPECT_TRUE(makeEngine()->start(leftover.path()));
}

TEST_F(EngineFixture, ScreenAndSoundSampleRules)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->start(project));
    auto& screen = platform->screenOutput;
    auto& audio = platform->audioOutput;

    // Sound at 9.0 comes before any complete picture, so it has no origin yet.
    audio(soundEngine(9.0));
    // Idle, status-less, image-less and invalid samples follow; none may open the session.
    screen(pictureEngine(10.0, kFrameStatusIdle));
    screen(pictureEngine(10.1, std::nullopt));
    screen(pictureEngine(10.2, kFrameStatusComplete, false));
    ScreenSample invalid = pictureEngine(10.3);
    invalid.valid = false;
    screen(invalid);
    EXPECT_FALSE(engine->sessionStarted()) << "idle, status-less, image-less and invalid samples start nothing";
    EXPECT_FALSE(writer->sessionOrigin);
    EXPECT_TRUE(writer->audio.empty()) << "sound before the first complete picture is dropped";
    EXPECT_EQ(engine->sysAudioSamples(), 0);

    // The first complete picture meets a busy writer: dropped and not counted, yet it is the origin.
    writer->videoReady = false;
    screen(pictureEngine(11.0));
    EXPECT_TRUE(engine->sessionStarted());
    EXPECT_DOUBLE_EQ(engine->startSeconds(), 11.0);
    EXPECT_EQ(writer->sessionOrigin, 11.0);
    EXPECT_EQ(engine->mouse().timeOrigin(), 11.0);
    EXPECT_EQ(engine->frameCount(), 0);

    writer->videoReady = true;
    // 11.5 is appended as frame 1; the idle 12.0 after it is ignored.
    screen(pictureEngine(11.5));
    screen(pictureEngine(12.0, kFrameStatusIdle));
    EXPECT_EQ(engine->frameCount(), 1);
    ASSERT_EQ(writer->frames.size(), 1u);
    EXPECT_DOUBLE_EQ(writer->frames[0].first, 11.5);
    EXPECT_DOUBLE_EQ(engine->startSeconds(), 11.0) << "the origin is set once";

    // 11.6 is appended. 11.7 meets an unready writer and 11.8 a failed append, so neither counts.
    audio(soundEngine(11.6));
    writer->audioReady = false;
    audio(soundEngine(11.7));
    writer->audioReady = true;
    writer->audioAppendResult = false;
    audio(soundEngine(11.8));
    EXPECT_EQ(engine->sysAudioSamples(), 1) << "only appended sound counts";
    ASSERT_EQ(writer->audio.size(), 1u);
    EXPECT_DOUBLE_EQ(writer->audio[0].first, 11.6);
}

TEST_F(EngineFixture, ClicksAndMarksByZoomMode)
{
    for (const char* mode : {"auto", "manual"}) {
        clicks = 0;
        zv::testing::TempDir d;
        auto engine = makeEngine();
        engine->zoomMode = mode;
        ASSERT_TRUE(engine->start(d / "rec"));
        // The mode is read at start, so this change must not affect the counts below.
        engine->zoomMode = std::string(mode) == "auto" ? "manual" : "auto";  // too late to matter
        platform->screenOutput(pictureEngine(100.0));
        // Pointer at y 1000 on a 1080-high screen becomes 1080 − 1000 = 80, counting up from the
        // bottom. Event times are taken from the 100.0 origin: 100.5 → 0.5 and 101.0 → 1.0.
        platform->pointer = ScreenPoint{10, 1000};
        platform->pointerHandlers.onDown(100.5, platform->pointer);
        platform->hotKeyHandler(101.0, platform->pointer);
        const auto events = engine->mouse().events();
        ASSERT_EQ(events.size(), 2u) << mode;
        EXPECT_EQ(events[0], (MouseEvent{0.5, "down", 10, 80}));
        EXPECT_EQ(events[1], (MouseEvent{1.0, "mark", 10, 80}));
        EXPECT_EQ(clicks, std::string(mode) == "auto" ? 2 : 1) << mode << ": a mark always counts, a click only in auto";
    }
}

TEST_F(EngineFixture, NoHotKeyOrPointerStillRecords)
{
    // Hot key and pointer failures are both tolerated: start still succeeds and the stream
    // captures.
    platform->hotKeyInstall = fail("Zorvella.X11", 7, "Alt+Z is taken by another program");
    platform->pointerStart = fail("Zorvella.X11", 6, "The X server has no XInput 2");
    auto engine = makeEngine();
    ASSERT_TRUE(engine->start(project));
    EXPECT_TRUE(platform->capturing);
    engine.reset();
    const auto log = platform->callLog();
    // A hot key that never installed is not uninstalled at teardown.
    EXPECT_EQ(std::count(log.begin(), log.end(), "hotkey.uninstall"), 0);
}

// The free room of the take's disk as the test sets it.
struct FreeRoom {
    // Atomic because the engine's watch calls the probe on its own thread while the test changes
    // the value.
    std::atomic<uint64_t> bytes{0};
    FreeSpaceProbe probe()
    {
        // Captures the FreeRoom, so it must be declared before the engine that holds the probe and
        // destroyed after it.
        return [this](const std::filesystem::path&) { return std::optional<uint64_t>(bytes.load()); };
    }
};

template <class Pred>
bool waitUntil(Pred pred)
{
    // Polls every 5 ms for up to 60 s. The last check after the loop lets a success at the
    // deadline count, so the result is false only on timeout.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

// A fragmented movie's top-level boxes: a header, then `fragments` whole fragments, then
// `tail` bytes of a fragment cut short.
std::string movieBytes(int fragments, size_t tail = 0)
{
    // 16 bytes of header: two 8-byte boxes.
    std::string bytes("\0\0\0\x08" "ftyp" "\0\0\0\x08" "moov", 16);
    // Each whole fragment is 20 bytes: an 8-byte fragment head, then a 12-byte data box holding 4
    // data bytes.
    for (int i = 0; i < fragments; ++i) bytes += std::string("\0\0\0\x08" "moof" "\0\0\0\x0c" "mdat" "abcd", 20);
    // This data box claims 4096 bytes but holds 4. A tail of 20 therefore cuts a fragment in its
    // data, while a tail of 3 cuts it inside its head.
    const std::string cut("\0\0\0\x08" "moof" "\0\0\x10\x00" "mdat" "abcd", 20);
    // The tail is clamped to the 20 bytes of the cut fragment.
    return bytes + cut.substr(0, std::min(tail, cut.size()));
}

TEST(WholeMovieFragments, CountsOnlyFragmentsWhoseDataIsWhole)
{
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        int whole;
    };
    // A missing file, an empty one and a header-only one all count 0. A data box with no fragment
    // head before it counts 0 too.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, 0},
        {"empty", std::string(), 0},
        {"header only", movieBytes(0), 0},
        {"one fragment", movieBytes(1), 1},
        {"three fragments", movieBytes(3), 3},
        {"a fragment cut in its data", movieBytes(1, 20), 1},
        {"a fragment cut in its head", movieBytes(2, 3), 2},
        {"data without its fragment head", std::string("\0\0\0\x08" "ftyp" "\0\0\0\x0c" "mdat" "abcd", 20), 0},
        // A size of 0 runs to the end of the file; a size of 1 is followed by a 64-bit size.
        {"a fragment whose data runs to the end", movieBytes(1) + std::string("\0\0\0\x08" "moof" "\0\0\0\0" "mdat" "ab", 18), 2},
        {"a fragment with a 64-bit data size",
         movieBytes(0) + std::string("\0\0\0\x08" "moof" "\0\0\0\x01" "mdat" "\0\0\0\0\0\0\0\x12" "ab", 26), 1},
    };
    for (const Case& c : cases) {
        zv::testing::TempDir d;
        // The "no file" case writes nothing, so raw.mov is absent.
        if (c.bytes) d.write("raw.mov", *c.bytes);
        EXPECT_EQ(wholeMovieFragments(d / "raw.mov"), c.whole) << c.name;
    }
}

// 1920x1080 at 60 pictures a second, camera and microphone wanted: an empty 60-MB disk takes
// it; a disk without room for its first fragments refuses it before anything is written.
TEST_F(EngineFixture, ATakeStartsOnlyWithRoomForItsFirstFragments)
{
    struct Case {
        uint64_t free;
        bool starts;
    };
    // 60 MB is enough; 10 MB and 0 are not.
    for (const Case& c : {Case{60'000'000, true}, Case{10'000'000, false}, Case{0, false}}) {
        SCOPED_TRACE(c.free);
        zv::testing::TempDir d;
        // A fresh writer per case, so a target left by an earlier case cannot pass the final
        // check.
        writer = std::make_shared<FakeWriterState>();
        FreeRoom room;
        room.bytes = c.free;
        auto engine = makeEngine();
        // Set before start, because room is checked during start.
        engine->freeSpace = room.probe();
        const Status started = engine->start(d / "rec");
        ASSERT_EQ(started.has_value(), c.starts) << (started ? "" : started.error().description);
        if (c.starts) continue;
        EXPECT_EQ(started.error().domain, "Zorvella");
        EXPECT_EQ(started.error().code, static_cast<int>(CaptureErrorCode::notEnoughSpace));
        // How much is free and how much is needed: more than there is, less than 60 MB.
        const std::string told = L10n::shared().describe(started.error());
        double free = -1, need = -1;
        // Parses the English text; the fixture's interface language makes this format hold.
        ASSERT_EQ(std::sscanf(told.c_str(), "Not enough free space on the disk: %lf MB free, %lf MB needed.", &free, &need), 2)
            << told;
        // Free space is shown in MB, cut to one decimal: 10,000,000 / 100,000 = 100 → 10.0, and 0
        // → 0.0.
        EXPECT_DOUBLE_EQ(free, static_cast<double>(c.free / 100'000) / 10.0);
        EXPECT_GT(need * 1e6, static_cast<double>(c.free));
        EXPECT_LT(need, 60.0);
        // A refused start leaves neither the folder nor a movie target.
        EXPECT_FALSE(std::filesystem::exists(d / "rec")) << "nothing of the take is left";
        EXPECT_TRUE(writer->target.empty()) << "no movie was made";
    }
}

// A take that cannot go on asks once to be stopped, while it runs; its stop then tells why and
// what was kept.
TEST_F(EngineFixture, ATakeThatCannotGoOnAsksOnceToStopAndTellsWhy)
{
    const Error full{"Zorvella.Media", 3, "Cannot write the movie: No space left on device"};
    struct Case {
        const char* name;
        bool writerFails;
        uint64_t freeLater;
        bool fragmentWritten;
        std::string warning;
        bool ok;
    };
    // The two writer cases differ only in whether raw.mov holds a whole fragment, which picks
    // between "nothing kept" and the plain finalize warning. In the third case the writer is fine
    // and the room drops to 3 MB, shown as "3.0 MB", and the stop still succeeds.
    const std::vector<Case> cases = {
        {"the writer fails before its first fragment", true, 1'000'000'000, false,
         L10n::shared().format(L10nKey::warnFinalizeNothingKept, {full.description}), false},
        {"the writer fails after a fragment", true, 1'000'000'000, true,
         L10n::shared().format(L10nKey::warnFinalize, {full.description}), false},
        {"the disk fills", false, 3'000'000, false, L10n::shared().format(L10nKey::warnDiskLow, {std::string("3.0 MB")}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::testing::TempDir d;
        const auto folder = d / "rec";
        writer = std::make_shared<FakeWriterState>();
        FreeRoom room;
        room.bytes = 1'000'000'000;
        std::atomic<int> asked{0};
        auto engine = makeEngine();
        engine->recordCamera = engine->recordMic = false;
        engine->freeSpace = room.probe();
        // Called from the watch thread, hence the atomic counter.
        engine->onStopNeeded = [&] { ++asked; };
        ASSERT_TRUE(engine->start(folder));
        // Opens the session at 10.0 and makes exactly one click, which the stop reports.
        platform->screenOutput(pictureEngine(10.0));
        platform->audioOutput(soundEngine(10.0));
        platform->pointerHandlers.onDown(10.5, platform->pointer);
        if (c.fragmentWritten) {
            // Stands for a writer that has put one whole fragment on disk.
            std::ofstream(folder / "raw.mov", std::ios::binary) << movieBytes(1);
        }
        // Nothing asks to stop before a fault is set.
        EXPECT_FALSE(engine->stopNeeded());
        if (c.writerFails) writer->failNow(full);
        room.bytes = c.freeLater;
        // The watch notices the fault on its own thread, so the test waits for the flag.
        ASSERT_TRUE(waitUntil([&] { return engine->stopNeeded(); }));
        const auto result = engine->stop();
        // Asked exactly once, though the watch may look again before stop.
        EXPECT_EQ(asked.load(), 1);
        EXPECT_EQ(result.warning, c.warning);
        EXPECT_EQ(result.ok, c.ok);
        // In these cases the movies are whole exactly when the stop is ok.
        EXPECT_EQ(result.moviesWhole, c.ok);
        EXPECT_EQ(result.clicks, 1);
    }
}

// Every fragment that reaches the disk takes the clicks made so far with it: a take that ends
// without its stop (a crash, a full disk) keeps them.
TEST_F(EngineFixture, EachFragmentTakesTheClicksSoFarToDisk)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->start(project));
    platform->screenOutput(pictureEngine(100.0));
    const auto raw = project / "raw.mov";
    // Counts "down" events in the saved events file, or gives -1 while no readable file exists.
    const auto downs = [&] {
        auto events = readEventsFile(project);
        return events ? std::count_if(events->begin(), events->end(), [](const MouseEvent& e) { return e.type == "down"; })
                      : -1;
    };
    for (int fragment = 1; fragment <= 2; ++fragment) {
        SCOPED_TRACE(fragment);
        platform->pointerHandlers.onDown(100.0 + fragment, platform->pointer);
        // Each fragment on disk must be followed by an events file holding every click so far: 1,
        // then 2.
        std::ofstream(raw, std::ios::binary) << movieBytes(fragment);
        EXPECT_TRUE(waitUntil([&] { return downs() == fragment; })) << downs();
    }
    // No stop is called; the saved events and meta still hold everything.
    engine.reset();  // ended without its stop
    EXPECT_EQ(downs(), 2);
    EXPECT_TRUE(readMetaFile(project));
}

// A project file that cannot be saved with a fragment is told at once, once per take, with what
// its copy on disk keeps; the take goes on, and its movies stay whole for the stop.
TEST_F(EngineFixture, AFailedSaveWithAFragmentIsToldOnceAndTheTakeGoesOn)
{
    struct Case {
        const char* name;
        std::vector<const char*> blocked;  // made folders, so that these files cannot be replaced
        int blockedAfter;                  // fragments saved before that
        L10nKey told;
        bool whole;  // what is on disk at the stop is all the take has
    };
    // With blockedAfter 0 the file is blocked before its first save, so no copy ever exists. With
    // 1, a copy from the first fragment stays behind.
    const std::vector<Case> cases = {
        {"clicks after a saved copy", {"events.json"}, 1, L10nKey::warnSaveFailingKeepsClicks, false},
        {"clicks never saved", {"events.json"}, 0, L10nKey::warnSaveFailingNothingKept, false},
        // The facts do not change during a take without a camera: the copy holds them all.
        {"the facts after their first copy", {"meta.json"}, 1, L10nKey::warnSaveFailingKeepsCopy, true},
        {"both files, as when the disk has no inode left", {"events.json", "meta.json"}, 1,
         L10nKey::warnSaveFailingKeepsClicks, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::testing::TempDir d;
        const auto folder = d / "rec";
        writer = std::make_shared<FakeWriterState>();
        std::mutex toldMutex;
        std::vector<std::string> told;
        std::atomic<int> looks{0};
        auto engine = makeEngine();
        engine->recordCamera = engine->recordMic = false;
        engine->onWarning = [&](const std::string& text) {
            std::lock_guard lock(toldMutex);
            told.push_back(text);
        };
        // Read at the end of every look of the take's watch, after its saves.
        engine->freeSpace = [&](const std::filesystem::path&) {
            ++looks;
            return std::optional<uint64_t>(1'000'000'000'000);
        };
        const auto toldSoFar = [&] {
            std::lock_guard lock(toldMutex);
            return told;
        };
        ASSERT_TRUE(engine->start(folder));
        platform->screenOutput(pictureEngine(100.0));
        for (int fragment = 1; fragment <= 3; ++fragment) {
            SCOPED_TRACE(fragment);
            platform->pointerHandlers.onDown(100.0 + fragment, platform->pointer);
            // Replacing a file with a folder of the same name makes each later save of that file
            // fail.
            if (fragment == c.blockedAfter + 1)
                for (const char* file : c.blocked) {
                    std::filesystem::remove(folder / file);
                    ASSERT_TRUE(std::filesystem::create_directory(folder / file));
                }
            std::ofstream(folder / "raw.mov", std::ios::binary) << movieBytes(fragment);
            // The second look from now began after the fragment was written: it has saved.
            const int now = looks.load();
            ASSERT_TRUE(waitUntil([&] { return looks.load() >= now + 2; }));
            EXPECT_EQ(toldSoFar().size(), fragment > c.blockedAfter ? 1u : 0u) << "told at once, and only once";
        }
        // Failed saves warn but never ask for a stop.
        EXPECT_FALSE(engine->stopNeeded()) << "the take goes on";

        const std::vector<std::string> warnings = toldSoFar();
        ASSERT_EQ(warnings.size(), 1u);
        // The key is taken to begin with a placeholder, filled by the blocked file's name. The
        // head is that name plus the text up to the next placeholder; the tail is the text after
        // the last one.
        const std::string key = L10n::shared().t(c.told);
        const std::string head = std::string(c.blocked[0]) + key.substr(2, key.find("%@", 2) - 2);
        const std::string tail = key.substr(key.rfind("%@") + 2);
        // With both files blocked, the first entry, events.json, is the one named.
        EXPECT_TRUE(warnings[0].starts_with(head)) << warnings[0];
        EXPECT_TRUE(warnings[0].ends_with(tail)) << warnings[0];

        const auto result = engine->stop();
        // Only the meta-blocked case is ok, since its copy from the first fragment already holds
        // all the facts.
        EXPECT_EQ(result.ok, c.whole);
        EXPECT_TRUE(result.moviesWhole) << "the movies are whole";
        // The stop's own warning goes into its result, not through onWarning.
        EXPECT_EQ(toldSoFar().size(), 1u) << "the stop tells its own warning";
        // The take opens from the facts it hands over, whether or not "meta.json" holds them.
        ASSERT_TRUE(result.meta);
        // The meta handed back matches the engine's, even when meta.json could not be saved.
        EXPECT_EQ(result.meta, engine->meta());
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// What a statvfs reading says of the free room: a file system that reports no size at all
// (some FUSE ones) has unknown room, not none.
TEST(DiskFreeBytes, AReadingWithoutASizeIsUnknownRoom)
{
    struct Case {
        const char* name;
        unsigned long blocks, available, fragmentSize, blockSize;
        std::optional<uint64_t> free;
    };
    // Free bytes are available blocks times the fragment size, 250 × 4096. With a fragment size of
    // 0 the block size is used instead: 10 × 512 = 5120. A reading of 0 blocks is unknown room,
    // whatever the block size, while a full disk with blocks is 0.
    const Case cases[] = {
        {"an ordinary disk", 1000, 250, 4096, 4096, uint64_t{250} * 4096},
        {"a full disk", 1000, 0, 4096, 4096, uint64_t{0}},
        {"a FUSE file system without a size", 0, 0, 0, 4096, std::nullopt},
        {"a FUSE file system without a size or block size", 0, 0, 0, 0, std::nullopt},
        {"no fragment size: the block size counts", 1000, 10, 0, 512, uint64_t{5120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero-filled first, so fields the case does not set cannot change the result.
        struct statvfs reading{};
        reading.f_blocks = c.blocks;
        reading.f_bavail = c.available;
        reading.f_frsize = c.fragmentSize;
        reading.f_bsize = c.blockSize;
        EXPECT_EQ(freeBytesOf(reading), c.free);
    }
}

// A take on a file system without a size starts, and its watch does not stop it for room.
TEST_F(EngineFixture, AFileSystemWithoutASizeNeitherRefusesNorStopsTheTake)
{
    auto engine = makeEngine();
    std::atomic<int> readings{0};
    engine->freeSpace = [&](const std::filesystem::path&) {
        ++readings;
        // An all-zero reading gives unknown room, as the test above shows.
        struct statvfs fuse{};  // every count 0
        return freeBytesOf(fuse);
    };
    ASSERT_TRUE(engine->start(project));
    platform->screenOutput(pictureEngine(10.0));
    // Three readings show the watch looked repeatedly, not only at start.
    ASSERT_TRUE(waitUntil([&] { return readings.load() >= 3; })) << "the watch looked at the room";
    EXPECT_FALSE(engine->stopNeeded());
    const auto result = engine->stop();
    // The warning may be absent, hence value_or.
    EXPECT_EQ(result.warning.value_or("").find("almost full"), std::string::npos) << *result.warning;
}

// A start refused for room, or by a thread the system would not make, leaves no folder it made:
// neither the take's folder nor the parents it had to create; a parent that was there stays.
TEST_F(EngineFixture, ARefusedTakeRemovesTheFoldersItMade)
{
    // The error that a refused thread creation raises, EAGAIN, thrown from inside the platform's
    // factories rather than returned.
    auto noThread = [] { return std::system_error(EAGAIN, std::generic_category()); };
    struct Case {
        const char* name;
        std::function<void(CapturePlatform&)> platformFault;
        std::function<void(CaptureEngine&)> engineFault;
        int code;
    };
    // Each case fails the start at a different point, after the take's folders exist.
    const Case cases[] = {
        {"no room", {}, [](CaptureEngine& e) { e.freeSpace = [](auto&) { return std::optional<uint64_t>(1000); }; },
         static_cast<int>(CaptureErrorCode::notEnoughSpace)},
        {"no thread for the stream",
         [&](CapturePlatform& p) {
             p.makeStream = [&](const CaptureStreamConfiguration&) -> Result<std::unique_ptr<CaptureStream>> {
                 throw noThread();
             };
         },
         {}, static_cast<int>(CaptureErrorCode::threadNotStarted)},
        {"no thread for the hot key",
         [&](CapturePlatform& p) { p.makeHotKey = [&]() -> std::unique_ptr<MarkerHotKey> { throw noThread(); }; }, {},
         static_cast<int>(CaptureErrorCode::threadNotStarted)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::testing::TempDir d;
        writer = std::make_shared<FakeWriterState>();
        // The platform is copied, given its fault, then moved into the engine.
        CapturePlatform p = fakeCapturePlatform(platform);
        if (c.platformFault) c.platformFault(p);
        CaptureEngine engine(std::move(p), testing::fakeWriterFactory(writer, platform));
        if (c.engineFault) c.engineFault(engine);
        // Two parents, "new" and "parents", do not exist and must be created for the take.
        const Status started = engine.start(d / "new" / "parents" / "rec");
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().domain, "Zorvella");
        EXPECT_EQ(started.error().code, c.code);
        // Only the folders the start made are removed; the temp folder stays.
        EXPECT_TRUE(std::filesystem::exists(d.path())) << "the folder that was there stays";
        EXPECT_FALSE(std::filesystem::exists(d / "new")) << "the parents it made are gone";
        EXPECT_FALSE(platform->capturing);
        EXPECT_FALSE(platform->monitoring);
        EXPECT_FALSE(platform->hotKeyLive);
    }
    // A parent that existed is kept even when its take's folder goes.
    zv::testing::TempDir d;
    // "there" exists beforehand, so only "made" and "rec" are the start's to remove.
    std::filesystem::create_directories(d / "there");
    auto engine = makeEngine();
    engine->freeSpace = [](auto&) { return std::optional<uint64_t>(1000); };
    ASSERT_FALSE(engine->start(d / "there" / "made" / "rec"));
    EXPECT_TRUE(std::filesystem::exists(d / "there"));
    EXPECT_FALSE(std::filesystem::exists(d / "there" / "made"));
}

// A thread the system would not make fails the start with a clear message, in the interface
// language, with the system's reason; the program goes on.
TEST_F(EngineFixture, AThreadThatCannotBeMadeFailsTheStartWithAClearMessage)
{
    CapturePlatform p = fakeCapturePlatform(platform);
    p.makeStream = [](const CaptureStreamConfiguration&) -> Result<std::unique_ptr<CaptureStream>> {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    CaptureEngine engine(std::move(p), testing::fakeWriterFactory(writer, platform));
    const Status started = engine.start(project);
    ASSERT_FALSE(started);
    // The system's text for EAGAIN appears in brackets after the interface's sentence.
    EXPECT_EQ(L10n::shared().describe(started.error()),
              "The recording could not start: the system refused to start a thread (Resource temporarily unavailable).");
    // The writer was started before the stream was made, so the failure cancels it.
    EXPECT_EQ(platform->callLog().back(), "writer.cancel") << "the writer that was up is taken down";
}

}  // namespace
}  // namespace zv
