#pragma once
// Real-time movie writing for recordings: frames and sound arrive live from capture threads,
// are queued, and are encoded and written by the writer's own threads.
//
// The movie is written at its target from the first byte (never under another name), so a
// process that dies mid-take leaves a file behind. With `fragmented` set the QuickTime movie is
// cut into self-contained fragments (moof + mdat, at most `fragmentSeconds` long, each flushed
// to the file when complete): a killed or failed take plays up to its last whole fragment.
//
// Time: every timestamp given to the writer is in seconds on the capture clock
// (CLOCK_MONOTONIC). startSession(T) makes T the movie's time 0; samples before it are dropped.
// Video frames keep their own timestamps (variable frame rate). Sound is laid by timestamp: a
// gap in the timestamps is filled with silence, an overlap is cut from the new block, so the
// sound stays in step with the picture even when the source skips (QuickTime sound tracks
// cannot hold gaps).
//
// Failure: the first error (encoder, full disk, ...) leaves the writer `failed` with that
// error; later appends are refused. What was already written stays playable: a write that
// fails may have left the start of a fragment in the file, so a fragmented movie is cut back
// to the end of its last whole fragment, and nothing is written to it after that (not even
// when space comes back, nor at finish or cancel). Whatever the muxer had handed over whole
// before it failed for another reason than the file (memory) reaches the file first. A cut that
// the file system refuses is told in the error (and on stderr): the file then ends inside a
// fragment.
//
// Durability: each whole fragment is synced to the disk as soon as it is in the file, by the
// writer's own syncing thread (the appends never wait for the disk). A sync that fails (a
// failing disk) is a failed write: the file is cut back to the end of what the last sync that
// succeeded made durable, and nothing more is written. The finish writes what is left as a whole
// fragment and syncs it before it writes the movie's index, so an index that does not fit (or a
// power cut) never costs the take's last fragment. After a failed write, and on a cancel, the
// whole fragments the file keeps are synced too before finish() or cancel() returns: what the
// owner then tells of the file is on the disk.
//
// Starting: startWriting() throws std::system_error when the system will not make one of the
// writer's threads; the writer is then taken down by its destructor.
//
// Threads: appendVideo / appendAudio and the ready queries may be called from any thread
// (typically one capture thread per kind); the other operations belong to the owner's thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/types.h>

#include "base/error.h"
#include "base/rgba_buffer.h"

