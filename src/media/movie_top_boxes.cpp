/*
 * Walks the top-level boxes of a QuickTime or MP4 file by reading each header with pread and
 * jumping ahead by the box's size. The descriptor overload does the parsing, and the path overload
 * only opens and closes the file. The two queries are visitor lambdas whose false return stops the
 * walk.
 */
#include "media/movie_top_boxes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

// Reads `count` bytes as an unsigned big-endian number; for example, bytes 00 00 01 00 give 256.
uint64_t bigEndian(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

bool readAt(int fd, unsigned char* into, size_t bytes, uint64_t at)
{
    size_t done = 0;
    while (done < bytes) {
        // The read is looped because pread may return fewer bytes than asked; a return of 0 (end
        // of file) or an error means the header is not all there.
        const ssize_t n = ::pread(fd, into + done, bytes - done, static_cast<off_t>(at + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void walkMovieTopBoxes(int fd, uint64_t from, const std::function<bool(const MovieTopBox&)>& visit)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return;
    const auto fileBytes = static_cast<uint64_t>(st.st_size);
    uint64_t at = from;
    // The first test keeps fileBytes - at from wrapping; the second stops the walk when fewer than
    // 8 bytes remain, which is too few for a header.
    while (at < fileBytes && fileBytes - at >= 8) {
        unsigned char head[16];
        if (!readAt(fd, head, 8, at)) return;
        MovieTopBox box;
        box.type.assign(reinterpret_cast<const char*>(head + 4), 4);
        box.offset = at;
        box.size = bigEndian(head, 4);
        if (box.size == 1) {
            box.headerBytes = 16;
            if (fileBytes - at < 16 || !readAt(fd, head + 8, 8, at + 8)) return;
            box.size = bigEndian(head + 8, 8);
        }
        if (box.size == 0) {
            box.toEndOfFile = true;
            box.size = fileBytes - at;
        }
        // A size smaller than its header (size 0 was resolved above) would not carry `at` past the
        // header, so the walk stops here.
        if (box.size < box.headerBytes) return;
        // For example, a box at offset 1000 claiming 500 bytes in a 1200-byte file has only 200
        // bytes left, so it is cut: it is handed over, then the walk ends.
        box.cut = box.size > fileBytes - at;
        if (!visit(box) || box.cut) return;
        at += box.size;
    }
}

bool walkMovieTopBoxes(const std::filesystem::path& file, const std::function<bool(const MovieTopBox&)>& visit)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    walkMovieTopBoxes(fd, 0, visit);
    ::close(fd);
    return true;
}

int wholeMovieFragments(const std::filesystem::path& file)
{
    int fragments = 0;
    bool afterMoof = false;
    walkMovieTopBoxes(file, [&](const MovieTopBox& box) {
        if (box.cut) return false;
        // Only an mdat that directly follows a moof counts. A cut box ends the count, so a
        // fragment whose mdat is truncated is not counted.
        if (box.type == "mdat" && afterMoof) ++fragments;
        afterMoof = box.type == "moof";
        return true;
    });
    return fragments;
}

bool movieHoldsMediaData(const std::filesystem::path& file)
{
    bool holds = false;
    walkMovieTopBoxes(file, [&](const MovieTopBox& box) {
        // By the size the box claims: a fragment's data cut short was still recorded.
        holds = box.type == "moof" || (box.type == "mdat" && box.size > box.headerBytes);
        return !holds;
    });
    return holds;
}

}  // namespace zv
