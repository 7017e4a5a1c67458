#pragma once
// The top-level boxes of a QuickTime or MP4 file as they lie on disk: what a movie being
// recorded holds whole, and whether it ends inside a box (a fragment cut short).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zv::testing {

struct MovieBoxes {
    std::vector<std::string> types;  // the whole boxes, in file order ("ftyp", "moov", "moof", "mdat", ...)
    std::vector<uint64_t> ends;      // where each of them ends
    uint64_t wholeBytes = 0;         // where the last whole box ends
    uint64_t fileBytes = 0;
    // Movie fragments whose "moof" and "mdat" are both whole.
    int wholeFragments() const;
    // Where each whole fragment ends, in file order.
    std::vector<uint64_t> fragmentEnds() const;
    bool endsOnABox() const { return wholeBytes == fileBytes; }
};

// Reads the boxes of `file` up to the first that runs past its end (a box whose size is 0 runs
// to the end of a file still being written, and is not counted as whole).
MovieBoxes readMovieBoxes(const std::filesystem::path& file);

// How long each track lasts in each whole fragment of a fragmented movie, in file order: the
// sum of its samples' durations as the fragment stores them (the last sample's included, which
// a reader of packets often does not give), in seconds of the track's own timescale. Keyed by
// the track's handler: "vide", "soun". Empty when the file holds no whole fragment or no movie
// header to read the timescales from.
std::vector<std::map<std::string, double>> fragmentTrackSeconds(const std::filesystem::path& file);

// The bytes of a box of `type` holding `payload` bytes, with a 32-bit or (`wide`) 64-bit size;
// `size0` writes the size 0 of a box that runs to the end of the file.
std::string movieBox(const char* type, size_t payload, bool wide = false, bool size0 = false);

}  // namespace zv::testing
