/*
 * Makes small media files for tests. Most makers build an ffmpeg argument list from lavfi sources
 * and pass it to one process-wide FixtureCache. The cache runs ffmpeg once per distinct list and
 * extension into a temporary folder, then copies the result to every requested target. WAV tones
 * are written byte by byte instead, and the text-only movie runs ffmpeg directly. Video frames are
 * painted by a geq expression whose colour levels code the frame number, the same coding
 * colourOfFrame builds and frameNumberOfColour reads back.
 */
#include "support/media_fixtures.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

// The current environment, passed unchanged to the spawned ffmpeg.
extern char** environ;

namespace zv::testing {
namespace {

// Default stream formatting with six significant digits: 2.5 gives "2.5" and 1.0 gives "1".
std::string number(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// A successful run is not enough: the target must also exist. Otherwise the failure is recorded
// against the running test and an empty path returned.
std::filesystem::path madeOrEmpty(bool ok, const std::filesystem::path& target)
{
    if (ok && std::filesystem::exists(target)) return target;
    ADD_FAILURE() << "ffmpeg could not make " << target;
    return {};
}

// Starting the ffmpeg program costs far more than making these tiny files, so each
// distinct file is made once per test process and copied for later requests.
class FixtureCache {
public:
    // Runs at static destruction and removes the folder with every cached file. Errors are
    // ignored, since no test is left to report them to.
    ~FixtureCache()
    {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path make(const std::vector<std::string>& args, const std::filesystem::path& target)
    {
        std::string key;
        // Each argument is followed by a separator byte, so ("ab","c") and ("a","bc") give
        // different keys. The extension is part of the key because ffmpeg picks the container from
        // the output name.
        for (const std::string& a : args) key += a + '\x1f';
        key += target.extension().string();
        std::lock_guard lock(mutex_);
        auto it = made_.find(key);
        if (it == made_.end()) {
            // The folder is made on the first miss and named by process id, so test processes
            // running at the same time keep apart.
            if (folder_.empty()) {
                folder_ = std::filesystem::temp_directory_path() / ("zv-fixtures-" + std::to_string(::getpid()));
                std::filesystem::create_directories(folder_);
            }
            // Cached files are numbered by how many were made before: the first is "0.mp4", the
            // next "1.wav". made_ only grows, so names never repeat.
            const auto cached = folder_ / (std::to_string(made_.size()) + target.extension().string());
            std::vector<std::string> all = args;
            all.push_back(cached.string());
            // A failed run is not remembered, so a later request with the same key tries ffmpeg
            // again.
            if (!runFfmpeg(all)) return madeOrEmpty(false, target);
            it = made_.emplace(key, cached).first;
        }
        std::error_code ec;
        std::filesystem::copy_file(it->second, target, std::filesystem::copy_options::overwrite_existing, ec);
        return madeOrEmpty(!ec, target);
    }

private:
    // Guards folder_ and made_. It is held across the ffmpeg run, so two threads asking for the
    // same key start ffmpeg only once.
    std::mutex mutex_;
    std::filesystem::path folder_;
    std::map<std::string, std::filesystem::path> made_;
};

FixtureCache& cache()
{
    // Built on first use and shared by every maker in the process.
    static FixtureCache instance;
    return instance;
}

void putLittleEndian(std::string& out, uint32_t value, int bytes)
{
    // Lowest byte first: 0x12345678 with 4 bytes appends 78 56 34 12.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// 16-bit PCM WAV written directly: the same tone as lavfi's sine source (amplitude 1/8).
std::filesystem::path writeWavTone(const std::filesystem::path& target, double seconds, double hz, int sampleRate, int channels)
{
    const auto frames = static_cast<uint32_t>(std::llround(seconds * sampleRate));
    // Two bytes per sample per channel. One second at 48000 Hz mono gives 48000 frames and 96000
    // data bytes.
    const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
    std::string bytes = "RIFF";
    // The RIFF size counts the bytes after this field: the 36 remaining header bytes plus the
    // data, 96036 in the example above.
    putLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    putLittleEndian(bytes, 16, 4);
    // A 16-byte format chunk with format 1, plain PCM, followed by channels, rate, byte rate (rate
    // × channels × 2), block alignment and 16 bits per sample.
    putLittleEndian(bytes, 1, 2);
    putLittleEndian(bytes, static_cast<uint32_t>(channels), 2);
    putLittleEndian(bytes, static_cast<uint32_t>(sampleRate), 4);
    putLittleEndian(bytes, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    putLittleEndian(bytes, static_cast<uint32_t>(channels * 2), 2);
    putLittleEndian(bytes, 16, 2);
    bytes += "data";
    putLittleEndian(bytes, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * hz * i / sampleRate) / 8;
        // Amplitude 1/8 of full scale gives peaks near 4096. Every channel gets the same sample,
        // interleaved frame by frame.
        const auto sample = static_cast<int16_t>(std::lround(v * 32767));
        for (int c = 0; c < channels; ++c) putLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
    }
    std::ofstream(target, std::ios::binary) << bytes;
    return madeOrEmpty(std::filesystem::exists(target), target);
}

// With shift 0, 3 and 6 the divisor is 1, 8 and 64. Frame 77 gives red 5*32+16=176, green
// floor(77/8)=9, mod 8 is 1, so 48, and blue floor(77/64)=1, so 48.
std::string colourExpression(int shift)
{
    // Level index (0..7) of the frame number's 3-bit group `shift`, scaled to 16..240.
    return "mod(floor(N/" + std::to_string(1 << shift) + "),8)*32+16";
}

}  // namespace

bool runFfmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null. Standard error is inherited, so error-level
    // messages reach the test output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH. A missing ffmpeg makes rc nonzero and the call returns false.
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A failed wait, a death by signal or any nonzero exit status all count as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::filesystem::path makeMovie(const std::filesystem::path& target, const MovieRecipe& recipe)
{
    std::vector<std::string> args;
    // Formatted once and used as the length of both the video and the audio source.
    const std::string seconds = number(recipe.seconds);
    if (recipe.video) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "nullsrc=s=" + std::to_string(recipe.width) + "x" + std::to_string(recipe.height) + ":r=" +
                         std::to_string(recipe.fps) + ":d=" + seconds + ",format=rgb24,geq=r='" + colourExpression(0) +
                         "':g='" + colourExpression(3) + "':b='" + colourExpression(6) + "'"});
    }
    if (recipe.audio) {
        // -itsoffset shifts the input that follows it, here the audio source only.
        if (recipe.audioDelay > 0) args.insert(args.end(), {"-itsoffset", number(recipe.audioDelay)});
        if (recipe.toneBursts.empty()) {
            args.insert(args.end(), {"-f", "lavfi", "-i",
                                     "sine=frequency=" + number(recipe.toneHz) + ":sample_rate=" +
                                         std::to_string(recipe.sampleRate) + ":duration=" + seconds});
        } else {
            // Evaluated per sample, so each burst starts and ends on its own sample.
            std::string gate;
            // Bursts {0.5,1} and {1.5,2} give "between(t,0.5,1)+between(t,1.5,2)", which is 1
            // inside a span and 0 between spans, so the tone is gated sample by sample.
            for (const ToneBurst& b : recipe.toneBursts)
                gate += (gate.empty() ? "" : "+") + std::string("between(t,") + number(b.start) + "," + number(b.end) + ")";
            args.insert(args.end(), {"-f", "lavfi", "-i",
                                     "aevalsrc='sin(2*PI*" + number(recipe.toneHz) + "*t)/8*(" + gate +
                                         ")':s=" + std::to_string(recipe.sampleRate) + ":d=" + seconds});
        }
    }
    if (recipe.video) {
        args.insert(args.end(), {"-map", "0:v", "-c:v", recipe.videoCodec, "-pix_fmt", "yuv420p"});
        // A key frame at least every 15 frames, half a second at the default 30 fps.
        if (recipe.videoCodec == "libx264") args.insert(args.end(), {"-preset", "veryfast", "-g", "15"});
    }
    if (recipe.audio) {
        // The audio input is the second one (index 1) only when a video input came before it.
        args.insert(args.end(), {"-map", recipe.video ? "1:a" : "0:a", "-c:a", recipe.audioCodec, "-ac",
                                 std::to_string(recipe.channels)});
    }
    // The output name is not in `args`: the cache appends its own file, then copies that file to
    // `target`.
    return cache().make(args, target);
}

std::filesystem::path makeTone(const std::filesystem::path& target, double seconds, double hz, int sampleRate, int channels)
{
    // WAV skips both ffmpeg and the cache.
    if (target.extension() == ".wav") return writeWavTone(target, seconds, hz, sampleRate, channels);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "sine=frequency=" + number(hz) + ":sample_rate=" + std::to_string(sampleRate) +
                                         ":duration=" + number(seconds),
                                     "-ac", std::to_string(channels)};
    const std::string ext = target.extension().string();
    if (ext == ".mp3") args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", "128k"});
    else args.insert(args.end(), {"-c:a", "aac"});
    // .m4a also forces ffmpeg's ipod muxer. Any other extension keeps AAC in the container its
    // name selects.
    if (ext == ".m4a") args.insert(args.end(), {"-f", "ipod"});
    return cache().make(args, target);
}

