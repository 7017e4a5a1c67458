/*
 * Drives an FFmpeg muxer whose bytes go through an OutputFile's temporary file. create sets up the
 * output context and attaches the custom I/O, addStream describes the streams, and start writes
 * the header with the movflags the options choose. writePacket then feeds the interleaver, and
 * finish writes the trailer and commits or discards. started_ and done_ reject calls made out of
 * that order. The mutex guards packet_ and the muxer between concurrent writePacket calls, finish
 * and abort.
 */
#include "media/movie_writer.h"

extern "C" {
#include <libavutil/opt.h>
}


namespace zv {

Result<std::unique_ptr<MovieWriter>> MovieWriter::create(const std::filesystem::path& target,
                                                         const MovieWriterOptions& options)
{
    // The constructor is private, so plain new is used.
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    writer->target_ = target;
    auto output = OutputFile::create(target);
    if (!output) return fail(output.error());
    writer->output_ = std::move(*output);
    writer->temporary_ = writer->output_->temporaryPath();
    writer->options_ = options;
    writer->packet_.reset(av_packet_alloc());
    // Returning a failure destroys `writer`; its destructor sees done_ unset and aborts, which
    // removes the temporary file created above.
    if (!writer->packet_) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot allocate a packet", AVERROR(ENOMEM)));

    const char* format = options.container == MovieContainer::mov ? "mov" : "mp4";
    AVFormatContext* raw = nullptr;
    // The temporary path is only the context's url; the bytes go through the I/O context attached
    // below, not through a file opened by that name.
    if (int err = avformat_alloc_output_context2(&raw, nullptr, format, writer->temporary_.c_str()); err < 0 || !raw)
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot create the movie writer", err < 0 ? err : AVERROR(ENOMEM)));
    writer->context_.reset(raw);
    writer->output_->attach(raw);
    return writer;
}

MovieWriter::~MovieWriter()
{
    // A writer dropped without finish or abort discards its temporary file; after either of those,
    // done_ is set and nothing more happens.
    if (!done_) abort();
}

Result<int> MovieWriter::addStream(const AVCodecContext& encoder, uint32_t codecTag)
{
    if (started_ || done_) return fail(mediaError(MediaErrorCode::writeFailed, "Streams must be added before the movie starts"));
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (!stream) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot add a stream", AVERROR(ENOMEM)));
    if (int err = avcodec_parameters_from_context(stream->codecpar, &encoder); err < 0)
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot describe a stream", err));
    // This overwrites any tag copied from the encoder; with the default 0, the muxer picks the
    // sample entry itself.
    stream->codecpar->codec_tag = codecTag;
    // This is only a request: avformat_write_header may change the stream's time base, which is
    // why writePacket rescales to the stream's time base at write time.
    stream->time_base = encoder.time_base;
    if (encoder.codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = encoder.framerate;
        stream->sample_aspect_ratio = encoder.sample_aspect_ratio;
    }
    return stream->index;
}

Result<int> MovieWriter::addStream(const std::function<Status(AVStream* stream)>& configure)
{
    if (started_ || done_)
        return fail(mediaError(MediaErrorCode::writeFailed, "Streams must be added before the movie starts"));
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (!stream) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot add a stream", AVERROR(ENOMEM)));
    // When configure fails, the stream stays in the context and its index is not returned.
    if (Status s = configure(stream); !s) return fail(s.error());
    return stream->index;
}

Status MovieWriter::start()
{
    if (started_ || done_) return fail(mediaError(MediaErrorCode::writeFailed, "The movie has already started"));
    AVDictionary* muxerOptions = nullptr;
    if (options_.fragmented)
        av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    else if (options_.fastStart)
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    const int err = avformat_write_header(context_.get(), &muxerOptions);
    // The dictionary is freed here whether or not the header was written.
    av_dict_free(&muxerOptions);
    if (err < 0) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot start " + target_.filename().string(), err));
    started_ = true;
    return {};
}

Status MovieWriter::writePacket(int stream, const AVPacket& packet, AVRational timeBase)
{
    std::lock_guard lock(mutex_);
    if (!started_ || done_) return fail(mediaError(MediaErrorCode::writeFailed, "The movie is not open for writing"));
    if (stream < 0 || stream >= static_cast<int>(context_->nb_streams))
        return fail(mediaError(MediaErrorCode::writeFailed, "No such stream"));
    // packet_ is shared scratch space, hence the lock. The caller's packet is only referenced and
    // stays untouched, and the rescaling below changes the copy.
    if (int err = av_packet_ref(packet_.get(), &packet); err < 0) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot write a packet", err));
    packet_->stream_index = stream;
    // For example, pts 3000 in 1/30000 (0.1 s) becomes 1536 in a 1/15360 stream time base.
    av_packet_rescale_ts(packet_.get(), timeBase, context_->streams[stream]->time_base);
    // The muxer takes over the reference, also on failure.
    if (int err = av_interleaved_write_frame(context_.get(), packet_.get()); err < 0)
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot write " + target_.filename().string(), err));
    return {};
}

Status MovieWriter::finish()
{
    std::lock_guard lock(mutex_);
    if (done_) return fail(mediaError(MediaErrorCode::writeFailed, "The movie is already closed"));
    // Finishing an unstarted writer still closes it and discards the temporary file, so the writer
    // ends done and the target is untouched, yet the call reports a failure.
    if (!started_) {
        done_ = true;
        closeFile();
        output_->discard();
        return fail(mediaError(MediaErrorCode::writeFailed, "The movie was never started"));
    }
    int err = av_write_trailer(context_.get());
    // The trailer may succeed after an earlier buffered write failed, so the I/O context's error
    // field is checked as well.
    if (err >= 0 && context_->pb) err = context_->pb->error;
    done_ = true;
    // Freeing the muxer leaves the custom I/O context alive, so commit can still flush it and
    // check its error.
    closeFile();
    if (err < 0) {
        output_->discard();
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot finish " + target_.filename().string(), err));
    }
    return output_->commit();
}

void MovieWriter::abort()
{
    std::lock_guard lock(mutex_);
    done_ = true;
    closeFile();
    // output_ is null when the writer is destroyed after OutputFile::create failed.
    if (output_) output_->discard();
}

void MovieWriter::closeFile()
{
    context_.reset();
}

}  // namespace zv
