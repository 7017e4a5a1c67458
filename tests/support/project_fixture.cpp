/*
 * Builds a recording folder for tests. It starts with a screen movie that ffmpeg draws as four
 * coloured quadrants, with a white square sliding along the lower half. An aux movie is added when
 * the recipe asks for one. Then come meta.json, events.json and, when the recipe has cuts,
 * subtitles or stickers, edit.json, transcript.srt and overlays.json. makeProjectFixture stops at
 * the first file it cannot make and returns false; the file writers and the screen-movie step also
 * record a gtest failure. quadrantColour lets a test compare a pixel with the colours the movie
 * was drawn in.
 */
#include "support/project_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

// Used both in the ffmpeg graph and by quadrantColour, so a test predicts pixels with the very
// values the movie was drawn with.
constexpr Rgb kTopLeft{220, 40, 40};
constexpr Rgb kTopRight{40, 200, 60};
constexpr Rgb kBottomLeft{40, 60, 220};
constexpr Rgb kBottomRight{230, 210, 40};

// Default stream formatting, six significant digits, so 4 becomes "4" and 2.5 becomes "2.5" in
// ffmpeg option text.
std::string decimal(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// ffmpeg's 0xRRGGBB colour form, e.g. {220, 40, 40} gives "0xDC2828".
std::string hex(const Rgb& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// Upper-case UUID text, as the application writes identifiers.
std::string newUuid()
{
    // Seeded once per process. The third group always starts with the version digit 4, and the
    // fourth starts 8 to B because 0x8000 is OR-ed over 14 random bits.
    static std::mt19937_64 random{std::random_device{}()};
    const uint64_t a = random();
    const uint64_t b = random();
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

bool writeText(const fs::path& path, const std::string& text)
{
    // Truncates any earlier file; the check after close() also catches a failed final flush, and
    // the caller decides whether to stop.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
    return static_cast<bool>(out);
}

bool writeJson(const fs::path& path, const OrderedJson& json) { return writeText(path, json.dump(2)); }

std::string srtTime(double seconds)
{
    // Rounds to whole milliseconds before splitting, e.g. 3725.5 s is 3725500 ms, giving
    // "01:02:05,500".
    const auto ms = static_cast<long long>(std::llround(seconds * 1000));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// A ninth of the height, at least 4 px: 1080 gives 120.
int squareSide(const ProjectFixtureRecipe& recipe) { return std::max(4, recipe.height / 9); }

bool makeScreenRecording(const fs::path& target, const ProjectFixtureRecipe& recipe)
{
    const int w = recipe.width;
    const int h = recipe.height;
    const int hw = w / 2;
    const int hh = h / 2;
    const int side = squareSide(recipe);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string seconds = decimal(recipe.seconds);
    auto box = [&](int x, int y, int bw, int bh, const Rgb& c) {
        return "drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(bw) +
               ":h=" + std::to_string(bh) + ":color=" + hex(c) + ":t=fill";
    };
    // The square crosses the lower half once a second, so consecutive frames differ.
    const std::string graph = "[0]" + box(0, 0, hw, hh, kTopLeft) + "," + box(hw, 0, w - hw, hh, kTopRight) + "," +
                              box(0, hh, hw, h - hh, kBottomLeft) + "," + box(hw, hh, w - hw, h - hh, kBottomRight) +
                              "[bg];[bg][1]overlay=x='mod(t*" + std::to_string(w - side) + "," +
                              std::to_string(w - side) + ")':y=" + std::to_string(h - side - side / 2) +
                              ":shortest=1[v]";
    // Input 0 is the black frame-sized background and input 1 the white square, both
    // recipe.seconds long at recipe.fps. Input 2, the sine, exists only with systemAudio, which is
    // why audio is mapped as "2:a".
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", "color=c=black:s=" + size + ":r=" + std::to_string(recipe.fps) + ":d=" + seconds,
        "-f", "lavfi", "-i",
        "color=c=white:s=" + std::to_string(side) + "x" + std::to_string(side) + ":r=" + std::to_string(recipe.fps) +
            ":d=" + seconds};
    if (recipe.systemAudio)
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + decimal(recipe.systemToneHz) + ":sample_rate=48000:duration=" + seconds});
    // The keyframe interval is in frames: fps times keyframeSeconds, never under one second, e.g.
    // 30 fps and 2 s give 60.
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[v]", "-c:v", "libx264", "-preset", recipe.x264Preset,
                             "-pix_fmt", "yuv420p", "-g", std::to_string(recipe.fps * std::max(1, recipe.keyframeSeconds))});
    if (recipe.systemAudio) args.insert(args.end(), {"-map", "2:a", "-c:a", "aac", "-ac", "2"});
    args.push_back(target.string());
    // Both ffmpeg's success and the file's presence are required.
    if (runFfmpeg(args) && fs::exists(target)) return true;
    ADD_FAILURE() << "ffmpeg could not make " << target;
    return false;
}

