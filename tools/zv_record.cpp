// zv-record: one take as the application makes it, for tests and benchmarks.
//
//   zv-record PROJECT_DIR [--seconds S] [--fps N] [--area X,Y,W,H] [--no-camera] [--no-mic]
//
// Records the X display of $DISPLAY (the whole primary monitor, or the area given in root-window
// pixels) with the system sound, the default camera and the default microphone, for S seconds
// (10 by default) from the first picture, until SIGINT/SIGTERM or until the take has to stop by
// itself (a movie that cannot be written, a disk about to fill), then stops the take and prints
// its result as one JSON object on stdout: {"frames", "clicks", "sizeMB", "ok", "warning"?,
// "firstPicture"?, "firstAux"?}; the last two are the capture clock (CLOCK_MONOTONIC seconds) of
// the first screen picture and of the first camera or microphone sample written, when there was one.
// A take that cannot start (too little room on the disk included) prints the reason to stderr and
// exits with status 1 (2 for a usage error); a stopped take exits with 0 when it is whole ("ok":
// both movies written whole, and "events.json" and "meta.json" on disk as the take ended), and
// with 1 (its result still printed) when it is not.

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/json_coding.h"
#include "capture/capture_engine.h"
#include "l10n/l10n.h"
#include "platform/capture_clock.h"

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

int usage(const char* problem)
{
    std::fprintf(stderr, "zv-record: %s\nusage: zv-record PROJECT_DIR [--seconds S] [--fps N] [--area X,Y,W,H] "
                         "[--no-camera] [--no-mic]\n", problem);
    return 2;
}

// X11 keeps window positions in 16 signed bits and sizes in 16 unsigned ones: an area is whole
// root-window pixels within that space, so that the grabber's own arithmetic on it stays in range.
constexpr double kMinCoordinate = -32768;
constexpr double kMaxCoordinate = 32767;

bool wholeWithin(double value, double low, double high)
{
    return value >= low && value <= high && std::trunc(value) == value;
}

std::optional<zv::CaptureRect> parseArea(const std::string& text)
{
    zv::CaptureRect r;
    char c1 = 0, c2 = 0, c3 = 0;
    std::istringstream in(text);
    if (!(in >> r.x >> c1 >> r.y >> c2 >> r.width >> c3 >> r.height) || c1 != ',' || c2 != ',' || c3 != ',' ||
        !in.eof())
        return std::nullopt;
    if (!wholeWithin(r.x, kMinCoordinate, kMaxCoordinate) || !wholeWithin(r.y, kMinCoordinate, kMaxCoordinate) ||
        !wholeWithin(r.width, 1, kMaxCoordinate) || !wholeWithin(r.height, 1, kMaxCoordinate))
        return std::nullopt;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::filesystem::path> projectDir;
    double seconds = 10;
    int fps = 60;
    std::optional<zv::CaptureRect> area;
    bool camera = true, mic = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--seconds") {
            auto v = value();
            char* end = nullptr;
            if (!v || (seconds = std::strtod(v->c_str(), &end), *end != '\0') || !(seconds > 0))
                return usage("--seconds needs a positive number");
        } else if (arg == "--fps") {
            auto v = value();
            // Checked as read, before it is narrowed: a number past what an int holds must not
            // wrap into the range.
            char* end = nullptr;
            errno = 0;
            const long long asked = v ? std::strtoll(v->c_str(), &end, 10) : 0;
            if (!v || v->empty() || *end != '\0' || errno == ERANGE || asked < 1 || asked > 240)
                return usage("--fps needs a whole number from 1 to 240");
            fps = static_cast<int>(asked);
        } else if (arg == "--area") {
            auto v = value();
            if (!v || !(area = parseArea(*v))) return usage("--area needs X,Y,W,H: whole pixels, X and Y from -32768 to 32767, W and H from 1 to 32767");
        } else if (arg == "--no-camera") {
            camera = false;
        } else if (arg == "--no-mic") {
            mic = false;
        } else if (!arg.empty() && arg[0] != '-' && !projectDir) {
            projectDir = arg;
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (!projectDir) return usage("no project folder");

    // A file-size limit or a full disk must end in a reported failure, not a killed process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    zv::CaptureEngine engine(zv::linuxCapturePlatform());
    engine.recordCamera = camera;
    engine.recordMic = mic;
    engine.fps = fps;
    if (area) engine.customFilter = zv::pickedContent(zv::ContentStyle::window, *area, 1.0);
    if (zv::Status started = engine.start(*projectDir); !started) {
        // In the interface language of the settings, as the window would say it.
        std::fprintf(stderr, "zv-record: %s (%s %d)\n", zv::L10n::shared().describe(started.error()).c_str(),
                     started.error().domain.c_str(), started.error().code);
        return 1;
    }
    // The take's length counts from its first picture (or from now, if none ever comes).
    const double begun = zv::captureClockSeconds();
    while (!stopRequested.load() && !engine.stopNeeded()) {
        const double from = engine.sessionStarted() ? engine.startSeconds() : begun;
        if (zv::captureClockSeconds() - from >= seconds) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto result = engine.stop();
    zv::OrderedJson out;
    out["frames"] = result.frames;
    out["clicks"] = result.clicks;
    out["sizeMB"] = result.sizeMB;
    out["ok"] = result.ok;
    if (result.warning) out["warning"] = *result.warning;
    if (engine.sessionStarted()) out["firstPicture"] = engine.startSeconds();
    if (engine.auxStarted()) out["firstAux"] = engine.auxStartSeconds();
    std::printf("%s\n", out.dump().c_str());
    return result.ok && result.moviesWhole ? 0 : 1;
}
