#pragma once
// Where the canvas's placement boxes sit and what a pointer drag makes of them, as plain
// functions of the fitted canvas rectangle (the part of the preview the composed frame fills)
// and the render settings. The overlay widgets draw and hit-test these boxes; the drag handlers
// turn a pointer's position into the new fractions.
//
// Every result is finite: a value that is not a number becomes 0, fractions are clamped to 0…1.
//
// Thread: any (pure).

#include <optional>
#include <string>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "model/overlay_layer.h"
#include "model/render_params.h"

namespace zv {

// max(v, 0), with a value that is not a number giving 0.
double nonNegative(double v);
// v clamped to lo…hi; a value that is not a number gives lo.
double clampFinite(double v, double lo, double hi);

// The screen card's box and the space it moves in.
struct ScreenBoxGeometry {
    QRectF box;
    double aw = 0;  // width available inside the padding
    double ah = 0;  // height available inside the padding
};
// None without a usable recording size (a zero or negative side).
std::optional<ScreenBoxGeometry> screenBox(const QRectF& fitted, const RenderParams& params, double pixelWidth,
                                           double pixelHeight);

// The camera box's size for the base size `b` in the shape's proportions.
QSizeF cameraBoxSize(const std::string& camShape, double b);

struct CameraBoxGeometry {
    QRectF box;
    double margin = 0;
    double freeX = 0;  // max(free, 0) per axis
    double freeY = 0;
};
CameraBoxGeometry cameraBox(const QRectF& fitted, const RenderParams& params);
// The camera outline's corner radius: a circle for a round square, else 10.
double cameraCornerRadius(const RenderParams& params, const QSizeF& box);

QRectF subtitleBox(const QRectF& fitted, double subY);
QRectF stickerBox(const QRectF& fitted, const OverlayLayer& layer);

// New (fx, fy) of the screen card from the values when the drag began and the pointer's offset.
QPointF screenDragFractions(QPointF base, QPointF translation, double aw, double boxWidth, double boxHeight,
                            double ah);
// New (fx, fy) of the camera: its centre under the pointer.
QPointF cameraDragFractions(QPointF location, const QRectF& fitted, const CameraBoxGeometry& geometry);
// New subtitle height: dragging up raises the line; 0…0.4.
double subtitleDragValue(double base, double translationY, double fh);
// New (fx, fy) of a sticker's centre: under the pointer, as fractions of the fitted rectangle
// (the raw offset when a side is under 1).
QPointF stickerDragFractions(QPointF location, const QRectF& fitted);

}  // namespace zv