// Pointer moves every 1/30 s gliding from near the top-left corner to each click in turn,
// then the clicks themselves; positions in points.
OrderedJson events(const ProjectFixtureRecipe& recipe)
{
    struct Waypoint {
        double t, x, y;
    };
    // Starts at 10% of width and height at t = 0; clicks are sorted so the waypoint times only
    // rise.
    std::vector<Waypoint> path = {{0, recipe.width * 0.1, recipe.height * 0.1}};
    std::vector<FixtureClick> clicks = recipe.clicks;
    std::sort(clicks.begin(), clicks.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
    for (const FixtureClick& c : clicks) path.push_back({c.t, c.x, c.y});
    // Linear interpolation between the waypoints around t; equal times give u = 1, the later
    // point, and past the last click the pointer stays there. E.g. from (192, 108) at 0 to (960,
    // 540) at 1, t = 0.5 gives (576, 324).
    auto at = [&](double t) {
        for (size_t i = 1; i < path.size(); ++i)
            if (t <= path[i].t) {
                const Waypoint& a = path[i - 1];
                const Waypoint& b = path[i];
                const double u = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1;
                return Waypoint{t, a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
            }
        return Waypoint{t, path.back().x, path.back().y};
    };
    OrderedJson list = OrderedJson::array();
    // Positions are divided by scale, turning pixels into points.
    auto add = [&](double t, const char* type, double x, double y) {
        list.push_back(OrderedJson{{"t", t}, {"type", type}, {"x", x / recipe.scale}, {"y", y / recipe.scale}});
    };
    size_t next = 0;
    // Samples every 1/30 s while under recipe.seconds. Each click's down event, stamped with its
    // own time, comes before the first move at or after it, so the list stays in time order; only
    // clicks up to the last sample time are written.
    for (int k = 0; k / 30.0 < recipe.seconds; ++k) {
        const double t = k / 30.0;
        while (next < clicks.size() && clicks[next].t <= t) {
            add(clicks[next].t, "down", clicks[next].x, clicks[next].y);
            ++next;
        }
        const Waypoint p = at(t);
        add(t, "move", p.x, p.y);
    }
    return list;
}

}  // namespace

Rgb quadrantColour(const ProjectFixtureRecipe& recipe, double x, double y)
{
    // Halves use integer division like the drawbox split, so a point on the dividing line counts
    // as right or bottom.
    const bool left = x < recipe.width / 2;
    const bool top = y < recipe.height / 2;
    if (top) return left ? kTopLeft : kTopRight;
    return left ? kBottomLeft : kBottomRight;
}

std::vector<ToneBurst> spokenLikeMicrophone()
{
    // Seven pairs, each spanning 0.3 s, with gaps between them.
    return {{0.20, 0.50}, {0.65, 0.95}, {1.10, 1.40}, {2.00, 2.30}, {2.45, 2.75}, {3.40, 3.70}, {3.85, 4.15}};
}

bool makeProjectFixture(const fs::path& dir, const ProjectFixtureRecipe& recipe)
{
    std::error_code ec;
    // The error is ignored here; a folder that cannot be made shows up when ffmpeg cannot write
    // raw.mov.
    fs::create_directories(dir, ec);
    if (!makeScreenRecording(dir / "raw.mov", recipe)) return false;
    if (recipe.aux) {
        // The aux movie is shorter by its offset but at least 0.5 s, e.g. 4 s with offset 1.2
        // gives 2.8 s.
        const double auxSeconds = std::max(0.5, recipe.seconds - recipe.auxOffset);
        if (makeAuxMovie(dir / "aux.mov", auxSeconds, true, true, recipe.micBursts).empty()) return false;
    }

    // Point sizes are the pixel sizes divided by scale.
    OrderedJson meta{{"pointWidth", recipe.width / recipe.scale},
                     {"pointHeight", recipe.height / recipe.scale},
                     {"pixelWidth", recipe.width},
                     {"pixelHeight", recipe.height},
                     {"scale", recipe.scale},
                     {"fps", recipe.fps},
                     {"zoomMode", "auto"}};
    // auxOffset is written only with an aux movie, while cursorHidden is always written.
    if (recipe.aux) meta["auxOffset"] = recipe.auxOffset;
    meta["cursorHidden"] = recipe.cursorHidden;
    if (!writeJson(dir / "meta.json", meta)) return false;
    if (!writeJson(dir / "events.json", events(recipe))) return false;

    if (!recipe.cuts.empty()) {
        OrderedJson edit = OrderedJson::array();
        for (const FixtureCut& c : recipe.cuts)
            edit.push_back(OrderedJson{{"id", newUuid()}, {"srcStart", c.srcStart}, {"srcEnd", c.srcEnd}});
        if (!writeJson(dir / "edit.json", edit)) return false;
    }
    if (!recipe.subtitles.empty()) {
        std::string srt;
        // SRT cues are numbered from 1, each followed by a blank line.
        int n = 1;
        for (const FixtureSubtitle& s : recipe.subtitles)
            srt += std::to_string(n++) + "\n" + srtTime(s.start) + " --> " + srtTime(s.end) + "\n" + s.text + "\n\n";
        if (!writeText(dir / "transcript.srt", srt)) return false;
    }
    if (!recipe.stickers.empty()) {
        OrderedJson overlays = OrderedJson::array();
        for (const FixtureSticker& s : recipe.stickers)
            overlays.push_back(OrderedJson{{"id", newUuid()},
                                           {"kind", s.kind},
                                           {"content", s.content},
                                           {"fx", s.fx},
                                           {"fy", s.fy},
                                           {"sizePct", s.sizePct},
                                           {"start", s.start},
                                           {"end", s.end}});
        if (!writeJson(dir / "overlays.json", overlays)) return false;
    }
    return true;
}

bool addDubbedLanguage(const fs::path& dir, const std::string& code, double seconds, double toneHz)
{
    if (makeTone(dir / ("dub_" + code + ".m4a"), seconds, toneHz).empty()) return false;
    // The subtitle is one fixed cue over the first second, whatever `seconds` is.
    return writeText(dir / ("dub_" + code + ".srt"), "1\n00:00:00,000 --> 00:00:01,000\nHola\n\n");
}

}  // namespace zv::testing
