#pragma once
// Tiny media files made at test time with the `ffmpeg` program (lavfi sources), so no
// binary fixture is checked in. Video frames are solid colours that code their frame
// number (colourOfFrame / frameNumberOfColour); audio is a sine tone.
//
// Every maker returns the path it wrote, or an empty path after reporting a test failure
// (ADD_FAILURE) when ffmpeg is missing or fails.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::testing {

// Runs `ffmpeg` with `arguments` (no shell involved; "-y", quiet logging and no stdin are
// added). True when it exits with status 0.
bool runFfmpeg(const std::vector<std::string>& arguments);

// A span of a tone (seconds of the file) in an otherwise silent track.
struct ToneBurst {
    double start = 0;
    double end = 0;
};

struct MovieRecipe {
    double seconds = 2.0;
    bool video = true;
    int width = 160;
    int height = 120;
    int fps = 30;
    std::string videoCodec = "libx264";
    bool audio = true;
    double toneHz = 440;
    int sampleRate = 48000;
    int channels = 1;
    std::string audioCodec = "aac";
    double audioDelay = 0;  // the audio track starts this many seconds into the file
    // None: the tone sounds throughout; else only during these spans (silence between).
    std::vector<ToneBurst> toneBursts;
};

// A movie (container from the extension: .mov, .mp4, .mkv, ...), video track first.
std::filesystem::path makeMovie(const std::filesystem::path& target, const MovieRecipe& recipe = {});

// An audio-only tone at amplitude 1/8; the codec follows the extension (.wav 16-bit PCM,
// .mp3 MP3, .m4a AAC). Files made by ffmpeg are made once per process and copied after.
std::filesystem::path makeTone(const std::filesystem::path& target, double seconds, double hz = 440,
                               int sampleRate = 48000, int channels = 1);

// A camera-and-microphone file as the capture engine writes "aux.mov": camera picture
// (320×240, 30 fps H.264) and/or microphone (mono AAC 48 kHz, 660 Hz tone).
// With `bursts`, the microphone tone sounds only during those spans, like words of speech.
std::filesystem::path makeAuxMovie(const std::filesystem::path& target, double seconds = 2.0, bool camera = true,
                                   bool microphone = true, const std::vector<ToneBurst>& bursts = {});

// A QuickTime file holding only a timed-text track (no audio, no video).
std::filesystem::path makeTextOnlyMovie(const std::filesystem::path& target);

// A copy of `source` holding only the first `fraction` (0..1) of its bytes.
std::filesystem::path truncatedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                                    double fraction);

// `mp3` with the frame count of its Xing/Info frame multiplied by `factor`: a header stating
// a stream `factor` times as long as the frames that follow (its byte count kept as it is).
// Empty after a test failure when there is no such frame.
std::string mp3StatingLonger(std::string mp3, uint32_t factor);

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};
// The colour that codes `frameNumber` (0..511): each channel one of eight levels 16, 48, ... 240.
Rgb colourOfFrame(int frameNumber);
// The frame number a decoded colour codes (tolerates ±15 per channel), or -1.
int frameNumberOfColour(int r, int g, int b);

}  // namespace zv::testing
