#pragma once
// The Studio tab's choices apart from its widgets: the canvas caption, which backdrop rows
// show, and the solid-colour binding.

#include <string>

#include <QColor>

#include "model/render_params.h"

namespace zv {

class L10n;

// The caption under the aspect picker.
std::string aspectCaption(const std::string& canvasAspect, const L10n& loc);

enum class BackdropRow { swatches, colorWell, imageButton, none };
// The row under the background picker for a `bgMode`.
BackdropRow backdropRow(const std::string& bgMode);
// Padding, corner and click ripples show unless the mode is "none".
bool showsBackdropSliders(const std::string& bgMode);

// The colour well's value: the stored `bgSolid` read as a colour (black without digits).
QColor colorBindingGet(const RenderParams& params);
// `params` with `bgSolid` set to the colour as "#RRGGBB" (upper case).
RenderParams colorBindingSet(RenderParams params, const QColor& color);

}  // namespace zv
