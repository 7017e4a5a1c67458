/*
 * Renders a composition's audio by turning each audio track's non-empty segments into output frame
 * spans measured from the range start. Segments wholly outside the output are dropped. Each read
 * zeroes the block and walks every track's segments that overlap it. A segment whose source and
 * target lengths match is decoded through a reader kept open across reads. Otherwise the whole
 * segment is decoded and stretched once. Scaled samples are then summed into the block. Each
 * track's cursor only moves forward, so reads must go in order. renderAudio calls read in chunks
 * into one buffer.
 */
#include "media/audio_renderer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "media/audio_reader.h"
#include "media/media_error.h"
#include "media/time_stretch.h"

namespace zv {
namespace {

// Rounds to the nearest frame: 1.5 s at 48000 gives 72000, and 0.00001 s gives llround(0.48) = 0.
int64_t frameAt(double seconds, int rate) { return static_cast<int64_t>(std::llround(seconds * rate)); }

// One non-empty segment placed at output frames [first, end).
struct PlacedSegment {
    AssetTrack source;
    double sourceStart = 0;
    double sourceSeconds = 0;
    int64_t first = 0;
    int64_t end = 0;
    bool stretched = false;
};

}  // namespace

// Per-track cursor. read stops at the first segment starting at or past the block end, so it
// relies on segments being in ascending target order.
struct AudioRenderer::TrackState {
    std::optional<AudioMixInputParameters> volume;
    std::vector<PlacedSegment> segments;
    size_t current = 0;                  // first segment not yet finished
    std::unique_ptr<AudioReader> reader; // open for segments[current] when not stretched
    std::vector<float> stretchedPcm;     // whole output of segments[current] when stretched
    // Holds -1 until a segment is opened; any other index makes read reopen the source.
    int64_t openedFor = -1;              // index of the segment the source state belongs to
};

AudioRenderer::AudioRenderer(const Composition& composition, const AudioMix* mix, TimeRange range, int sampleRate,
                             int channels)
    : sampleRate_(sampleRate), channels_(channels)
{
    // An invalid range covers the whole composition, from zero to its duration.
    if (!range.isValid()) range = TimeRange{MediaTime::zero(), composition.duration()};
    rangeStart_ = range.start.seconds();
    // A negative range duration yields zero frames, so read returns 0 at once.
    totalFrames_ = std::max<int64_t>(0, frameAt(range.duration.seconds(), sampleRate_));
    for (const CompositionTrack* track : composition.tracksWithMediaType(MediaType::audio)) {
        auto state = std::make_unique<TrackState>();
        if (mix)
            if (const AudioMixInputParameters* p = mix->parameters(track->trackID())) state->volume = *p;
        for (const CompositionSegment& s : track->segments()) {
            if (s.isEmpty()) continue;
            PlacedSegment placed;
            placed.source = *s.source;
            placed.sourceStart = s.sourceRange.start.seconds();
            placed.sourceSeconds = s.sourceRange.duration.seconds();
            // Both ends are relative to rangeStart_, so a segment that starts before the range
            // gets a negative first frame.
            placed.first = frameAt(s.targetRange.start.seconds() - rangeStart_, sampleRate_);
            placed.end = frameAt(s.targetRange.end().seconds() - rangeStart_, sampleRate_);
            const int64_t sourceFrames = frameAt(placed.sourceSeconds, sampleRate_);
            // Lengths that differ only by rounding are not stretched. For example, 2 s of source
            // placed into a 1 s target at 48000 gives 96000 against 48000 frames, so the segment
            // is stretched.
            placed.stretched = std::llabs(sourceFrames - (placed.end - placed.first)) > 1;
            // Keeps only segments that overlap the output frames [0, totalFrames_).
            if (placed.end > 0 && placed.first < totalFrames_ && placed.end > placed.first)
                state->segments.push_back(std::move(placed));
        }
        tracks_.push_back(std::move(state));
    }
}

AudioRenderer::~AudioRenderer() = default;

Result<int64_t> AudioRenderer::read(std::span<float> out)
{
    // Any trailing partial frame in `out` is ignored.
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(out.size()) / channels_, totalFrames_ - position_);
    if (want <= 0) return 0;
    const int64_t blockStart = position_;
    const int64_t blockEnd = position_ + want;
    // Zeroing lets tracks be summed, and gaps stay silent.
    std::fill(out.begin(), out.begin() + want * channels_, 0.0f);
    std::vector<float> scratch;

