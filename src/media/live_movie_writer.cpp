#include "media/live_movie_writer.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "media/audio_encoder.h"
#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"
#include "media/movie_top_boxes.h"
#include "media/video_encoder.h"

namespace zv {
namespace {

// Video timestamps: 1/90000 s keeps capture times to 11 µs without frames ever colliding.
constexpr AVRational kVideoTimeBase{1, 90000};
constexpr int kIoBufferBytes = 1 << 16;

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

int64_t wholeFragmentsEnd(int fd, int64_t from)
{
    int64_t end = from;
    std::string previous;
    walkMovieTopBoxes(fd, static_cast<uint64_t>(from), [&](const MovieTopBox& box) {
        // Every box of a fragmented movie reaches the file with its size: a size of 0 is one the
        // muxer had not filled in yet, so the box is not known to be whole.
        if (box.cut || box.toEndOfFile) return false;
        const bool fragmentData = box.type == "mdat" && previous == "moof";
        if (fragmentData || box.type == "mfra")
            end = static_cast<int64_t>(box.offset + box.size);
        else if (box.type != "ftyp" && box.type != "moov" && box.type != "moof")
            return false;
        previous = box.type;
        return true;
    });
    return end;
}

struct LiveMovieWriter::Muxer {
    int fd = -1;
    AVIOContext* io = nullptr;  // writes through `ops`
    ff::OutputFormatPtr context;
    ff::CodecContextPtr video;
    std::unique_ptr<VideoFrameConverter> converter;
    std::unique_ptr<AudioEncoder> audio;
    int videoStream = -1;
    int audioStream = -1;
    LiveMovieFileOps ops;
    std::filesystem::path target;
    std::mutex writeMutex;
    bool closed = false;
    // A fragmented movie only ever grows by whole boxes: the header, then whole fragments
    // (moof + mdat), each reaching the file in one flushed write. `wholeEnd` is where the last
    // of them ends on disk. A write that fails (a full disk) may leave the start of a fragment
    // behind it, which no reader gets past; the file is cut back to its last whole fragment and
    // nothing is written to it again, so it plays to that fragment.
    bool fragmented = false;
    int64_t wholeEnd = 0;
    int broken = 0;      // the failure that ended the writing (an FFmpeg error code), or 0
    int cutFailure = 0;  // why the file could not be cut back (errno), or 0

    // What the syncing thread is asked to make durable, and what is (file offsets).
    std::mutex syncMutex;
    std::condition_variable syncWake;
    int64_t syncWanted = 0;
    int64_t syncedEnd = 0;
    bool stopSync = false;
    std::atomic<bool> syncFailed{false};  // a sync failed: nothing is synced again
    std::atomic<bool> directorySynced{false};

    ~Muxer() { close(); }

    // FFmpeg 5.1 declares the write callback with a non-const buffer.
    static int writePacket(void* opaque, uint8_t* data, int size)
    {
        Muxer& m = *static_cast<Muxer*>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = m.ops.write(m.fd, data + done, static_cast<size_t>(size - done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return AVERROR(errno);
            }
            done += static_cast<int>(n);
        }
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        const int fd = static_cast<Muxer*>(opaque)->fd;
        if (whence & AVSEEK_SIZE) {
            struct stat st{};
            return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
        }
        const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    }

