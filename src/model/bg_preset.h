#pragma once
// The backdrop gradients the inspector offers. Colours are "#RRGGBB" texts.

#include <string>
#include <vector>

#include "l10n/l10n_key.h"

namespace zv {

struct BgPreset {
    L10nKey labelKey = L10nKey::bgPurple;  // the name shown
    std::string top;                       // also the preset's identity
    std::string bottom;

    const std::string& id() const { return top; }

    // The fixed table, in menu order; its first row is the default backdrop of the render settings.
    static const std::vector<BgPreset>& all();

    bool operator==(const BgPreset&) const = default;
};

}  // namespace zv
