#pragma once
// A realistic project folder made at test time, as a finished take leaves it:
// - "raw.mov": the screen recording, four coloured quadrants (see quadrantColour) with a
//   white square moving along the lower edge, and a sine tone as system audio;
// - "aux.mov": camera picture and microphone (660 Hz tone, see makeAuxMovie), started
//   `auxOffset` seconds after the screen;
// - "events.json": pointer moves and clicks, in points (pixels / scale);
// - "meta.json": the recording facts, with the system pointer hidden while recording so
//   that the compositor draws it;
// - optional: cuts ("edit.json"), subtitles ("transcript.srt") and stickers ("overlays.json").
//
// The project files are written here as plain JSON, independently of the model's own
// writers, so that a reader change that breaks the stored format shows up in the tests
// that use this folder.

#include <filesystem>
#include <string>
#include <vector>

#include "support/media_fixtures.h"

namespace zv::testing {

struct FixtureClick {
    double t = 0;  // seconds of the recording
    double x = 0;  // pixels of the recording, top-left origin
    double y = 0;
};

struct FixtureCut {
    double srcStart = 0;
    double srcEnd = 0;
};

struct FixtureSubtitle {
    double start = 0;
    double end = 0;
    std::string text;
};

struct FixtureSticker {
    std::string kind = "text";  // "text", "symbol" or "image"
    std::string content = "Hi";
    double fx = 0.5;
    double fy = 0.5;
    double sizePct = 0.3;
    double start = 0;
    double end = 1;
};

struct ProjectFixtureRecipe {
    int width = 320;   // pixels of the screen recording
    int height = 180;
    int fps = 30;
    double seconds = 2.0;
    double scale = 2.0;  // pixels per point
    bool systemAudio = true;
    double systemToneHz = 440;
    bool aux = true;
    double auxOffset = 0.25;
    // None: the microphone is one steady tone; else it sounds only in these spans (seconds
    // of "aux.mov"), for example spokenLikeMicrophone().
    std::vector<ToneBurst> micBursts;
    bool cursorHidden = true;
    // One click on the middle of the top-left quadrant unless changed.
    std::vector<FixtureClick> clicks = {{0.5, 80, 45}};
    std::vector<FixtureCut> cuts;             // none: no "edit.json"
    std::vector<FixtureSubtitle> subtitles;   // none: no "transcript.srt"
    std::vector<FixtureSticker> stickers;     // none: no "overlays.json"
    // Encoder speed of the fixture's own media ("veryfast" keeps small fixtures quick;
    // benchmarks may want "ultrafast" for large ones).
    std::string x264Preset = "veryfast";
    // Seconds between key frames of "raw.mov".
    int keyframeSeconds = 1;
};

// A microphone that sounds like speech to a transcriber: tone bursts as words, short gaps
// between words, and longer pauses that end sentences. Seconds of "aux.mov":
//   0.20–0.50, 0.65–0.95, 1.10–1.40 | pause | 2.00–2.30, 2.45–2.75 | pause | 3.40–3.70, 3.85–4.15
// (three sentences; the recording needs at least 4.4 s of "aux.mov").
std::vector<ToneBurst> spokenLikeMicrophone();

// Writes the project into `dir` (created when missing). Returns false after reporting a
// test failure when ffmpeg or a file write fails.
bool makeProjectFixture(const std::filesystem::path& dir, const ProjectFixtureRecipe& recipe = {});

// A dubbed language as the dubbing work leaves it: "dub_<code>.m4a" (a tone of `toneHz`)
// and "dub_<code>.srt" with one cue over the first second.
bool addDubbedLanguage(const std::filesystem::path& dir, const std::string& code, double seconds, double toneHz);

// The colour of the screen recording's quadrant holding the pixel (x, y) (top-left
// origin, pixels of the recording); the moving square covers y from height − 30 to
// height − 10.
Rgb quadrantColour(const ProjectFixtureRecipe& recipe, double x, double y);

}  // namespace zv::testing