    // Closes the file as it stands (no trailer); after a failed write, cut back to its last
    // whole fragment, with nothing of what the muxer still buffers.
    void close()
    {
        if (closed) return;
        closed = true;
        if (io && !broken) {
            avio_flush(io);
            if (io->error < 0) breakOff(io->error);
        }
        if (context) context->pb = nullptr;  // ours, not FFmpeg's: freed below
        context.reset();
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // The writer's error for a failure `averror` while doing `what`; a cut that failed is told too.
    Error failure(const std::string& what, int averror) const
    {
        Error e = mediaError(MediaErrorCode::writeFailed, what, averror);
        if (cutFailure)
            e.description += "; the file could not be cut back to its last whole fragment: " + ff::errorText(AVERROR(cutFailure));
        return e;
    }

    // Called once the muxer has written what it meant to: the file now ends at a whole box.
    // Returns 0 or the failure (an FFmpeg error code).
    int noteWhole()
    {
        if (io->error >= 0) avio_flush(io);
        if (io->error < 0) return breakOff(io->error);
        const int64_t end = avio_tell(io);
        if (fragmented && end > wholeEnd) {
            {
                std::lock_guard lock(syncMutex);
                syncWanted = std::max(syncWanted, end);
            }
            syncWake.notify_one();
        }
        wholeEnd = end;
        return 0;
    }

    // After a failure: nothing more reaches the file, which is cut back to its last whole
    // fragment. Returns the failure.
    int breakOff(int averror)
    {
        if (broken) return broken;
        broken = averror < 0 ? averror : AVERROR(EIO);
        if (!fragmented || fd < 0) return broken;
        // A muxer that failed for another reason than the file (memory) may have handed whole
        // fragments over before it did, or the failure came after whole boxes reached the file
        // (an index that did not fit behind the last fragment): those are kept.
        if (io && io->error >= 0) avio_flush(io);
        wholeEnd = wholeFragmentsEnd(fd, wholeEnd);
        cutTo(wholeEnd);
        // What is kept is what the take's warning promises: it goes to the disk too.
        {
            std::lock_guard lock(syncMutex);
            syncWanted = std::max(syncWanted, wholeEnd);
        }
        syncWake.notify_one();
        return broken;
    }

    // After a sync that failed: only what the syncs before it made durable is kept.
    int breakOffAtDurable(int averror, int64_t durableEnd)
    {
        syncFailed = true;
        if (broken) return broken;
        broken = averror;
        wholeEnd = std::min(wholeEnd, durableEnd);
        if (fragmented && fd >= 0) cutTo(wholeEnd);
        return broken;
    }

    void cutTo(int64_t length)
    {
        int rc = 0;
        while ((rc = ops.truncate(fd, static_cast<off_t>(length))) != 0 && errno == EINTR) {
        }
        if (rc != 0 && !cutFailure) {
            cutFailure = errno != 0 ? errno : EIO;
            std::fprintf(stderr, "zorvella: cannot cut %s back to its last whole fragment: %s\n",
                         target.filename().c_str(), ff::errorText(AVERROR(cutFailure)).c_str());
        }
    }

    // Makes what is in the file durable (the folder's entry for it too, once). 0 or the failure.
    int syncData()
    {
        int rc = 0;
        while ((rc = ops.dataSync(fd)) != 0 && errno == EINTR) {
        }
        // EINVAL: a file with no disk behind it, which nothing can sync.
        if (rc != 0 && errno != EINVAL) return AVERROR(errno != 0 ? errno : EIO);
        if (!directorySynced.exchange(true)) {
            const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                const int synced = ::fsync(dir);
                const int why = errno;
                ::close(dir);
                if (synced != 0 && why != EINVAL) return AVERROR(why);
            }
        }
        return 0;
    }

    // Syncs now, on the caller's thread (under the write lock). 0 or the failure.
    int syncNow()
    {
        const int64_t end = wholeEnd;
        if (int err = syncData(); err < 0) {
            int64_t durable = 0;
            {
                std::lock_guard lock(syncMutex);
                durable = syncedEnd;
            }
            return breakOffAtDurable(err, durable);
        }
        std::lock_guard lock(syncMutex);
        syncedEnd = std::max(syncedEnd, end);
        return 0;
    }

    // The outcome of a muxer call that wrote to the file.
    int settle(int err)
    {
        if (err >= 0 && io->error < 0) err = io->error;
        return err < 0 ? breakOff(err) : noteWhole();
    }

    Status write(int stream, AVPacket& packet, AVRational from)
    {
        std::lock_guard lock(writeMutex);
        if (broken) return fail(failure("Cannot write the movie", broken));
        if (closed) return fail(mediaError(MediaErrorCode::writeFailed, "The movie is closed"));
        packet.stream_index = stream;
        av_packet_rescale_ts(&packet, from, context->streams[stream]->time_base);
        if (int err = settle(av_write_frame(context.get(), &packet)); err < 0)
            return fail(failure("Cannot write the movie", err));
        return {};
    }

