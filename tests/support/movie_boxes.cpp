#include "support/movie_boxes.h"

#include <fstream>

namespace zv::testing {

int MovieBoxes::wholeFragments() const
{
    int count = 0;
    for (size_t i = 0; i + 1 < types.size(); ++i)
        if (types[i] == "moof" && types[i + 1] == "mdat") ++count;
    return count;
}

std::vector<uint64_t> MovieBoxes::fragmentEnds() const
{
    std::vector<uint64_t> result;
    for (size_t i = 0; i + 1 < types.size(); ++i)
        if (types[i] == "moof" && types[i + 1] == "mdat") result.push_back(ends[i + 1]);
    return result;
}

MovieBoxes readMovieBoxes(const std::filesystem::path& file)
{
    MovieBoxes boxes;
    std::ifstream in(file, std::ios::binary);
    if (!in) return boxes;
    in.seekg(0, std::ios::end);
    boxes.fileBytes = static_cast<uint64_t>(in.tellg());
    uint64_t at = 0;
    while (at + 8 <= boxes.fileBytes) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        uint64_t size = uint64_t{head[0]} << 24 | uint64_t{head[1]} << 16 | uint64_t{head[2]} << 8 | head[3];
        uint64_t headerBytes = 8;
        if (size == 1) {  // a 64-bit size follows the type
            if (at + 16 > boxes.fileBytes || !in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
            headerBytes = 16;
        }
        if (size < headerBytes || size > boxes.fileBytes - at) break;
        boxes.types.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        at += size;
        boxes.ends.push_back(at);
        boxes.wholeBytes = at;
    }
    return boxes;
}

std::string movieBox(const char* type, size_t payload, bool wide, bool size0)
{
    std::string b;
    const uint64_t size = payload + (wide ? 16 : 8);
    auto put = [&](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(size0 ? 0 : wide ? 1 : size, 4);
    b += type;
    if (wide) put(size, 8);
    b.append(payload, 'x');
    return b;
}

}  // namespace zv::testing
