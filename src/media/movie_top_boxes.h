#pragma once
// The boxes at the top level of a QuickTime or MP4 file as they lie on disk, and what a movie
// being recorded (a header, then fragments: "moof" + "mdat") holds by them. One reader for every
// question asked of a movie's top level: what a writer kept after a failure, how many fragments
// a take can play, whether a folder's movie holds anything recorded.
//
// A box's header is its 32-bit size (header included) and its four-character type; a size of 1
// means a 64-bit size follows the type, a size of 0 that the box runs to the end of the file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zv {

struct MovieTopBox {
    std::string type;          // its four characters: "ftyp", "moov", "moof", "mdat", "mfra", ...
    uint64_t offset = 0;       // where it starts in the file
    uint64_t size = 0;         // its bytes, header included; a box of size 0: to the end of the file
    uint64_t headerBytes = 8;  // 8, or 16 with a 64-bit size
    bool toEndOfFile = false;  // its size field is 0
    bool cut = false;          // the file ends before the box does: its size says more than is there

    bool operator==(const MovieTopBox&) const = default;
};

// Hands the top-level boxes of the open, readable file `fd` from offset `from` on to `visit`, in
// file order, until `visit` returns false. The walk ends at the end of the file, after a box that
// the file ends inside (handed over with `cut`), and before bytes that cannot be a box's header: a
// header cut short, or a size smaller than its header. Reads with pread: the file's offset is
// left as it was, and the file may be written meanwhile by another thread.
void walkMovieTopBoxes(int fd, uint64_t from, const std::function<bool(const MovieTopBox&)>& visit);

// The same over the file at `file`; false when it cannot be opened.
bool walkMovieTopBoxes(const std::filesystem::path& file, const std::function<bool(const MovieTopBox&)>& visit);

// Whole fragments (a "moof" with the whole "mdat" after it) at the top level of the movie
// `file`: what of a fragmented take can be played back. 0 for a missing or unreadable file.
int wholeMovieFragments(const std::filesystem::path& file);

// Whether the movie `file` holds anything recorded: a fragment, or media data. False for a
// missing file, an empty one, or one holding only a movie's header.
bool movieHoldsMediaData(const std::filesystem::path& file);

}  // namespace zv