    // Writes what the muxer holds as a whole fragment of its own and syncs it, then writes the
    // end of the movie (its fragment index) and syncs again: should the index not fit, the movie
    // still ends at its last whole fragment, on the disk. Returns 0 or the failure.
    int finish()
    {
        std::lock_guard lock(writeMutex);
        if (broken) return broken;
        if (closed) return AVERROR(EIO);
        if (int err = settle(av_write_frame(context.get(), nullptr)); err < 0) return err;
        if (fragmented) {
            // With the header delayed to the first fragment, a flush of a movie that has no
            // fragment yet writes only the header: a second one writes the fragment (and does
            // nothing when the first one did).
            if (int err = settle(av_write_frame(context.get(), nullptr)); err < 0) return err;
            if (int err = syncNow(); err < 0) return err;
        }
        if (int err = settle(av_write_trailer(context.get())); err < 0) return err;
        return syncNow();
    }
};

Result<std::unique_ptr<LiveMovieWriter>> LiveMovieWriter::create(const std::filesystem::path& target,
                                                                 const LiveMovieSettings& settings,
                                                                 LiveMovieFileOps fileOps)
{
    if (!settings.video && !settings.audio)
        return fail(mediaError(MediaErrorCode::writeFailed, "A movie needs a video or a sound track"));
    if (settings.video && (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0))
        return fail(mediaError(MediaErrorCode::writeFailed, "Invalid video size or frame rate"));
    std::unique_ptr<LiveMovieWriter> writer(new LiveMovieWriter);
    writer->target_ = target;
    writer->settings_ = settings;
    writer->fileOps_ = std::move(fileOps);
    if (!writer->fileOps_.write)
        writer->fileOps_.write = [](int fd, const void* data, size_t bytes) { return ::write(fd, data, bytes); };
    if (!writer->fileOps_.truncate) writer->fileOps_.truncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    if (!writer->fileOps_.dataSync) writer->fileOps_.dataSync = [](int fd) { return ::fdatasync(fd); };
    return writer;
}

LiveMovieWriter::~LiveMovieWriter()
{
    cancel();
}

bool LiveMovieWriter::startWriting()
{
    {
        std::lock_guard lock(mutex_);
        if (status_ != LiveWriterStatus::unknown) return false;
    }
    auto failStart = [&](Error e) {
        std::lock_guard lock(mutex_);
        status_ = LiveWriterStatus::failed;
        error_ = std::move(e);
        muxer_.reset();
        return false;
    };
    auto m = std::make_unique<Muxer>();
    m->ops = fileOps_;
    m->target = target_;
    const std::string name = target_.filename().string();

    AVFormatContext* raw = nullptr;
    if (int err = avformat_alloc_output_context2(&raw, nullptr, settings_.container.c_str(), nullptr); err < 0 || !raw)
        return failStart(mediaError(MediaErrorCode::writeFailed, "Cannot create the movie writer", err < 0 ? err : AVERROR(ENOMEM)));
    m->context.reset(raw);

    if (settings_.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return failStart(mediaError(MediaErrorCode::encodeFailed, "The encoder libx264 is not available"));
        m->video.reset(avcodec_alloc_context3(codec));
        if (!m->video) return failStart(mediaError(MediaErrorCode::encodeFailed, "Cannot allocate the encoder", AVERROR(ENOMEM)));
        AVCodecContext* c = m->video.get();
        c->width = evenVideoDimension(settings_.width);
        c->height = evenVideoDimension(settings_.height);
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = kVideoTimeBase;
        c->framerate = AVRational{settings_.fps, 1};
        c->sample_aspect_ratio = AVRational{1, 1};
        c->bit_rate = settings_.videoBitRate;
        c->gop_size = std::max(1, static_cast<int>(settings_.maxKeyframeSeconds * settings_.fps));
        c->max_b_frames = 0;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        if (int err = avcodec_open2(c, codec, nullptr); err < 0)
            return failStart(mediaError(MediaErrorCode::encodeFailed, "Cannot open the encoder libx264", err));
        m->converter = std::make_unique<VideoFrameConverter>(c->width, c->height);
        m->converter->prepare(3);  // the encoder copies each frame: a few are ever out
        AVStream* s = avformat_new_stream(m->context.get(), nullptr);
        if (!s) return failStart(mediaError(MediaErrorCode::writeFailed, "Cannot add a stream", AVERROR(ENOMEM)));
        if (int err = avcodec_parameters_from_context(s->codecpar, c); err < 0)
            return failStart(mediaError(MediaErrorCode::writeFailed, "Cannot describe a stream", err));
        s->time_base = c->time_base;
        s->avg_frame_rate = c->framerate;
        m->videoStream = s->index;
    }
    if (settings_.audio) {
        AudioEncoderSettings a;
        a.sampleRate = settings_.sampleRate;
        a.channels = settings_.channels;
        a.bitRate = settings_.audioBitRate;
        auto encoder = AudioEncoder::create(a);
        if (!encoder) return failStart(encoder.error());
        m->audio = std::move(*encoder);
        AVStream* s = avformat_new_stream(m->context.get(), nullptr);
        if (!s) return failStart(mediaError(MediaErrorCode::writeFailed, "Cannot add a stream", AVERROR(ENOMEM)));
        if (auto st = m->audio->configureStream(s); !st) return failStart(st.error());
        m->audioStream = s->index;
    }

    // Created new at the target: never through a link, never under another name.
    // Readable too: after a failure the writer reads back which fragments reached the file whole.
    m->fd = ::open(target_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m->fd < 0) {
        // Told with the system's reason in the interface language, as the file layer tells it.
        const Error refused = fileError("Cannot create %@: %@", name, errno);
        return failStart(Error{kMediaDomain, static_cast<int>(MediaErrorCode::writeFailed), refused.description,
                               refused.failure});
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    m->io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, m.get(), nullptr, Muxer::writePacket, Muxer::seek)
                   : nullptr;
    if (!m->io) {
        av_free(buffer);
        return failStart(mediaError(MediaErrorCode::writeFailed, "Cannot create " + name, AVERROR(ENOMEM)));
    }
    m->context->pb = m->io;
    m->context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Each packet handed to the muxer reaches the file at once: with fragments buffered by the
    // muxer itself, that means every finished fragment is on disk as a whole.
    m->context->flush_packets = 1;

    AVDictionary* options = nullptr;
    if (settings_.fragmented) {
        av_dict_set(&options, "movflags", "empty_moov+delay_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", static_cast<int64_t>(settings_.fragmentSeconds * 1e6), 0);
    }
    m->fragmented = settings_.fragmented;
    const int err = m->settle(avformat_write_header(m->context.get(), &options));
    av_dict_free(&options);
    if (err < 0) {
        m->close();
        return failStart(mediaError(MediaErrorCode::writeFailed, "Cannot start " + name, err));
    }

    std::lock_guard lock(mutex_);
    muxer_ = std::move(m);
    status_ = LiveWriterStatus::writing;
    if (settings_.video) videoThread_ = std::thread([this] { videoLoop(); });
    if (settings_.audio) audioThread_ = std::thread([this] { audioLoop(); });
    if (settings_.fragmented) syncThread_ = std::thread([this] { syncLoop(); });
    return true;
}

void LiveMovieWriter::startSession(double originSeconds)
{
    std::lock_guard lock(mutex_);
    if (!origin_) origin_ = originSeconds;
}

bool LiveMovieWriter::accepting() const
{
    return status_ == LiveWriterStatus::writing && !inputsClosed_ && origin_.has_value();
}

bool LiveMovieWriter::videoReady() const
{
    std::lock_guard lock(mutex_);
    return settings_.video && accepting() && static_cast<int>(videoQueue_.size()) < settings_.videoQueueFrames;
}

bool LiveMovieWriter::audioReady() const
{
    std::lock_guard lock(mutex_);
    return settings_.audio && accepting() && static_cast<int>(audioQueue_.size()) < settings_.audioQueueBlocks;
}

bool LiveMovieWriter::waitForVideoRoom(double maxSeconds)
{
    std::unique_lock lock(mutex_);
    // The video thread wakes us each time it takes a frame; a writer that stops accepting
    // (failed, finishing) ends the wait as well.
    wake_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxSeconds)), [&] {
        return !accepting() || static_cast<int>(videoQueue_.size()) < settings_.videoQueueFrames;
    });
    return settings_.video && accepting() && static_cast<int>(videoQueue_.size()) < settings_.videoQueueFrames;
}

