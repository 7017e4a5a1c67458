// The camera and microphone part of a take, and stopping it, on fake devices and writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <sys/resource.h>

#include "base/json_coding.h"
#include "capture/capture_engine.h"
#include "capture/english_interface.h"
#include "capture/fake_writer.h"
#include "l10n/l10n.h"
#include "model/project_file_names.h"
#include "platform/fake_capture_devices.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using testing::FakeWriterState;

// One 1920 by 1080 display at the origin with scale 1.0, large enough that every screen picture
// below falls inside it.
ShareableContent oneMonitor()
{
    ShareableContent c;
    c.rootWidth = 1920;
    c.rootHeight = 1080;
    c.displays.push_back(CaptureDisplay{11, "HDMI-1", 1920, 1080, {0, 0, 1920, 1080}, 1.0});
    return c;
}

// A tiny 4 by 4 screen picture stamped at `t`; only its time matters to the engine's timing rules.
ScreenSample picture(double t)
{
    ScreenSample s;
    s.image = CaptureFrame{RgbaBuffer(4, 4)};
    s.presentationSeconds = t;
    return s;
}

// A block of 960 interleaved samples at a constant level, so it never counts as silence; stamped
// at `t`.
AudioSample sound(double t)
{
    AudioSample a;
    a.interleaved.assign(960, 0.1f);
    a.presentationSeconds = t;
    return a;
}

// An 8 by 6 camera picture at `t`; the size is unrelated to the 1280 by 720 the device reports.
CameraFrame cameraFrame(double t) { return CameraFrame{CaptureFrame{RgbaBuffer(8, 6)}, t}; }

// Text for `key` in whatever language the shared localizer is set to when called, so expected
// warnings follow the current language.
std::string t(L10nKey key) { return L10n::shared().t(key); }

struct AuxFixture : ::testing::Test {
    testing::InterfaceLanguage english;  // the texts below are the English ones
    // Fake platform state: it records the call log and lets a test push screen and audio buffers,
    // pointer presses and hotkey marks.
    std::shared_ptr<FakeCaptureState> platform = std::make_shared<FakeCaptureState>();
    std::shared_ptr<FakeDeviceState> devices = std::make_shared<FakeDeviceState>();
    std::shared_ptr<FakeWriterState> raw = std::make_shared<FakeWriterState>();
    std::shared_ptr<FakeWriterState> aux = std::make_shared<FakeWriterState>();
    // Read through `this` when the engine creates "aux.mov", so a test can change it after
    // makeEngine.
    bool auxCreateFails = false;
    // Counts only attempts to create "aux.mov", including failed ones.
    int auxWritersMade = 0;
    zv::testing::TempDir dir;
    std::filesystem::path project = dir / "rec_20260101_120000";

    AuxFixture()
    {
        platform->content = oneMonitor();
        devices->cameras = {CaptureDevice{"/dev/v4l/by-id/usb-cam-video-index0", "USB Camera", "/dev/video2"},
                            CaptureDevice{"/dev/video4", "Other Camera", "/dev/video4"}};
        devices->microphones = {CaptureDevice{"alsa_input.usb", "USB Microphone", "alsa_input.usb"},
                                CaptureDevice{"alsa_input.pci", "Built-in Audio", "alsa_input.pci"}};
    }

    // Builds an engine over the fakes as they are now. The two writer factories capture `raw` and
    // `aux` at this call, so a test that replaces those states must do so before calling this.
    std::unique_ptr<CaptureEngine> makeEngine()
    {
        CapturePlatform p = fakeCapturePlatform(platform);
        installFakeDevices(p, devices, platform);
        auto rawFactory = testing::fakeWriterFactory(raw, platform);
        auto auxFactory = testing::fakeWriterFactory(aux, platform);
        // Sends every target except "aux.mov" to the raw writer's state and counts each "aux.mov"
        // request before deciding whether it fails.
        LiveWriterFactory factory = [=, this](const std::filesystem::path& target,
                                              const LiveMovieSettings& settings) -> Result<std::unique_ptr<LiveMediaWriter>> {
            if (target.filename() != "aux.mov") return rawFactory(target, settings);
            ++auxWritersMade;
            if (auxCreateFails) return fail("Zorvella.Media", 1, "cannot create");
            return auxFactory(target, settings);
        };
        return std::make_unique<CaptureEngine>(std::move(p), std::move(factory));
    }

