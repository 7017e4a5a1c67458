#pragma once
// Small movies made at test time whose frame number is coded in the picture's colour,
// written through our own encoder and writer.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/rgba_buffer.h"
#include "media/movie_writer.h"
#include "media/video_encoder.h"

namespace zv::testing {

struct TestMovieRecipe {
    int width = 64;
    int height = 48;
    int fps = 30;
    int frames = 60;
    int firstNumber = 0;  // number coded in the first frame
    VideoCodec codec = VideoCodec::h264;
    MovieContainer container = MovieContainer::mov;
    bool fragmented = false;
    int keyframeSeconds = 1;
    // A tone of this frequency (Hz) and peak level on a stereo AAC track; 0 = no audio track.
    double toneHz = 0;
    double toneLevel = 0.5;
    double audioSeconds = -1;  // length of the audio; negative = as long as the video
};

// The colour that codes `number` (0 .. 255): coarse steps survive lossy coding.
std::array<uint8_t, 3> numberColour(int number);
// The number whose colour is nearest to `rgb`, or -1 when none is close.
int numberFromColour(const uint8_t* rgb);
// The number coded at the centre of `image`.
int numberAtCentre(const RgbaBuffer& image);

RgbaBuffer solidImage(int width, int height, std::array<uint8_t, 3> rgb);

Status writeTestMovie(const std::filesystem::path& path, const TestMovieRecipe& recipe);

// What a movie file holds, read straight from the demuxer.
struct MovieFacts {
    std::string videoCodec;
    uint32_t videoTag = 0;
    int width = 0;
    int height = 0;
    int videoPackets = 0;
    double videoSeconds = 0;  // last presentation end minus first presentation time
    std::string audioCodec;
    int audioSampleRate = 0;
    int audioChannels = 0;
    double audioSeconds = 0;
    double fileSeconds = 0;
};
Result<MovieFacts> readMovieFacts(const std::filesystem::path& path);

}  // namespace zv::testing
