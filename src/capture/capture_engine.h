#pragma once
// One take: the screen and the system sound into "raw.mov", the camera and the microphone into
// "aux.mov", the pointer events and markers into the tracker, and the facts of the recording
// (RecordingMeta), in one project folder.
//
// Use: create one engine per take, set the configuration fields, call start() on a worker
// thread (it blocks until pictures flow), read indicatorStyle(), regionTL(),
// primaryPointHeight() and cameraSession(), and later call stop() (also off the main thread). An engine dropped without being stopped takes
// down whatever is up (hot key, pointer monitor, stream, writer), and no callback reaches it
// afterwards; so does a start that fails half-way.
//
// Threads: screen samples arrive on the stream's picture thread, sound on its sound thread,
// camera pictures on "capture.cam" and microphone sound on "capture.mic",
// pointer events on the pointer monitor's thread and markers on the hot key's thread (these two
// play the role of the main thread for the tracker). `lock_` guards the session-start fields
// while samples flow; when both are held, `lock_` is taken before the tracker's lock, and the
// tracker never takes `lock_`. onClick always runs on the main thread (runOnMain).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>
#include <sys/statvfs.h>

#include "base/error.h"
#include "capture/capture_region.h"
#include "capture/mouse_tracker.h"
#include "l10n/l10n_key.h"
#include "media/live_movie_writer.h"
#include "model/recording_files.h"
#include "platform/capture_platform.h"
#include "platform/device_capture_session.h"

namespace zv {

inline constexpr const char* kCaptureDomain = "Zorvella";

enum class CaptureErrorCode : int {
    noShareableContent = 1,  // the X display cannot be read
    noDisplay = 2,           // no monitor to record
    rawWriterNotStarted = 4, // "raw.mov" did not start and gave no reason
    folderHoldsTake = 5,     // the folder already holds a recording; nothing was touched
    notEnoughSpace = 6,      // too little free room for the take's first fragments; nothing was written
    threadNotStarted = 7,    // the system would not start one of the take's threads
};

// Bytes free to an ordinary user on the file system that holds `path`; none when unreadable or
// unknown.
std::optional<uint64_t> diskFreeBytes(const std::filesystem::path& path);
// The free room a statvfs reading tells: none for a file system that reports no size at all
// (some FUSE file systems), whose free room is unknown rather than nothing.
std::optional<uint64_t> freeBytesOf(const struct ::statvfs& reading);
using FreeSpaceProbe = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;

// The failure of a take whose thread the system would not start (std::thread and std::jthread
// throw `e`): told in the interface language with the system's reason.
Error threadNotStartedError(const std::system_error& e);

// A byte count as the interface shows it: "12.3 MB", "1.5 GB" (decimal units).
std::string diskSizeText(uint64_t bytes);

using LiveWriterFactory =
    std::function<Result<std::unique_ptr<LiveMediaWriter>>(const std::filesystem::path&, const LiveMovieSettings&)>;

// The real "raw.mov" writer: LiveMovieWriter.
LiveWriterFactory liveMovieWriterFactory();

// A data output of the camera and microphone session; samples are routed by which output
// delivered them.
struct CaptureOutput {
    CaptureMediaType mediaType = CaptureMediaType::video;
};

// One camera picture or microphone block as it reaches the engine.
struct AuxSample {
    double presentationSeconds = 0;  // capture clock
    std::optional<CaptureFrame> image;  // camera
    std::vector<float> interleaved;  // microphone, 48 kHz stereo float
};

class CaptureEngine {
public:
    using IndicatorStyle = CaptureIndicatorStyle;

    // What a stopped take gives back.
    struct StopResult {
        int frames = 0;       // screen pictures handed to the "raw.mov" writer
        int clicks = 0;       // counted clicks of the saved events; 0 when they were not saved
        double sizeMB = 0;    // size of "raw.mov" in MiB; 0 when unreadable
        bool ok = false;      // pictures were written and "raw.mov" finished
        std::optional<std::string> warning;  // the warnings joined with "\n"; none when there are none
        // Pictures were written and both movies are whole ("raw.mov" finished; "aux.mov" finished
        // or never started): the take can be opened, even when `ok` is false because clicks or
        // the facts of the recording could not be saved.
        bool moviesWhole = false;
        // What "meta.json" holds, or would hold when it could not be saved: a take whose movies
        // are whole opens from these facts.
        std::optional<RecordingMeta> meta{};