    // Starts the take and delivers its first screen picture (and one sound block) at `t0`.
    void startWithPicture(CaptureEngine& engine, double t0 = 100.0)
    {
        ASSERT_TRUE(engine.start(project));
        platform->screenOutput(picture(t0));
        platform->audioOutput(sound(t0));
    }
    void camera(double t) { devices->cameraOutput(cameraFrame(t)); }
    void mic(double t) { devices->microphoneOutput(sound(t)); }
    // "raw.mov" as a take leaves it once one whole fragment has reached the disk.
    // Waits until "events.json" holds `downs` presses (the watch saves them with a fragment).
    bool waitUntilSaved(size_t downs) const
    {
        // Polls every 5 ms for up to 60 s, because the saving of events.json is not tied to any
        // call the test makes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto events = readEventsFile(project);
            // Counts only "down" entries, so a saved mark never satisfies the wait.
            if (events && static_cast<size_t>(std::count_if(events->begin(), events->end(), [](const MouseEvent& e) {
                              return e.type == "down";
                          })) == downs)
                return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void leaveWholeFragment() const
    {
        // The explicit length 36 keeps the embedded zero bytes that would otherwise end the string
        // at its first character.
        std::ofstream(project / "raw.mov", std::ios::binary)
            << std::string("\0\0\0\x08" "ftyp" "\0\0\0\x08" "moov" "\0\0\0\x08" "moof" "\0\0\0\x0c" "mdat" "abcd", 36);
    }
};

// Runs one start per case over fresh device and writer states, and checks the warnings, which of
// camera and microphone stay on, whether a camera session runs, and the tracks and settings given
// to "aux.mov".
TEST_F(AuxFixture, SetUpOverDeviceStates)
{
    struct Case {
        const char* name;
        bool wantCamera = true, wantMic = true;
        bool noCameras = false, noMicrophones = false;
        Status cameraOpen = {}, micOpen = {};
        bool cameraTakesOutput = true;
        bool auxCreateFails = false, auxStartFails = false;
        std::vector<L10nKey> warnings;
        bool recordCamera, recordMic;
        bool session;     // a running session and a writing "aux.mov"
        bool video, audio;  // tracks of "aux.mov"
    };
    // An access-denied open gives the matching "denied" warning; an unusable (busy) device gives
    // the matching "init" warning.
    const Status denied = fail(kCaptureDeviceDomain, static_cast<int>(CaptureDeviceError::accessDenied), "EACCES");
    const Status busy = fail(kCaptureDeviceDomain, static_cast<int>(CaptureDeviceError::unusable), "EBUSY");
    // Warnings come in a fixed order: in "camera busy, microphone refused" the microphone's denial
    // comes before the camera's init warning. A failed writer keeps both wishes on but leaves no
    // session, and a camera that refuses its output drops only the video track, without a warning.
    const std::vector<Case> cases = {
        {.name = "both", .warnings = {}, .recordCamera = true, .recordMic = true, .session = true, .video = true, .audio = true},
        {.name = "neither wanted", .wantCamera = false, .wantMic = false, .warnings = {}, .recordCamera = false,
         .recordMic = false, .session = false, .video = false, .audio = false},
        {.name = "no devices", .noCameras = true, .noMicrophones = true,
         .warnings = {L10nKey::warnNoCameraDevice, L10nKey::warnNoMicDevice}, .recordCamera = false, .recordMic = false,
         .session = false, .video = false, .audio = false},
        {.name = "camera refused, microphone fine", .cameraOpen = denied, .warnings = {L10nKey::warnCameraDenied},
         .recordCamera = false, .recordMic = true, .session = true, .video = false, .audio = true},
        {.name = "both refused", .cameraOpen = denied, .micOpen = denied,
         .warnings = {L10nKey::warnCameraDenied, L10nKey::warnMicDenied}, .recordCamera = false, .recordMic = false,
         .session = false, .video = false, .audio = false},
        {.name = "camera busy, microphone refused", .cameraOpen = busy, .micOpen = denied,
         .warnings = {L10nKey::warnMicDenied, L10nKey::warnCamInit}, .recordCamera = false, .recordMic = false,
         .session = false, .video = false, .audio = false},
        {.name = "microphone busy", .micOpen = busy, .warnings = {L10nKey::warnMicInit}, .recordCamera = true,
         .recordMic = false, .session = true, .video = true, .audio = false},
        {.name = "only the microphone wanted", .wantCamera = false, .warnings = {}, .recordCamera = false,
         .recordMic = true, .session = true, .video = false, .audio = true},
        {.name = "camera output refused", .cameraTakesOutput = false, .warnings = {}, .recordCamera = true,
         .recordMic = true, .session = true, .video = false, .audio = true},
        {.name = "writer not created", .auxCreateFails = true, .warnings = {L10nKey::warnAuxCreate},
         .recordCamera = true, .recordMic = true, .session = false, .video = false, .audio = false},
        {.name = "writer not started", .auxStartFails = true, .warnings = {L10nKey::warnAuxCreate},
         .recordCamera = true, .recordMic = true, .session = false, .video = false, .audio = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fake devices with one camera and one microphone unless the case
        // removes them.
        devices = std::make_shared<FakeDeviceState>();
        if (!c.noCameras) devices->cameras = {CaptureDevice{"cam", "Camera", "/dev/video0"}};
        if (!c.noMicrophones) devices->microphones = {CaptureDevice{"mic", "Mic", "mic"}};
        devices->cameraOpen = c.cameraOpen;
        devices->microphoneOpen = c.micOpen;
        devices->cameraTakesOutput = c.cameraTakesOutput;
        devices->cameraWidth = 1280;
        devices->cameraHeight = 720;
        // New writer states before makeEngine, because the factories capture the pointers when the
        // engine is built.
        aux = std::make_shared<FakeWriterState>();
        aux->startResult = !c.auxStartFails;
        auxCreateFails = c.auxCreateFails;
        auxWritersMade = 0;
        raw = std::make_shared<FakeWriterState>();
        zv::testing::TempDir folder;
        project = folder / "rec";
        std::filesystem::create_directories(project);
        // A stale "aux.mov" shows whether the engine replaces an old file: it must be gone exactly
        // when a writer was requested.
        std::ofstream(project / "aux.mov") << "left from an earlier attempt";

        auto engine = makeEngine();
        engine->recordCamera = c.wantCamera;
        engine->recordMic = c.wantMic;
        ASSERT_TRUE(engine->start(project));
        std::vector<std::string> expected;
        for (L10nKey k : c.warnings) expected.push_back(t(k));
        EXPECT_EQ(engine->setupWarnings(), expected);
        EXPECT_EQ(engine->recordCamera, c.recordCamera);
        EXPECT_EQ(engine->recordMic, c.recordMic);
        EXPECT_EQ(engine->cameraSession() != nullptr, c.session);
        if (c.session) {
            EXPECT_TRUE(engine->cameraSession()->running());
            EXPECT_EQ(aux->target, project / "aux.mov");
            EXPECT_EQ(aux->settings.video, c.video);
            EXPECT_EQ(aux->settings.audio, c.audio);
            EXPECT_TRUE(aux->settings.fragmented);
            if (c.video) {
                EXPECT_EQ(aux->settings.width, 1280);
                EXPECT_EQ(aux->settings.height, 720);
                EXPECT_EQ(aux->settings.videoBitRate, 10'000'000);
            }
            if (c.audio) {
                EXPECT_EQ(aux->settings.sampleRate, 48000);
                EXPECT_EQ(aux->settings.channels, 2);
                EXPECT_EQ(aux->settings.audioBitRate, 160'000);
            }
        }
        // A writer was requested whenever a session runs or the create or start of "aux.mov"
        // failed; in every other case the factory is never called.
        const bool outputs = c.session || c.auxCreateFails || c.auxStartFails;
        EXPECT_EQ(std::filesystem::exists(project / "aux.mov"), !outputs) << "an old file goes once a writer is made";
        EXPECT_EQ(auxWritersMade, outputs ? 1 : 0);
    }
}

// The preferred camera is matched by identifier. The microphone's preferred identifier matches no
// device, so the first listed microphone is opened.
TEST_F(AuxFixture, SetUpOrderAndChosenDevices)
{
    auto engine = makeEngine();
    engine->preferredCameraID = "/dev/video4";
    engine->preferredMicID = "gone since";
    ASSERT_TRUE(engine->start(project));
    EXPECT_EQ(devices->openedCamera, "/dev/video4");
    EXPECT_EQ(devices->openedMicrophone, "alsa_input.usb") << "an unknown identifier means the default";
    // The stream is ready to grab before the camera and the microphone open; all three start
    // together, last, so that the first picture and the first sound are of one moment.
    const std::vector<std::string> expected = {
        "content",       "writer.create",          "writer.start",          "stream.create",
        "stream.addScreenOutput", "stream.addAudioOutput", "stream.prepare", "camera.open",
        "mic.open",      "writer.create",          "writer.start",          "pointer.start",
        "hotkey.install", "camera.start",          "mic.start",             "stream.start"};
    // The raw writer is created and started before the stream exists. The second writer pair is
    // "aux.mov", made after both devices open. The camera, microphone and stream start last, in
    // that order, after the pointer watch and hotkey.
    EXPECT_EQ(platform->callLog(), expected);
}

// Camera and microphone buffers are ignored until a screen picture has arrived. The first one
// after it fixes the origin of "aux.mov", and later buffers are kept only if they are not older
// than that origin, within a small tolerance.
TEST_F(AuxFixture, BuffersStartTheFileAfterTheFirstScreenPicture)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->start(project));
    camera(99.0);  // before the first complete screen picture: dropped
    mic(99.5);
    EXPECT_FALSE(aux->sessionOrigin);
    platform->screenOutput(picture(100.0));
    camera(100.02);  // starts the file
    // The origin is the first camera time after the screen picture, 100.02, not the screen
    // picture's 100.0.
    ASSERT_EQ(aux->sessionOrigin, 100.02);
    EXPECT_TRUE(engine->auxStarted());
    // 50 microseconds early is kept and 1 ms early is dropped, so the tolerance lies between the
    // two.
    mic(100.02 - 0.00005);  // within the tolerance: kept
    mic(100.02 - 0.001);    // older than the file: dropped
    mic(100.05);
    camera(100.06);
    // Kept: camera 100.02 and 100.06, microphone 100.01995 and 100.05; buffers at 99.0, 99.5 and
    // 100.019 were dropped.
    EXPECT_EQ(aux->frames.size(), 2u);
    ASSERT_EQ(aux->audio.size(), 2u);
    EXPECT_DOUBLE_EQ(aux->audio[0].first, 100.02 - 0.00005);
    EXPECT_EQ(engine->micAudioSamples(), 2);

    // Buffers from an output the engine does not know are ignored; the microphone is counted
    // only when its append succeeds; a busy input drops.
    CaptureOutput stranger{CaptureMediaType::audio};
    // Neither a buffer from an unknown output nor one with no output changes the counts checked
    // below.
    engine->handleAuxSample(&stranger, AuxSample{100.1, std::nullopt, std::vector<float>(96, 0.f)});
    engine->handleAuxSample(nullptr, AuxSample{100.1, std::nullopt, std::vector<float>(96, 0.f)});
    // A failed append is not counted as a microphone sample.
    aux->audioAppendResult = false;
    mic(100.2);
    aux->audioAppendResult = true;
    // With neither input ready, the next microphone block and camera picture are dropped, leaving
    // both counts unchanged.
    aux->audioReady = false;
    aux->videoReady = false;
    mic(100.3);
    camera(100.3);
    EXPECT_EQ(aux->frames.size(), 2u);
    EXPECT_EQ(engine->micAudioSamples(), 2);
}

// With the camera off, the microphone starts "aux.mov". Its first block at 99.9 against the first
// screen picture at 100.0 gives an offset of 99.9 minus 100.0, that is -0.1.
TEST_F(AuxFixture, AMicrophoneBufferOlderThanTheFirstPictureGivesANegativeOffset)
{
    auto engine = makeEngine();
    engine->recordCamera = false;
    startWithPicture(*engine, 100.0);
    mic(99.9);  // heard before the picture, delivered after it
    const auto result = engine->stop();
    EXPECT_TRUE(result.ok);
    auto meta = readMetaFile(project);
    ASSERT_TRUE(meta) << meta.error().description;
    ASSERT_TRUE(meta->auxOffset);
    EXPECT_NEAR(*meta->auxOffset, -0.1, 1e-9);
    EXPECT_EQ(aux->status, LiveWriterStatus::completed);
}

// "meta.json" gets the offset while the take runs, as soon as the first camera picture is
// written: a take that ends without its stop still lines the camera up.
TEST_F(AuxFixture, TheOffsetReachesMetaJsonAsSoonAsItIsKnown)
{
    // The camera picture at 100.25 against the screen picture at 100.0 gives an offset of 0.25.
    auto engine = makeEngine();
    startWithPicture(*engine, 100.0);
    camera(100.25);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A missing or unreadable meta.json counts as no offset yet.
    auto offset = [&] {
        auto meta = readMetaFile(project);
        return meta ? meta->auxOffset : std::nullopt;
    };
    while (!offset() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Destroying the engine without stop shows that the offset was already on disk and not written
    // during the stop.
    engine.reset();  // ended without its stop
    ASSERT_TRUE(offset()) << "no offset in meta.json before the stop";
    EXPECT_NEAR(*offset(), 0.25, 1e-9);
}

// Runs start and stop once per case over fresh platform and writer states, with the camera off so
// the microphone alone drives "aux.mov". It checks counts, success, the joined warning, the
// offset, the saved events and that both writers are closed.
TEST_F(AuxFixture, StopOverTakeStates)
{
    struct Case {
        const char* name;
        std::string zoomMode = "auto";
        bool frames = true;
        bool systemSound = true;
        bool micSound = true;
        std::vector<std::string> events;  // "down" / "mark"
        bool rawFinishFails = false;
        std::optional<Error> rawError = {};
        bool rawFragment = false;  // "raw.mov" holds a whole fragment
        bool auxFinishFails = false;
        bool noDevices = false;
        // Expected.
        int clicks;
        bool ok;
        std::vector<std::string> warnings;
        bool auxOffset;
    };
    // In "auto" every press and mark counts as a click, in "manual" only marks do. Missing clicks
    // or sound give warnings but still succeed; a missing picture or a failed raw writer does not.
    // Whether the raw file holds a whole fragment chooses between the two finalize warnings, and a
    // writer failure without an error text shows "?".
    const std::vector<Case> cases = {
        {.name = "clean", .events = {"down"}, .clicks = 1, .ok = true, .warnings = {}, .auxOffset = true},
        {.name = "manual counts marks only", .zoomMode = "manual", .events = {"down", "mark", "down"}, .clicks = 1,
         .ok = true, .warnings = {}, .auxOffset = true},
        {.name = "auto counts downs and marks", .events = {"down", "mark", "down"}, .clicks = 3, .ok = true,
         .warnings = {}, .auxOffset = true},
        {.name = "no picture", .frames = false, .micSound = false, .events = {}, .clicks = 0, .ok = false,
         .warnings = {t(L10nKey::warnNoFrames)}, .auxOffset = false},
        {.name = "no click, no sound", .systemSound = false, .micSound = false, .events = {}, .clicks = 0, .ok = true,
         .warnings = {t(L10nKey::warnNoClicks), t(L10nKey::warnNoSystemAudio), t(L10nKey::warnNoMicAudio)},
         .auxOffset = false},
        {.name = "writer failed without a reason", .events = {"down"}, .rawFinishFails = true, .rawFragment = true,
         .clicks = 1, .ok = false, .warnings = {L10n::shared().format(L10nKey::warnFinalize, {std::string("?")})},
         .auxOffset = true},
        {.name = "writer failed with a reason", .events = {"down"}, .rawFinishFails = true,
         .rawError = Error{"Zorvella.Media", 3, "Cannot write the movie: File too large"}, .rawFragment = true,
         .clicks = 1, .ok = false,
         .warnings = {L10n::shared().format(L10nKey::warnFinalize, {std::string("Cannot write the movie: File too large")})},
         .auxOffset = true},
        // No fragment is promised where none was written.
        {.name = "writer failed before its first fragment", .events = {"down"}, .rawFinishFails = true,
         .rawError = Error{"Zorvella.Media", 3, "Cannot write the movie: File too large"}, .clicks = 1, .ok = false,
         .warnings = {L10n::shared().format(L10nKey::warnFinalizeNothingKept,
                                            {std::string("Cannot write the movie: File too large")})},
         .auxOffset = true},
        {.name = "aux did not finish", .events = {"down"}, .auxFinishFails = true, .clicks = 1, .ok = true,
         .warnings = {t(L10nKey::warnAuxFinalize)}, .auxOffset = true},
        {.name = "no devices", .events = {"mark"}, .noDevices = true, .clicks = 1, .ok = true,
         .warnings = {t(L10nKey::warnNoMicDevice)}, .auxOffset = false},
    };
    // `devices` is not renewed per case, so once "no devices" clears it, any case added after it
    // would also run without devices.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = std::make_shared<FakeCaptureState>();
        platform->content = oneMonitor();
        raw = std::make_shared<FakeWriterState>();
        raw->finishFails = c.rawFinishFails;
        raw->finishError = c.rawError;
        aux = std::make_shared<FakeWriterState>();
        aux->finishFails = c.auxFinishFails;
        // With the camera off, only the missing microphone is warned about.
        if (c.noDevices) devices->cameras.clear(), devices->microphones.clear();
        zv::testing::TempDir folder;
        project = folder / "rec";

        auto engine = makeEngine();
        engine->zoomMode = c.zoomMode;
        engine->recordCamera = false;
        ASSERT_TRUE(engine->start(project));
        // Written after start, so the engine's raw file is replaced by one holding a whole
        // fragment.
        if (c.rawFragment) leaveWholeFragment();
        if (c.frames) platform->screenOutput(picture(50.0));
        if (c.systemSound) platform->audioOutput(sound(50.0));
        // The microphone at 50.25 against the picture at 50.0 gives the expected offset of 0.25.
        if (c.micSound && !c.noDevices) mic(50.25);
        double at = 50.5;
        // Events are spaced 0.1 s apart from 50.5, after the picture, so none is dropped as too
        // early.
        for (const auto& e : c.events) {
            if (e == "mark") platform->hotKeyHandler(at, platform->pointer);
            else platform->pointerHandlers.onDown(at, platform->pointer);
            at += 0.1;
        }
        const auto result = engine->stop();
        EXPECT_EQ(result.frames, c.frames ? 1 : 0);
        EXPECT_EQ(result.clicks, c.clicks);
        EXPECT_EQ(result.ok, c.ok);
        std::string joined;
        // Expected warnings joined by newlines in the order listed, which is the order the stop
        // reports them.
        for (const auto& w : c.warnings) joined += (joined.empty() ? "" : "\n") + w;
        EXPECT_EQ(result.warning, c.warnings.empty() ? std::nullopt : std::optional<std::string>(joined));
        auto meta = readMetaFile(project);
        ASSERT_TRUE(meta) << meta.error().description;
        EXPECT_EQ(meta->auxOffset.has_value(), c.auxOffset);
        if (c.auxOffset) {
            EXPECT_NEAR(*meta->auxOffset, 0.25, 1e-9);
        }
        auto events = readEventsFile(project);
        ASSERT_TRUE(events);
        // Without a screen picture no event is saved, even if presses were made.
        EXPECT_EQ(events->size(), c.frames ? c.events.size() : 0u);
        EXPECT_NE(raw->status, LiveWriterStatus::writing) << "no writer is left open";
        EXPECT_NE(aux->status, LiveWriterStatus::writing);
        if (!c.noDevices && !c.micSound) {
            EXPECT_FALSE(std::filesystem::exists(project / "aux.mov")) << "a file that got nothing is abandoned";
        }
        // StopResult compares equal, so a second stop must give back the very same result.
        EXPECT_EQ(engine->stop(), result) << "a second stop gives the first result";
    }
}

// With no picture at all, the stop tears down in a fixed order and cancels both writers instead of
// finishing them, yet it still writes meta.json and an empty events list.
TEST_F(AuxFixture, StopTakesDownInOrderAndClosesAWriterThatGotNoPicture)
{
    auto engine = makeEngine();
    engine->recordCamera = false;
    ASSERT_TRUE(engine->start(project));
    const size_t before = platform->callLog().size();
    const auto result = engine->stop();
    EXPECT_FALSE(result.ok);
    const auto log = platform->callLog();
    // Only the calls made by stop, after those logged during start.
    const std::vector<std::string> stopCalls(log.begin() + static_cast<long>(before), log.end());
    // No camera call appears because the camera is off.
    EXPECT_EQ(stopCalls, (std::vector<std::string>{"hotkey.uninstall", "pointer.stop", "stream.stop", "mic.stop",
                                                   "writer.cancel", "writer.cancel"}));
    EXPECT_EQ(raw->status, LiveWriterStatus::cancelled);
    EXPECT_TRUE(std::filesystem::exists(project / "meta.json"));
    // The one-entry fallback ensures a failed read cannot pass as the empty list.
    EXPECT_EQ(readEventsFile(project).value_or(std::vector<MouseEvent>{{}}), std::vector<MouseEvent>{});
}

// A directory named events.json makes saving the events fail, while meta.json must still be
// written with its offset.
TEST_F(AuxFixture, ProjectFilesSurviveEachOthersFailure)
{
    auto engine = makeEngine();
    startWithPicture(*engine);
    EXPECT_TRUE(std::filesystem::exists(project / "meta.json")) << "written once the take starts";
    ASSERT_TRUE(std::filesystem::create_directory(project / "events.json"));  // cannot be replaced by a file
    platform->pointerHandlers.onDown(100.5, platform->pointer);
    camera(100.1);
    const auto result = engine->stop();
    // Clicks are counted from what reached events.json, so the failed save leaves none.
    EXPECT_EQ(result.clicks, 0) << "none is on disk";
    EXPECT_FALSE(result.ok) << "its click is lost: the take is not whole";
    ASSERT_TRUE(result.warning);
    EXPECT_TRUE(result.warning->starts_with("events.json could not be saved: ")) << *result.warning;
    // The microphone never sounded, so its warning comes last, after the failed save.
    EXPECT_TRUE(result.warning->ends_with("\n" + t(L10nKey::warnNoMicAudio))) << *result.warning;
    EXPECT_EQ(result.warning->find(t(L10nKey::warnNoClicks)), std::string::npos) << "a click was read";
    auto meta = readMetaFile(project);
    ASSERT_TRUE(meta) << "meta.json is written even though events.json failed";
    EXPECT_TRUE(meta->auxOffset);
}

// A full disk: the movie and both project files fail. The copies saved with the last fragment
// stay: "meta.json" is whole, "events.json" lacks the click made after it. The warning names the
// file, what its copy keeps and the reasons in the interface language; neither the folder's path
// nor developer wording is in it.
TEST_F(AuxFixture, AFullDiskIsToldInTheInterfaceLanguage)
{
    // One full-disk stop per interface language. The expected warning holds the finalize failure,
    // then on a new line the failed events.json with the fact that its copy keeps the clicks up to
    // the last fragment.
    struct Case {
        AppLanguage language;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {AppLanguage::en,
         "Video did not finalize cleanly: Cannot write the movie: No space left on device. The file may only play up "
         "to the last 5-second fragment.\nevents.json could not be saved: File too large. The copy saved with the "
         "last fragment keeps the clicks up to it; later clicks were lost."},
        {AppLanguage::es,
         "El vídeo no se cerró correctamente: No se puede escribir el vídeo: No queda espacio en el disco. Puede que "
         "el archivo solo se reproduzca hasta el último fragmento de 5 segundos.\nNo se pudo guardar events.json: El "
         "archivo es demasiado grande. La copia guardada con el último fragmento conserva los clics hasta él; los "
         "clics posteriores se perdieron."},
        {AppLanguage::zh,
         "视频未能正常收尾：无法写入视频:磁盘空间已满。文件可能只能播放到最后一个 5 秒片段。\n无法保存 events.json："
         "文件过大。随最后一个片段保存的副本保留了此前的点击；之后的点击已丢失。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        zv::testing::TempDir folder;
        project = folder / "rec";
        raw = std::make_shared<FakeWriterState>();
        raw->finishFails = true;
        raw->finishError = Error{"Zorvella.Media", 3, "Cannot write the movie: No space left on device"};
        // Set before the engine is made and reset afterwards, so the expected text and every later
        // test match.
        ASSERT_TRUE(L10n::shared().setLanguage(c.language));
        auto engine = makeEngine();
        engine->recordCamera = engine->recordMic = false;
        startWithPicture(*engine);
        // One click goes to disk with the fragment, the next comes after it.
        platform->pointerHandlers.onDown(100.5, platform->pointer);
        leaveWholeFragment();
        // The first click must be on disk with the fragment before the second, later one is made.
        ASSERT_TRUE(waitUntilSaved(1));
        platform->pointerHandlers.onDown(100.7, platform->pointer);
        CaptureEngine::StopResult result;
        {
            // The disk fills once the take runs: no file of more than a few bytes can be written.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
            rlimit full = limit;
            // A 16-byte file size limit makes the movie's finish and both project file writes fail
            // during the stop.
            full.rlim_cur = 16;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
            result = engine->stop();
            // Restored at once, so the later cases and tests can write files again.
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, previous);
        }
        ASSERT_TRUE(L10n::shared().setLanguage(AppLanguage::en));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.warning, c.warning);
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Every camera picture reaches the preview, even one dropped from the file, and the preview
// receives the pixels the device delivered rather than a copy.
TEST_F(AuxFixture, EveryCameraPictureReachesTheLivePreviewSharingItsPixels)
{
    auto engine = makeEngine();
    std::vector<CaptureFrame> seen;
    // Stores each picture the preview receives; the pixel check below depends on this copy keeping
    // the same pixel storage.
    engine->onCameraPicture = [&](const CaptureFrame& picture) { seen.push_back(picture); };
    ASSERT_TRUE(engine->start(project));
    camera(99.0);  // before the file starts: not written, still shown
    platform->screenOutput(picture(100.0));
    const CameraFrame frame = cameraFrame(100.02);
    devices->cameraOutput(frame);
    ASSERT_EQ(seen.size(), 2u);
    // A handle on the same pixels, not a copy.
    EXPECT_EQ(seen[1].pixels.data(), frame.image.pixels.data());
    // Only the picture after the first screen picture reached the file.
    EXPECT_EQ(aux->frames.size(), 1u);
}

}  // namespace
}  // namespace zv
