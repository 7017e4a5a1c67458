/*
 * Wraps a TemporarySibling in an FFmpeg AVIOContext whose read, write and seek callbacks act
 * directly on the sibling's descriptor. A muxer attached with attach() therefore writes through a
 * 64 KiB buffer into the temporary file. commit flushes that buffer, checks the context's error,
 * frees it and then has the sibling rename itself over the target; discard frees the context and
 * removes the file. freeContext nulls io_, so every path frees the context once.
 */
#include "media/output_file.h"

#include <cerrno>
#include <unistd.h>

#include "media/media_error.h"

namespace zv {
namespace {

constexpr int kBufferSize = 1 << 16;

int writeCallback(void* opaque, uint8_t* buf, int size)
{
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    // The loop runs until every byte is written, because write may return short. EINTR retries,
    // any other error returns as a negative AVERROR, and success reports the full size.
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        done += static_cast<int>(n);
    }
    return size;
}

int readCallback(void* opaque, uint8_t* buf, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buf, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // A read of 0 bytes means end of file, which is returned as AVERROR_EOF rather than 0.
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

int64_t seekCallback(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    // Reports the size without moving: it seeks to the end, then back. For example, at offset 4096
    // in a 10000-byte file it returns 10000 and leaves the offset at 4096.
    if (whence & AVSEEK_SIZE) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (here < 0 || end < 0 || ::lseek(fd, here, SEEK_SET) < 0) return AVERROR(errno);
        return end;
    }
    // AVSEEK_FORCE is cleared so that lseek receives a plain whence value.
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::filesystem::path& target)
{
    auto file = TemporarySibling::create(target);
    if (!file) {
        // The file layer's reason follows as the cause, told as that layer tells it.
        const std::string name = target.filename().string();
        return fail(Error{kMediaDomain, static_cast<int>(MediaErrorCode::writeFailed),
                          "Cannot create " + name + ": " + file.error().description,
                          FailureText{"Cannot create %@: %@", {name}}, std::make_shared<const Error>(file.error())});
    }
    std::unique_ptr<OutputFile> output(new OutputFile(std::move(*file)));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // On this return, `output` is destroyed with io_ still null, so freeContext does nothing.
    if (!buffer) return fail(mediaError(MediaErrorCode::writeFailed, "Cannot allocate a write buffer", AVERROR(ENOMEM)));
    // &output->fd_ is the callbacks' opaque pointer; it stays valid because the OutputFile lives
    // behind a unique_ptr.
    output->io_ = avio_alloc_context(buffer, kBufferSize, 1, &output->fd_, readCallback, writeCallback, seekCallback);
    if (!output->io_) {
        // The context was never created, so the buffer is freed by hand; otherwise it belongs to
        // the context.
        av_free(buffer);
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot allocate a write context", AVERROR(ENOMEM)));
    }
    output->io_->seekable = AVIO_SEEKABLE_NORMAL;
    return output;
}

OutputFile::~OutputFile()
{
    freeContext();
}

void OutputFile::attach(AVFormatContext* muxer)
{
    muxer->pb = io_;
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
}

Status OutputFile::commit()
{
    if (!io_) return fail(mediaError(MediaErrorCode::writeFailed, "The output file is already closed"));
    avio_flush(io_);
    // The error is read first, because freeContext destroys io_ along with its error.
    const int err = io_->error;
    freeContext();
    if (err < 0) {
        // A failed write drops the temporary file rather than renaming a partial movie over the
        // target.
        file_.discard();
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot write " + file_.target().filename().string(), err));
    }
    if (Status moved = file_.commit(); !moved)
        return fail(mediaError(MediaErrorCode::writeFailed, "Cannot move " + file_.target().filename().string() +
                                                                " into place: " + moved.error().description));
    return {};
}

void OutputFile::discard()
{
    freeContext();
    file_.discard();
}

void OutputFile::freeContext()
{
    if (!io_) return;
    // Frees the buffer the context holds now, not the one first allocated, then the context
    // itself; avio_context_free nulls io_.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
}

}  // namespace zv
