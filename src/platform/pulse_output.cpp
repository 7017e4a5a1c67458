#include "platform/pulse_output.h"

#include <algorithm>
#include <atomic>

#include <pulse/stream.h>
#include <pulse/timeval.h>

#include "platform/pulse_support.h"

namespace zv {
namespace {

// Enough that a loaded machine keeps the sink fed; the clock accounts for it, so it costs
// no synchronisation, only the time a change takes to be heard.
constexpr pa_usec_t kTargetLatency = 250 * 1000;

class PulseStream final : public AudioStream {
public:
    PulseStream(std::shared_ptr<PulseConnection> connection, int channels)
        : connection_(std::move(connection)), frameBytes_(static_cast<size_t>(channels) * sizeof(float))
    {
    }

    ~PulseStream() override
    {
        PulseLock lock(*connection_);
        if (!stream_) return;
        closing_ = true;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }

    Status connect(int sampleRate, int channels)
    {
        PulseLock lock(*connection_);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sampleRate), static_cast<uint8_t>(channels)};
        stream_ = pa_stream_new(connection_->context(), "Zorvella preview", &spec, nullptr);
        if (!stream_) return fail(kPulseDomain, 4, "Cannot make a sound stream: " + connection_->lastError());
        pa_stream_set_state_callback(stream_, &PulseStream::changed, this);
        pa_stream_set_write_callback(stream_, &PulseStream::writable, this);
        pa_stream_set_underflow_callback(stream_, &PulseStream::underflow, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency, &spec));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return fail(kPulseDomain, 4, "Cannot play sound: " + connection_->lastError());
        const pa_stream* stream = stream_;
        connection_->wait([stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        }, {}, std::chrono::milliseconds(3000));
        if (pa_stream_get_state(stream_) != PA_STREAM_READY)
            return fail(kPulseDomain, 4, "Cannot play sound: " + connection_->lastError());
        return {};
    }

    Status write(std::span<const float> samples, std::stop_token stop) override
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        size_t left = samples.size_bytes();
        PulseLock lock(*connection_);
        while (left > 0) {
            if (Status s = broken(); !s) return s;
            size_t room = pa_stream_writable_size(stream_);
            if (room == static_cast<size_t>(-1)) return broken(true);
            room -= room % frameBytes_;
            if (room == 0) {
                const pa_stream* stream = stream_;
                const size_t frame = frameBytes_;
                if (!connection_->wait([stream, frame] {
                        const size_t n = pa_stream_writable_size(stream);
                        return n == static_cast<size_t>(-1) || n >= frame || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
                    }, stop))
                    return {};  // stopped
                continue;
            }
            const size_t n = std::min(room, left);
            if (pa_stream_write(stream_, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return broken(true);
            written_ += n;
            bytes += n;
            left -= n;
        }
        return {};
    }

    void start() override
    {
        PulseLock lock(*connection_);
        if (!corked_ || closing_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
        corked_ = false;
    }

    Status drain(std::stop_token stop) override
    {
        PulseLock lock(*connection_);
        if (Status s = broken(); !s) return s;
        draining_ = true;
        drained_ = false;
        pa_operation* op = pa_stream_drain(stream_, &PulseStream::drainDone, this);
        if (!op) return broken(true);
        const pa_stream* stream = stream_;
        connection_->wait([this, stream] { return drained_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); }, stop);
        // A drain left early (stopped, the stream failed) is still answered by the server, often
        // after this stream is gone: the answer must not call back into it.
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
        return broken();
    }

    void flush() override
    {
        PulseLock lock(*connection_);
        closing_ = true;
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
        // Paused as well: the sink stops asking for more, so no underflow follows the flush.
        if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
        corked_ = true;
    }

    double playedSeconds() const override
    {
        PulseLock lock(*connection_);
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return played_;
        const pa_sample_spec* spec = pa_stream_get_sample_spec(stream_);
        if (!spec) return played_;
        const double written = static_cast<double>(pa_bytes_to_usec(written_, spec)) / 1e6;
        if (drained_) {
            // The server has played everything; its last timing report may predate the end.
            played_ = written;
            return played_;
        }
        const pa_timing_info* info = pa_stream_get_timing_info(stream_);
        if (!info || info->read_index_corrupt) return played_;
        // The sample heard now: what the server had taken from the stream when it reported,
        // plus the time since while it plays, less what the sink still held. Worked out
        // here rather than by pa_stream_get_time, which rounds a sink latency larger than
        // what was taken up to 0 and then lets its interpolation run on: a sink that starts
        // slowly (a large first block) would look as if it were already playing.
        double heard = static_cast<double>(pa_bytes_to_usec(static_cast<uint64_t>(std::max<int64_t>(info->read_index, 0)), spec));
        heard += static_cast<double>(info->transport_usec);
        if (info->playing && !corked_) heard += static_cast<double>(pa_timeval_age(&info->timestamp));
        heard -= static_cast<double>(info->sink_usec);
        played_ = std::max(played_, std::clamp(heard / 1e6, 0.0, written));
        return played_;
    }

    int64_t underruns() const override { return underruns_.load(); }

private:
    // With the lock held: an error when the stream or its connection failed.
    Status broken(bool failed = false) const
    {
        if (!failed && stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) return {};
        return fail(kPulseDomain, 4, "The sound stream stopped: " + connection_->lastError());
    }

    static void changed(pa_stream*, void* self) { static_cast<PulseStream*>(self)->connection_->signal(); }
    static void writable(pa_stream*, size_t, void* self) { static_cast<PulseStream*>(self)->connection_->signal(); }
    static void underflow(pa_stream*, void* self)
    {
        auto* me = static_cast<PulseStream*>(self);
        if (!me->draining_ && !me->closing_) ++me->underruns_;
    }
    static void drainDone(pa_stream*, int, void* self)
    {
        auto* me = static_cast<PulseStream*>(self);
        me->drained_ = true;
        me->connection_->signal();
    }

    std::shared_ptr<PulseConnection> connection_;
    size_t frameBytes_;
    pa_stream* stream_ = nullptr;
    // Touched with the loop lock held (or on the loop thread).
    bool draining_ = false;
    bool drained_ = false;
    bool closing_ = false;
    bool corked_ = true;  // opened paused
    uint64_t written_ = 0;  // bytes
    mutable double played_ = 0;  // seconds
    std::atomic<int64_t> underruns_{0};
};

}  // namespace

PulseOutput::PulseOutput(std::string clientName, std::chrono::milliseconds connectTimeout)
    : clientName_(std::move(clientName)), connectTimeout_(connectTimeout)
{
}

Result<std::unique_ptr<AudioStream>> PulseOutput::open(int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels <= 0 || channels > 8)
        return fail(kPulseDomain, 1, "Unsupported sound format");
    std::shared_ptr<PulseConnection> connection;
    {
        std::lock_guard guard(mutex_);
        if (connection_) {
            PulseLock lock(*connection_);
            if (!connection_->ready()) connection_.reset();
        }
        if (!connection_) {
            auto made = PulseConnection::connect(clientName_, connectTimeout_);
            if (!made) return fail(made.error());
            connection_ = std::move(*made);
        }
        connection = connection_;
    }
    auto stream = std::make_unique<PulseStream>(connection, channels);
    if (Status s = stream->connect(sampleRate, channels); !s) return fail(s.error());
    return std::unique_ptr<AudioStream>(std::move(stream));
}

}  // namespace zv
