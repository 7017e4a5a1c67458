#pragma once
// The file a muxer writes: a temporary file created new beside the target (see
// TemporarySibling), written through an I/O context on its own descriptor, so nothing reopens
// it by name, and renamed over the target only by commit(). An output dropped before its
// commit removes the temporary file.
//
// Attach it to a muxer before the header is written; the muxer never closes it
// (AVFMT_FLAG_CUSTOM_IO), the OutputFile does.

#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "base/error.h"
#include "base/file_io.h"

namespace zv {

class OutputFile {
public:
    static Result<std::unique_ptr<OutputFile>> create(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::filesystem::path& temporaryPath() const { return file_.path(); }
    // Makes the muxer write here.
    void attach(AVFormatContext* muxer);
    // Flushes what the muxer wrote, then renames the finished file over the target. Fails with
    // a media error (write failed) when any write failed.
    Status commit();
    // Removes the temporary file; the target is left as it was.
    void discard();

private:
    explicit OutputFile(TemporarySibling file) : file_(std::move(file)), fd_(file_.fd()) {}
    void freeContext();

    TemporarySibling file_;
    int fd_ = -1;  // the descriptor the I/O callbacks use; the object never moves
    AVIOContext* io_ = nullptr;
};

}  // namespace zv
