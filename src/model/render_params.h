#pragma once
// Every setting that shapes the finished video. One set for the whole application, kept as
// compact JSON (a data value) in the settings store under "zorvella.params".
//
// Units: seconds for durations; "fraction" fields are 0...1 of the space named beside them;
// colours are "#RRGGBB" texts. The ease lists are x1, y1, x2, y2 of a CubicBezier but may have
// any length: they are kept as they are and CubicBezier's list constructor fills the gaps.

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_coding.h"
#include "base/settings_store.h"
#include "model/ease_preset.h"

namespace zv {

inline constexpr std::string_view kRenderParamsSettingsKey = "zorvella.params";

struct RenderParams {
    double zoom = 1.5;                 // magnification of planned zoom shots (> 0)
    double leadInSeconds = 0.35;       // a shot starts this long before its click
    double zoomInDuration = 1.0;
    double zoomOutDuration = 1.15;
    double holdAfterLastClick = 1.6;
    double regroupWindow = 2.6;        // a click later than this after the previous one starts a new shot
    double retargetDistancePct = 0.22; // fraction of the recording's width
    double panDuration = 0.9;
    std::vector<double> easeZoomIn = {0.3, 0, 0.12, 1};
    std::vector<double> easeZoomOut = {0.4, 0, 0.2, 1};
    std::vector<double> easePan = {0.4, 0, 0.15, 1};
    double paddingPct = 0;             // fraction of the output's shorter side
    double cornerRadius = 0;           // points of the recording
    double shadowBlur = 46;            // output pixels at render scale 1
    double shadowOpacity = 0.4;
    double shadowOffsetY = 18;         // output pixels at render scale 1
    std::string bgTop = "#3E1E68";
    std::string bgBottom = "#0F1B4C";
    std::string bgMode = "none";       // "gradient", "solid", "wallpaper" or "none"
    std::string bgSolid = "#000000";
    std::string bgImagePath;
    bool clickRipple = true;
    double cursorScale = 1.0;
    double cursorOpacity = 1.0;
    std::string canvasAspect = "source"; // "source", "9:16", "4:5", "1:1" or "w:h"
    double scrFX = 0.5;                // 0 left ... 1 right of the free space
    double scrFY = 0.5;                // 0 top ... 1 bottom of the free space
    double scrSizePct = 1.0;
    std::string subStyle = "pill";     // "pill", "big" or "neon"
    std::string subFont;               // empty: the system font
    double subSize = 1.0;
    std::string subColor = "#FFFFFF";
    double subStroke = 0;
    double subY = 0.05;                // fraction of the output height above the bottom edge
    std::string camPosition = "bottomRight";
    double camFX = 1.0;
    double camFY = 1.0;
    std::string camShape = "square";   // "square", "horizontal" or "vertical"
    double camSizePct = 0.15;          // fraction of the output's shorter side
    bool camCircle = true;
    bool camMirror = true;
    double camMargin = 0.035;          // fraction of the output's shorter side
    double camCornerRadius = 18;       // points of the recording
    std::string camBorderStyle = "none"; // "none", "white", "purple", "blue" or "gradient"
    double camBorderWidth = 4;         // pixels per 1080 pixels of the shorter side
    bool camRemoveBg = false;
    std::string camAvatarPath;
    double bitrateMbps = 30;           // kept and saved; the export does not use it
    std::string exportPreset = "highest"; // "highest", "hevc" or "1080p"

    // The stored settings, or the defaults when nothing usable is stored. Never fails.
    static RenderParams load(const SettingsStore& store = SettingsStore::shared());
    // Stores the settings, replacing the old value. A record holding a NaN or an infinity
    // cannot be written: the error is returned and the stored value stays as it was.
    Status save(SettingsStore& store = SettingsStore::shared()) const;

    // Sets the preset's durations and curves; every other field keeps its value.
    void apply(EasePreset preset);

    // Field by field; a NaN never equals anything, so a record holding one differs from itself.
    bool operator==(const RenderParams&) const = default;
};

// The range a number field of the settings is kept in when read from a file: the range its
// control offers, or for the card shadow (no control) a generous one, so that a hand-edited
// value cannot ask for pictures of gigabytes. None for the fields without a fixed range.
std::optional<std::pair<double, double>> settingRange(std::string_view key);

// Lenient: every key is optional, absent or null keeps the default, a value of the wrong type
// fails the whole read. `camFX`/`camFY` are taken only as a pair, else derived from
// `camPosition`. A `zoom` that is not above 0 reads as 1 (no magnification). Numbers with a
// settingRange are limited to it.
bool readJson(const Json& json, RenderParams& out, std::string& error);
// All 49 keys in declaration order.
OrderedJson toJson(const RenderParams& params);

}  // namespace zv
