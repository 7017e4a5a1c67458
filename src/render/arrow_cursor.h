#pragma once
// The pointer picture drawn over recordings made with the system pointer hidden: a classic arrow
// of our own drawing (black body, white rim), rendered at two pixels per point.
//
// Units: `pointSize` and `hotSpot` are points, the hot spot measured from the picture's top-left
// corner; the picture is `pixelsPerPoint` pixels per point and sits at (0, 0) on its canvas.
//
// Threads: drawn once on first use (thread-safe); the shared picture is read-only afterwards.

#include "imaging/image.h"

#include <QPointF>
#include <QSizeF>

namespace zv {

struct ArrowCursor {
    Image picture;
    QSizeF pointSize;
    QPointF hotSpot;
    double pixelsPerPoint = 2;
};

const ArrowCursor& arrowCursor();

}  // namespace zv