std::filesystem::path makeAuxMovie(const std::filesystem::path& target, double seconds, bool camera, bool microphone,
                                   const std::vector<ToneBurst>& bursts)
{
    // Every field not set here keeps its MovieRecipe default: 30 fps, libx264, 48 kHz mono AAC, no
    // delay.
    MovieRecipe recipe;
    recipe.seconds = seconds;
    recipe.video = camera;
    recipe.audio = microphone;
    recipe.width = 320;
    recipe.height = 240;
    recipe.toneHz = 660;
    recipe.toneBursts = bursts;
    return makeMovie(target, recipe);
}

std::filesystem::path makeTextOnlyMovie(const std::filesystem::path& target)
{
    // The subtitle source is written beside the target, for example "clip.mov" gets
    // "clip_cues.srt".
    const std::filesystem::path srt = target.parent_path() / (target.stem().string() + "_cues.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";
    // Not cached: ffmpeg runs on every call.
    return madeOrEmpty(runFfmpeg({"-i", srt.string(), "-c:s", "mov_text", "-f", "mov", target.string()}), target);
}

std::filesystem::path truncatedCopy(const std::filesystem::path& source, const std::filesystem::path& target, double fraction)
{
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Truncates toward zero: 1000 bytes at 0.5 keep 500, and 999 at 0.5 keep 499.
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
    std::ofstream(target, std::ios::binary) << bytes;
    return target;
}

std::string mp3StatingLonger(std::string mp3, uint32_t factor)
{
    size_t tag = mp3.find("Xing");
    if (tag == std::string::npos) tag = mp3.find("Info");
    // Flags (big-endian) follow the marker; bit 0: a frame count follows them.
    if (tag == std::string::npos || tag + 12 > mp3.size() || !(uint8_t(mp3[tag + 7]) & 1u)) {
        ADD_FAILURE() << "no Xing/Info frame with a frame count";
        return {};
    }
    uint32_t frames = 0;
    // Read big-endian, multiplied in 32 bits, and written back big-endian: 100 frames with factor
    // 3 become 300, stored as 00 00 01 2C.
    for (size_t k = 0; k < 4; ++k) frames = frames << 8 | uint8_t(mp3[tag + 8 + k]);
    frames *= factor;
    for (size_t k = 0; k < 4; ++k) mp3[tag + 8 + k] = char(frames >> (24 - 8 * k));
    return mp3;
}

Rgb colourOfFrame(int frameNumber)
{
    // Each 3-bit group of the frame number picks one of eight levels: bits 0-2 red, 3-5 green, 6-8
    // blue.
    auto level = [&](int shift) { return ((frameNumber >> shift) & 7) * 32 + 16; };
    return Rgb{level(0), level(3), level(6)};
}

int frameNumberOfColour(int r, int g, int b)
{
    auto index = [](int v) {
        // This works out to v/32, accepted only within 15 of that level's centre. 176 gives 5 and
        // 48 gives 1, so (176,48,48) decodes to 5 | 1<<3 | 1<<6 = 77. 31 still gives 0, but 32
        // lies 16 from both neighbouring levels and gives -1.
        const int i = (v - 16 + 16) / 32;
        return (i >= 0 && i < 8 && std::abs(v - (i * 32 + 16)) <= 15) ? i : -1;
    };
    const int ir = index(r), ig = index(g), ib = index(b);
    if (ir < 0 || ig < 0 || ib < 0) return -1;
    return ir | (ig << 3) | (ib << 6);
}

}  // namespace zv::testing
