#pragma once
// What a drag on the canvas does to the state: the screen and camera fractions and the subtitle
// height go into the render settings (each changed value is saved by the state's params
// setter), a sticker's centre into its layer. No drag records an undo step.
//
// Thread: main thread.

#include <optional>

#include <QPointF>
#include <QRectF>

#include "app/app_state.h"
#include "ui/screens/drag_geometry.h"

namespace zv {

// Whether the canvas boxes are shown and take clicks: recording facts present and the phase
// recorded or done.
bool canvasOverlaysActive(const AppState& state);

// `base` is the drag's starting (scrFX, scrFY), set by the first change. Assigns params twice,
// x then y.
void dragScreen(AppState& state, std::optional<QPointF>& base, QPointF translation, double aw, double boxWidth,
                double boxHeight, double ah);
// Assigns params twice, camFX then camFY; sets `dragging`.
void dragCamera(AppState& state, bool& dragging, QPointF location, const QRectF& fitted,
                const CameraBoxGeometry& geometry);
void dragSubtitle(AppState& state, std::optional<double>& base, double translationY, double fh);
// Selects the sticker and moves its centre under the pointer; a sticker that is gone is only
// selected.
void dragLayer(AppState& state, Uuid id, QPointF location, const QRectF& fitted);
void endLayerDrag(AppState& state);
void selectLayer(AppState& state, Uuid id);

// The recording (source) time the stickers' ranges are compared with: the playhead mapped
// as the preview maps it (over the slices the player plays).
double stickerHitTime(const AppState& state);

}  // namespace zv
