#pragma once
// Soft drop shadows as cached images (a blurred rounded rectangle), drawn under a widget's
// frame instead of a graphics effect, so a repaint costs one image blit.
//
// Thread: main thread.

#include <QColor>
#include <QImage>
#include <QSize>

namespace zv {

// The shadow of a rounded rectangle of `size` and corner `radius`, blurred by `blur` pixels, in
// `color`. The image is larger than `size` by 2 × blur on every side: draw it at the frame's
// top-left minus (2 × blur, 2 × blur), plus the shadow's offset.
const QImage& roundedShadow(QSize size, double radius, int blur, const QColor& color);

}  // namespace zv