bool LiveMovieWriter::appendVideo(CaptureFrame frame, double seconds)
{
    {
        std::lock_guard lock(mutex_);
        if (!settings_.video || !accepting() || frame.pixels.empty() ||
            static_cast<int>(videoQueue_.size()) >= settings_.videoQueueFrames)
            return false;
        videoQueue_.push_back(VideoItem{std::move(frame), seconds});
        newestPicture_ = std::max(newestPicture_.value_or(0.0), seconds - *origin_);
    }
    wake_.notify_all();
    return true;
}

bool LiveMovieWriter::appendAudio(std::vector<float> interleaved, double seconds)
{
    {
        std::lock_guard lock(mutex_);
        if (!settings_.audio || !accepting() || interleaved.empty() ||
            static_cast<int>(audioQueue_.size()) >= settings_.audioQueueBlocks)
            return false;
        audioQueue_.push_back(AudioItem{std::move(interleaved), seconds});
    }
    wake_.notify_all();
    return true;
}

void LiveMovieWriter::setFailed(Error error)
{
    {
        std::lock_guard lock(mutex_);
        if (status_ == LiveWriterStatus::writing) {
            status_ = LiveWriterStatus::failed;
            error_ = std::move(error);
        }
    }
    wake_.notify_all();  // a source waiting for room waits no longer
}

