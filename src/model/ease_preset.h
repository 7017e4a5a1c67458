#pragma once
// The named camera feels. Each sets the zoom durations and the three easing curves of the
// render settings; everything else is left alone.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace zv {

enum class EasePreset { punchy, standard, cinematic };

inline constexpr std::array<EasePreset, 3> allEasePresets = {EasePreset::punchy, EasePreset::standard,
                                                             EasePreset::cinematic};

// The case name ("punchy", ...), which is also the preset's identity.
std::string_view rawValue(EasePreset preset);
// Exact, case-sensitive: "Punchy" is no preset.
std::optional<EasePreset> easePresetFromRawValue(std::string_view text);

// The values a preset gives the render settings.
struct EasePresetValues {
    double zoomInDuration = 0;
    double zoomOutDuration = 0;
    std::vector<double> easeZoomIn;
    std::vector<double> easeZoomOut;
    std::vector<double> easePan;
};

EasePresetValues easePresetValues(EasePreset preset);

}  // namespace zv