    for (auto& trackPtr : tracks_) {
        TrackState& t = *trackPtr;
        while (t.current < t.segments.size() && t.segments[t.current].end <= blockStart) ++t.current;
        for (size_t i = t.current; i < t.segments.size(); ++i) {
            const PlacedSegment& seg = t.segments[i];
            if (seg.first >= blockEnd) break;
            const int64_t from = std::max(seg.first, blockStart);
            const int64_t to = std::min(seg.end, blockEnd);
            if (to <= from) continue;
            const int64_t count = to - from;
            // Zero-filled, so a short read or a short stretched buffer leaves silence.
            scratch.assign(static_cast<size_t>(count) * channels_, 0.0f);

            if (t.openedFor != static_cast<int64_t>(i)) {
                t.reader.reset();
                t.stretchedPcm.clear();
                auto reader = AudioReader::open(seg.source.asset->path(), seg.source.info().streamIndex, sampleRate_, channels_);
                if (!reader) return fail(reader.error());
                // This is how far into the segment the first read lands. A segment with first =
                // -48000 read from block 0 gives 1.0 s, so the unstretched reader seeks to
                // sourceStart + 1 s.
                const double offset = static_cast<double>(from - seg.first) / sampleRate_;
                // The whole source span is decoded from sourceStart and stretched to the full
                // target length. The offset is applied below by indexing, not by seeking.
                if (seg.stretched) {
                    if (auto s = (*reader)->seek(seg.sourceStart); !s) return fail(s.error());
                    std::vector<float> source(static_cast<size_t>(frameAt(seg.sourceSeconds, sampleRate_)) * channels_);
                    // The frame count is not checked; frames the file did not supply stay zero in
                    // `source`.
                    auto got = (*reader)->read(source);
                    if (!got) return fail(got.error());
                    auto stretched = stretchKeepingPitch(source, channels_, sampleRate_, seg.end - seg.first);
                    if (!stretched) return fail(stretched.error());
                    t.stretchedPcm = std::move(*stretched);
                } else {
                    if (auto s = (*reader)->seek(seg.sourceStart + offset); !s) return fail(s.error());
                    t.reader = std::move(*reader);
                }
                t.openedFor = static_cast<int64_t>(i);
            }
            if (seg.stretched) {
                const size_t at = static_cast<size_t>(from - seg.first) * channels_;
                // The inner min keeps the subtraction from wrapping when the offset lies past the
                // stretched data. Anything missing stays silent.
                const size_t n = std::min(scratch.size(), t.stretchedPcm.size() - std::min(at, t.stretchedPcm.size()));
                std::copy_n(t.stretchedPcm.begin() + static_cast<std::ptrdiff_t>(at), n, scratch.begin());
            } else {
                // The reader continues where the previous block stopped, since openedFor still
                // matches this segment.
                auto got = t.reader->read(scratch);  // a source shorter than its segment leaves silence
                if (!got) return fail(got.error());
            }
            for (int64_t k = 0; k < count; ++k) {
                // The volume is looked up on the composition's timeline, not on the output's frame
                // count.
                const double time = rangeStart_ + static_cast<double>(from + k) / sampleRate_;
                const float gain = t.volume ? t.volume->volumeAt(time) : 1.0f;
                float* dst = out.data() + (from - blockStart + k) * channels_;
                const float* src = scratch.data() + k * channels_;
                for (int c = 0; c < channels_; ++c) dst[c] += src[c] * gain;
            }
            // A finished segment's memory is released. Its index stays in openedFor, and the next
            // read skips the segment through current.
            if (to == seg.end) {
                t.reader.reset();
                t.stretchedPcm.clear();
                t.stretchedPcm.shrink_to_fit();
            }
        }
    }
    position_ = blockEnd;
    return want;
}

Result<PcmBuffer> renderAudio(const Composition& composition, const AudioMix* mix, TimeRange range, std::stop_token stop,
                              const ProgressCallback& progress)
{
    AudioRenderer renderer(composition, mix, range);
    PcmBuffer pcm;
    pcm.sampleRate = renderer.sampleRate();
    pcm.channels = renderer.channels();
    pcm.samples.resize(static_cast<size_t>(renderer.totalFrames()) * pcm.channels);
    // This is 12000 frames, a quarter second at the default 48 kHz rate.
    constexpr int64_t kChunk = 48000 / 4;
    int64_t done = 0;
    while (done < renderer.totalFrames()) {
        // Cancellation is checked between chunks; the samples rendered so far are discarded.
        if (stop.stop_requested()) return fail(mediaError(MediaErrorCode::cancelled, "Audio rendering was cancelled"));
        const int64_t n = std::min(kChunk, renderer.totalFrames() - done);
        auto got = renderer.read(std::span<float>(pcm.samples.data() + done * pcm.channels, static_cast<size_t>(n * pcm.channels)));
        if (!got) return fail(got.error());
        // A zero-frame read ends the loop so it cannot spin.
        if (*got == 0) break;
        done += *got;
        if (progress) progress(static_cast<double>(done) / static_cast<double>(renderer.totalFrames()));
    }
    // An empty range still reports completion once.
    if (progress && renderer.totalFrames() == 0) progress(1.0);
    return pcm;
}

}  // namespace zv