void LiveMovieWriter::videoLoop()
{
    nameThisThread("zv-live-video");
    Muxer& m = *muxer_;
    const double maxKeyTicks = settings_.maxKeyframeSeconds * kVideoTimeBase.den - kVideoTimeBase.den / (2.0 * settings_.fps);
    int64_t lastPts = -1;
    int64_t lastKeyPts = INT64_MIN;
    ff::PacketPtr packet = ff::makePacket();
    // Each packet waits for the next one and goes to the muxer with the true distance to it as
    // its duration. Pictures come unevenly; without a duration the muxer guesses the last one
    // of a fragment from the one before and moves the next fragment's first picture to match
    // its guess, backwards when the guess was long ("Packet duration ... is out of range").
    ff::PacketPtr held = ff::makePacket();
    bool holding = false;
    const int64_t lastDuration = std::max<int64_t>(1, kVideoTimeBase.den / settings_.fps);
    auto pass = [&](AVPacket* next) -> Status {
        if (holding) {
            holding = false;
            held->duration = next ? std::max<int64_t>(1, next->dts - held->dts) : lastDuration;
            Status s = m.write(m.videoStream, *held, m.video->time_base);
            av_packet_unref(held.get());
            if (!s) return s;
        }
        if (next) {
            av_packet_move_ref(held.get(), next);
            holding = true;
        }
        return {};
    };
    auto drain = [&]() -> Status {
        for (;;) {
            int err = avcodec_receive_packet(m.video.get(), packet.get());
            if (err == AVERROR_EOF) return pass(nullptr);
            if (err == AVERROR(EAGAIN)) return {};
            if (err < 0) return fail(mediaError(MediaErrorCode::encodeFailed, "Video encoding failed", err));
            Status s = pass(packet.get());
            av_packet_unref(packet.get());
            if (!s) return s;
        }
    };
    bool healthy = true;
    for (;;) {
        VideoItem item;
        double origin = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !videoQueue_.empty() || inputsClosed_; });
            if (dropQueued_ || (videoQueue_.empty() && inputsClosed_)) break;
            item = std::move(videoQueue_.front());
            videoQueue_.pop_front();
            healthy = status_ == LiveWriterStatus::writing;
            origin = origin_.value_or(0);
        }
        wake_.notify_all();
        if (!healthy) continue;
        const int64_t pts = std::llround((item.seconds - origin) * kVideoTimeBase.den);
        if (pts < 0 || pts <= lastPts) continue;  // before the origin, or out of order
        // Converted in the picture's own byte order: no pass to reorder it, no copy.
        RgbaBuffer image = std::move(item.frame.pixels);
        auto frame = m.converter->convert(image, item.frame.order);
        image = RgbaBuffer();  // back to the grabber's pool before the encoder runs
        if (!frame) {
            setFailed(frame.error());
            continue;
        }
        (*frame)->pts = pts;
        // Key frames by time as well as by count, so that skipped ticks never stretch the distance.
        const bool key = lastKeyPts == INT64_MIN || static_cast<double>(pts - lastKeyPts) >= maxKeyTicks;
        (*frame)->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (key) lastKeyPts = pts;
        lastPts = pts;
        if (int err = avcodec_send_frame(m.video.get(), frame->get()); err < 0) {
            setFailed(mediaError(MediaErrorCode::encodeFailed, "Video encoding failed", err));
            continue;
        }
        if (Status s = drain(); !s) setFailed(s.error());
    }
    std::unique_lock lock(mutex_);
    healthy = status_ == LiveWriterStatus::writing && !dropQueued_;
    if (healthy) {
        lock.unlock();
        avcodec_send_frame(m.video.get(), nullptr);
        Status s = drain();
        lock.lock();
        if (!s && status_ == LiveWriterStatus::writing) {
            status_ = LiveWriterStatus::failed;
            error_ = s.error();
        }
    }
}

