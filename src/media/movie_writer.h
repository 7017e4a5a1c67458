#pragma once
// Writes encoded streams into an MP4 or QuickTime movie.
//
// The movie is written into a hidden temporary file created new beside the target (see
// OutputFile) and renamed over the target only by a successful finish(); an abandoned or
// failed writer removes its temporary file, so an earlier file at the target is never damaged.
//
// Threads: addStream, start, finish and abort belong to the thread that owns the
// writer; writePacket may be called from several threads at once (one per stream),
// it serialises the interleaving muxer internally.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "media/ffmpeg_ptr.h"
#include "media/media_error.h"
#include "media/output_file.h"

namespace zv {

enum class MovieContainer { mp4, mov };

struct MovieWriterOptions {
    MovieContainer container = MovieContainer::mp4;
    // Index at the front of the file, so players can start before the whole file has
    // arrived (exports). Costs one extra pass over the file at finish.
    bool fastStart = false;
    // Self-contained fragments instead of one index at the end: a writer that dies
    // leaves a file that still plays up to its last fragment (recordings).
    bool fragmented = false;
};

class MovieWriter {
public:
    static Result<std::unique_ptr<MovieWriter>> create(const std::filesystem::path& target,
                                                       const MovieWriterOptions& options = {});
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Adds a stream described by an opened encoder; returns its index. `codecTag`
    // overrides the sample entry (for example MKTAG('h','v','c','1') for HEVC).
    Result<int> addStream(const AVCodecContext& encoder, uint32_t codecTag = 0);
    // Adds a stream that `configure` describes (codec parameters and time base).
    Result<int> addStream(const std::function<Status(AVStream* stream)>& configure);
    // Writes the header; call after the last addStream.
    Status start();
    // Writes one packet whose timestamps are in `timeBase`. Thread-safe.
    Status writePacket(int stream, const AVPacket& packet, AVRational timeBase);
    // Writes the index, closes the file and renames it over the target.
    Status finish();
    // Closes and removes the temporary file; the target is left as it was.
    void abort();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }


private:
    MovieWriter() = default;
    void closeFile();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::unique_ptr<OutputFile> output_;
    MovieWriterOptions options_;
    ff::OutputFormatPtr context_;
    ff::PacketPtr packet_;
    std::mutex mutex_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace zv