namespace zv {

// One captured picture: 8-bit pixels, rows top to bottom, held in an RgbaBuffer for its aligned
// storage; B, G, R, A bytes (cameras, X11 images as the server sends them) unless marked RGBA.
// Any size; an odd side loses its last row or column in the movie (yuv420p needs even sizes).
// The writer only reads the pixels, so a grabber may reuse a buffer once the writer has let go
// of it (RgbaBuffer::unique()).
struct CaptureFrame {
    RgbaBuffer pixels;
    PixelOrder order = PixelOrder::bgra;
};

struct LiveMovieSettings {
    bool video = true;
    int width = 0;   // pixels of the frames to come
    int height = 0;
    int fps = 60;    // expected frame rate, for the encoder's rate control
    int64_t videoBitRate = 40'000'000;
    double maxKeyframeSeconds = 2.0;
    bool audio = true;
    int sampleRate = 48000;
    int channels = 2;
    int64_t audioBitRate = 192'000;
    bool fragmented = true;
    double fragmentSeconds = 5.0;
    // Above 0: once the sound lags the newest picture by more than this many seconds with no
    // block queued, that stretch is laid as silence, and at the end the sound is laid on to the
    // last picture. The muxer writes no fragment before every track holds a sample, so a sound
    // source that never delivers (no sound server, a suspended output) would otherwise keep the
    // whole take in memory and out of the file. Sound that arrives later for that stretch is cut.
    double silenceAfterSeconds = 0;
    // Frames waiting for the encoder; a full queue makes videoReady() false.
    int videoQueueFrames = 8;
    // Sound blocks waiting for the encoder.
    int audioQueueBlocks = 200;
    // The FFmpeg muxer: "mov" (QuickTime), or "ipod" for an M4A sound file.
    std::string container = "mov";
};

// The file operations whose failures the writer must survive, replaceable so that tests can
// make them fail or watch them. Each returns as the system call does, with errno set on failure.
struct LiveMovieFileOps {
    std::function<ssize_t(int fd, const void* data, size_t bytes)> write;  // ::write: bytes written, or -1
    std::function<int(int fd, off_t length)> truncate;  // ::ftruncate
    std::function<int(int fd)> dataSync;                 // ::fdatasync
};

enum class LiveWriterStatus { unknown, writing, completed, failed, cancelled };

// What the capture engine needs of a writer; LiveMovieWriter is the real one, tests use fakes.
class LiveMediaWriter {
public:
    virtual ~LiveMediaWriter() = default;
    // Opens the encoders and the file at the target. False on failure; error() may then say why.
    virtual bool startWriting() = 0;
    // The movie's time origin (seconds); once, before the first append counts.
    virtual void startSession(double originSeconds) = 0;
    virtual bool videoReady() const = 0;
    // Waits up to `maxSeconds` for videoReady(), and tells it. A source that can hold its next
    // picture back (a screen grabber) waits here instead of losing the picture to a full queue.
    virtual bool waitForVideoRoom(double maxSeconds)
    {
        (void)maxSeconds;
        return videoReady();
    }
    // Queues a frame shown at `seconds`. False when refused (not ready, failed, finished).
    virtual bool appendVideo(CaptureFrame frame, double seconds) = 0;
    virtual bool audioReady() const = 0;
    // Queues interleaved float samples whose first sample plays at `seconds`.
    virtual bool appendAudio(std::vector<float> interleaved, double seconds) = 0;
    // Encodes what is queued, writes the end of the movie and closes it; waits.
    virtual Status finish() = 0;
    // Stops at once and closes the file as it is (it is not removed).
    virtual void cancel() = 0;
    virtual LiveWriterStatus status() const = 0;
    virtual std::optional<Error> error() const = 0;
};

class LiveMovieWriter final : public LiveMediaWriter {
public:
    // Only remembers the target and settings; nothing is created before startWriting().
    static Result<std::unique_ptr<LiveMovieWriter>> create(const std::filesystem::path& target,
                                                           const LiveMovieSettings& settings,
                                                           LiveMovieFileOps fileOps = {});
    ~LiveMovieWriter() override;
    LiveMovieWriter(const LiveMovieWriter&) = delete;
    LiveMovieWriter& operator=(const LiveMovieWriter&) = delete;

    bool startWriting() override;
    void startSession(double originSeconds) override;
    bool videoReady() const override;
    bool waitForVideoRoom(double maxSeconds) override;
    bool appendVideo(CaptureFrame frame, double seconds) override;
    bool audioReady() const override;
    bool appendAudio(std::vector<float> interleaved, double seconds) override;
    Status finish() override;
    void cancel() override;
    LiveWriterStatus status() const override;
    std::optional<Error> error() const override;

    const std::filesystem::path& target() const { return target_; }
    // Sound samples (per channel) written as silence to fill gaps; for tests.
    int64_t silenceFramesInserted() const { return silenceFrames_.load(); }

private:
    struct Muxer;
    struct VideoItem {
        CaptureFrame frame;
        double seconds;
    };
    struct AudioItem {
        std::vector<float> samples;
        double seconds;
    };

    LiveMovieWriter() = default;
    void videoLoop();
    void audioLoop();
    void syncLoop();
    void setFailed(Error error);
    bool accepting() const;
    void stopThreads();
    void stopSyncing();

    std::filesystem::path target_;
    LiveMovieSettings settings_;
    LiveMovieFileOps fileOps_;
    std::unique_ptr<Muxer> muxer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<VideoItem> videoQueue_;
    std::deque<AudioItem> audioQueue_;
    bool inputsClosed_ = false;  // finish() or cancel() was called: loops drain (or drop) and end
    bool dropQueued_ = false;
    std::optional<double> origin_;
    std::optional<double> newestPicture_;  // seconds from the origin of the newest frame queued
    LiveWriterStatus status_ = LiveWriterStatus::unknown;
    std::optional<Error> error_;
    std::atomic<int64_t> silenceFrames_{0};

    std::thread videoThread_;
    std::thread audioThread_;
    std::thread syncThread_;
};

// Where the run of whole movie fragments (moof and mdat both there to their last byte, with the
// movie's header before the first; or a whole fragment index) that starts at `from` in the open,
// readable file `fd` ends; `from` when none is whole. The writer reads back with it what reached
// the file before a failure.
int64_t wholeFragmentsEnd(int fd, int64_t from);

}  // namespace zv