void LiveMovieWriter::audioLoop()
{
    nameThisThread("zv-live-audio");
    Muxer& m = *muxer_;
    const int channels = settings_.channels;
    const int rate = settings_.sampleRate;
    const int64_t tolerance = rate / 100;  // 10 ms of timing jitter is not a gap
    const double silenceAfter = settings_.silenceAfterSeconds;
    auto sink = [&](AVPacket* packet) { return m.write(m.audioStream, *packet, m.audio->timeBase()); };
    std::vector<float> zeros;
    auto laySilence = [&](int64_t frames) -> Status {
        silenceFrames_ += std::max<int64_t>(0, frames);
        while (frames > 0) {
            const int64_t n = std::min<int64_t>(frames, rate);  // at most a second at a time
            zeros.assign(static_cast<size_t>(n * channels), 0.0f);
            if (Status s = m.audio->write(zeros, sink); !s) return s;
            frames -= n;
        }
        return {};
    };
    auto framesAt = [&](double seconds) { return std::llround(seconds * rate); };
    // Only this thread writes sound: what it has written is read under the lock by the wait below.
    int64_t soundFrames = 0;
    auto silenceDue = [&] {
        return silenceAfter > 0 && status_ == LiveWriterStatus::writing && newestPicture_ &&
               framesAt(*newestPicture_ - silenceAfter) - soundFrames > tolerance;
    };
    bool healthy = true;
    for (;;) {
        AudioItem item;
        double origin = 0;
        std::optional<int64_t> silenceTo;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !audioQueue_.empty() || inputsClosed_ || silenceDue(); });
            if (dropQueued_) break;
            if (audioQueue_.empty()) {
                if (inputsClosed_) break;
                silenceTo = framesAt(*newestPicture_ - silenceAfter);
            } else {
                item = std::move(audioQueue_.front());
                audioQueue_.pop_front();
            }
            healthy = status_ == LiveWriterStatus::writing;
            origin = origin_.value_or(0);
        }
        wake_.notify_all();
        if (!healthy) continue;
        Status s;
        if (silenceTo) {
            s = laySilence(*silenceTo - m.audio->framesWritten());
        } else {
            const int64_t frames = static_cast<int64_t>(item.samples.size()) / channels;
            const int64_t expected = framesAt(item.seconds - origin);
            const int64_t written = m.audio->framesWritten();
            int64_t skip = 0;
            if (expected - written > tolerance)
                s = laySilence(expected - written);
            else if (written - expected > tolerance)
                skip = std::min(frames, written - expected);
            if (s && skip < frames)
                s = m.audio->write(std::span<const float>(item.samples).subspan(static_cast<size_t>(skip * channels)), sink);
        }
        {
            std::lock_guard lock(mutex_);
            soundFrames = m.audio->framesWritten();
        }
        if (!s) setFailed(s.error());
    }
    std::unique_lock lock(mutex_);
    healthy = status_ == LiveWriterStatus::writing && !dropQueued_;
    if (healthy) {
        // The sound runs on to the last picture, as the pictures' silent stretches did.
        const int64_t silenceTo = silenceAfter > 0 && newestPicture_ ? framesAt(*newestPicture_) : 0;
        lock.unlock();
        Status s;
        if (silenceTo - m.audio->framesWritten() > tolerance) s = laySilence(silenceTo - m.audio->framesWritten());
        if (s) s = m.audio->finish(sink);
        lock.lock();
        if (!s && status_ == LiveWriterStatus::writing) {
            status_ = LiveWriterStatus::failed;
            error_ = s.error();
        }
    }
}

