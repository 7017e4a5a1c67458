#pragma once
// The window's two colour schemes as Qt palettes (Fusion style, which draws from the palette).

#include <QPalette>

#include "app/app_state.h"

namespace zv {

QPalette paletteFor(ColorScheme scheme);

}  // namespace zv