        bool operator==(const StopResult&) const = default;
    };

    explicit CaptureEngine(CapturePlatform platform, LiveWriterFactory writerFactory = liveMovieWriterFactory());
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Configuration, set before start().
    bool recordCamera = true;
    bool recordMic = true;
    std::optional<std::string> preferredCameraID;
    std::optional<std::string> preferredMicID;
    std::optional<uint32_t> preferredDisplayID;
    bool smoothCursor = false;  // leave the system pointer out of the pictures
    std::function<void()> onClick;
    // Every camera picture as it arrives, on the camera thread, before it is written; must not
    // block (the live preview keeps a handle on the newest).
    std::function<void(const CaptureFrame&)> onCameraPicture;
    std::optional<ContentFilter> customFilter;
    std::string zoomMode = "auto";
    // Frames per second of the grabs (60; lower for benchmarks and slow machines).
    int fps = 60;
    // How the free room of the take's folder is read (statvfs; tests give their own).
    FreeSpaceProbe freeSpace = diskFreeBytes;
    // Called once, on the engine's watch thread, when the take cannot go on: a movie's writer
    // failed, or the disk is about to fill. The owner then stops the take as for its Stop.
    std::function<void()> onStopNeeded;
    // Called at most once per take, on the engine's watch thread, with a text in the interface
    // language, when the take records on through a problem the user should hear of now: a save
    // of "events.json" or "meta.json" with a fragment failed (the text says what is kept).
    std::function<void(const std::string&)> onWarning;

    // Brings the take up; blocks until capture has started. Called once per engine. A start that
    // fails takes down what it brought up and removes the folders and take files it made.
    Status start(const std::filesystem::path& projectDir);
    // Whether the disk of `projectDir` has room for the take's first fragments, judged as start()
    // judges it (the recorded region and the devices as configured now); start() checks again.
    // Fails with notEnoughSpace; unknown free room passes.
    Status checkRoom(const std::filesystem::path& projectDir);
    // Ends the take: stops every source, finishes (or abandons) both movies, writes
    // "events.json" and "meta.json" and tells what went wrong. Never fails; called once, after
    // start() (a second call gives the first result).
    StopResult stop();

    // True once the take has to stop by itself (see onStopNeeded); any thread.
    bool stopNeeded() const { return stopNeeded_.load(); }

    IndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    CaptureRect regionTL() const { return regionTL_; }
    double primaryPointHeight() const { return primaryPointHeight_; }
    const std::optional<RecordingMeta>& meta() const { return meta_; }
    const std::optional<std::filesystem::path>& projectDir() const { return projectDir_; }
    MouseTracker& mouse() { return *mouse_; }
    // The running camera and microphone session; null when the take records neither.
    DeviceCaptureSession* cameraSession() const { return cameraSession_.get(); }

    // Sample entry points of the stream (public for the stream's outputs and for tests).
    void handleScreenSample(ScreenSample sample);
    void handleSystemAudioSample(AudioSample sample);
    // The marker hot key's handler: records a "mark" at `t` (capture clock) where the pointer
    // was when the key went down, `at`, and reports it.
    void recordHotKeyMark(double t, ScreenPoint at);
    // A camera picture or microphone block from `output` (camOutput() or micOutput()); others
    // are ignored.
    void handleAuxSample(const CaptureOutput* output, AuxSample sample);