void LiveMovieWriter::syncLoop()
{
    nameThisThread("zv-live-sync");
    Muxer& m = *muxer_;
    for (;;) {
        int64_t end = 0;
        {
            std::unique_lock lock(m.syncMutex);
            m.syncWake.wait(lock, [&] { return m.stopSync || m.syncWanted > m.syncedEnd; });
            // Asked to stop (a finish, a cancel, a failed write): the whole fragments not yet
            // synced still are, before the writer tells its owner what the file keeps.
            if (m.syncWanted <= m.syncedEnd) return;
            end = m.syncWanted;
        }
        if (m.syncFailed.load()) return;
        // Under no lock: the capture threads go on writing fragments while the disk syncs.
        if (const int err = m.syncData(); err < 0) {
            int64_t durable = 0;
            {
                std::lock_guard lock(m.syncMutex);
                durable = m.syncedEnd;
            }
            std::optional<Error> failure;
            {
                std::lock_guard lock(m.writeMutex);
                if (!m.broken) {
                    m.breakOffAtDurable(err, durable);
                    failure = m.failure("Cannot write the movie", err);
                }
            }
            if (failure) setFailed(std::move(*failure));
            return;
        }
        std::lock_guard lock(m.syncMutex);
        m.syncedEnd = std::max(m.syncedEnd, end);
    }
}

void LiveMovieWriter::stopSyncing()
{
    if (!syncThread_.joinable()) return;
    {
        std::lock_guard lock(muxer_->syncMutex);
        muxer_->stopSync = true;
    }
    muxer_->syncWake.notify_all();
    syncThread_.join();
}

void LiveMovieWriter::stopThreads()
{
    wake_.notify_all();
    if (videoThread_.joinable()) videoThread_.join();
    if (audioThread_.joinable()) audioThread_.join();
}

Status LiveMovieWriter::finish()
{
    bool writing = false;
    {
        std::lock_guard lock(mutex_);
        if (status_ == LiveWriterStatus::unknown || status_ == LiveWriterStatus::cancelled ||
            status_ == LiveWriterStatus::completed)
            return fail(mediaError(MediaErrorCode::writeFailed, "The movie is not being written"));
        inputsClosed_ = true;
    }
    stopThreads();
    {
        std::lock_guard lock(mutex_);
        writing = status_ == LiveWriterStatus::writing;
    }
    std::optional<Error> finishError;
    if (writing) {
        if (const int err = muxer_->finish(); err < 0)
            finishError = muxer_->failure("Cannot finish " + target_.filename().string(), err);
    }
    // Not under the state's lock: a failing sync marks the writer failed under it.
    stopSyncing();
    if (muxer_) muxer_->close();
    std::lock_guard lock(mutex_);
    if (status_ == LiveWriterStatus::writing) {
        if (finishError) {
            status_ = LiveWriterStatus::failed;
            error_ = std::move(finishError);
        } else {
            status_ = LiveWriterStatus::completed;
        }
    }
    if (status_ == LiveWriterStatus::completed) return {};
    return fail(error_.value_or(mediaError(MediaErrorCode::writeFailed, "The movie did not finish")));
}

void LiveMovieWriter::cancel()
{
    {
        std::lock_guard lock(mutex_);
        if (status_ == LiveWriterStatus::unknown || status_ == LiveWriterStatus::completed ||
            status_ == LiveWriterStatus::cancelled) {
            if (muxer_ && status_ != LiveWriterStatus::unknown) muxer_->close();
            return;
        }
        inputsClosed_ = true;
        dropQueued_ = true;
        videoQueue_.clear();
        audioQueue_.clear();
    }
    stopThreads();
    stopSyncing();
    std::lock_guard lock(mutex_);
    if (muxer_) muxer_->close();
    if (status_ == LiveWriterStatus::writing) status_ = LiveWriterStatus::cancelled;
}

LiveWriterStatus LiveMovieWriter::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<Error> LiveMovieWriter::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace zv
