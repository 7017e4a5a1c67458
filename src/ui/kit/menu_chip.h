#pragma once
// The small symbol chip of the language and theme menus: a symbol centred in 30 × 24 on a
// rounded rectangle (radius 7) of the primary colour at 8 %.

#include <QPainter>
#include <QString>

#include "ui/kit/theme.h"

namespace zv {

inline constexpr QSize menuChipSize{30, 24};

void paintMenuChip(QPainter& painter, const QRect& rect, const QString& symbol, const QColor& tint, bool hovered,
                   bool pressed);

}  // namespace zv