    // Read after the stream has stopped (or for tests).
    int frameCount() const { return frameCount_.load(); }
    int sysAudioSamples() const { return sysAudioSamples_.load(); }
    int micAudioSamples() const { return micAudioSamples_.load(); }
    bool sessionStarted() const;
    double startSeconds() const;
    bool auxStarted() const;
    double auxStartSeconds() const;
    const std::vector<std::string>& setupWarnings() const { return setupWarnings_; }
    const CaptureOutput* camOutput() const { return camOutput_.get(); }
    const CaptureOutput* micOutput() const { return micOutput_.get(); }

private:
    // Camera and microphone set-up of the take ("aux.mov"); never fails, records its problems in
    // setupWarnings_. Called by start() once "raw.mov" is writing and the stream is prepared; the
    // session it makes is started by start() just before the stream.
    void setupAux(const std::filesystem::path& projectDir);
    Status startTake(const std::filesystem::path& projectDir);
    // The bytes the take's first fragments and project files need, for a region of this pixel
    // size at the configured rate and devices.
    uint64_t roomNeeded(int pixelWidth, int pixelHeight) const;
    Status checkRoomFor(const std::filesystem::path& projectDir, uint64_t need) const;
    // After a failed start: removes the take files start() wrote and the folders it created.
    void removeWhatStartMade();
    // Takes down everything start() brought up, in reverse order; safe to call more than once.
    void tearDown();
    // The watch thread of a running take: a few times a second it looks at the movies and the
    // free room of the folder; it saves the project files whenever a fragment has reached the
    // disk and asks for the stop when the take cannot go on. Ended (joined) by stop and teardown.
    void startWatch(double expectedRawBytesPerSecond, double expectedAuxBytesPerSecond);
    void endWatch();
    void watchOnce();
    void needStop();
    // Writes "events.json" and "meta.json" as they stand now (atomically); on the watch thread.
    void saveProjectFilesSoFar();
    // The first failed save of the take is told through onWarning, with what the copy on disk
    // keeps (`kept`: a warning key that takes the file's name and the reason).
    void warnSaveFailed(std::string_view fileName, const Error& error, L10nKey kept);

    struct Life;

    CapturePlatform platform_;
    LiveWriterFactory writerFactory_;
    std::shared_ptr<Life> life_;  // lets queued main-thread calls see that the engine is gone

    std::optional<std::filesystem::path> projectDir_;
    std::unique_ptr<CaptureStream> stream_;
    std::unique_ptr<LiveMediaWriter> writer_;
    bool hasVideoInput_ = false;
    bool hasAudioInput_ = false;
    std::vector<std::string> setupWarnings_;

    // Camera and microphone: the session, its outputs and "aux.mov". Set up by start() before
    // any sample flows and left alone until stop().
    std::shared_ptr<CaptureOutput> camOutput_;
    std::shared_ptr<CaptureOutput> micOutput_;
    std::unique_ptr<LiveMediaWriter> auxWriter_;
    bool hasAuxVideoInput_ = false;
    bool hasAuxAudioInput_ = false;
    std::unique_ptr<DeviceCaptureSession> cameraSession_;

    mutable std::mutex lock_;
    bool sessionStarted_ = false;
    double startSeconds_ = 0;
    bool auxStarted_ = false;
    double auxStartSeconds_ = 0;

    std::atomic<int> frameCount_{0};       // written only by the picture thread
    std::atomic<int> sysAudioSamples_{0};  // written only by the sound thread
    std::atomic<int> micAudioSamples_{0};  // written only by the microphone thread
    std::optional<RecordingMeta> meta_;
    std::unique_ptr<MouseTracker> mouse_;
    std::unique_ptr<MarkerHotKey> hotKey_;
    bool hotKeyInstalled_ = false;
    IndicatorStyle indicatorStyle_ = IndicatorStyle::none;
    CaptureRect regionTL_;
    double primaryPointHeight_ = 0;
    bool started_ = false;
    std::vector<std::filesystem::path> createdFolders_;  // by start(), innermost last
    std::optional<StopResult> stopResult_;

    // The watch thread and what it found; what it writes is read by stop() once it has ended.
    std::thread watch_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchEnds_ = false;
    std::atomic<bool> stopNeeded_{false};
    struct Movie {
        double expectedRate = 0;     // bytes per second expected before it has written a fragment
        uint64_t baseBytes = 0;      // its size when the take came up (the header)
        uint64_t bytes = 0;          // its size at the last look
        uint64_t largestGrowth = 0;  // the most it grew between two looks: about one fragment
        bool grown = false;
    };
    struct Watch {
        std::chrono::steady_clock::time_point begun;
        Movie raw, aux;
        uint64_t eventsFileBytes = 0;  // size of the last "events.json" written
        bool auxOffsetSaved = false;
        std::optional<std::vector<MouseEvent>> savedEvents;  // the last list written during the take
        std::optional<RecordingMeta> savedMeta;              // the last facts written during the take
        std::optional<uint64_t> lowFree;  // the free room that stopped the take, when it did
        bool saveFailureTold = false;      // onWarning was called for a failed save
    } watchState_;
};

// True when `projectDir` already holds a take: "meta.json", "events.json", or a "raw.mov" that
// holds media (a movie fragment or media data). An empty or header-only leftover does not count.
bool folderHoldsTake(const std::filesystem::path& projectDir);

}  // namespace zv
