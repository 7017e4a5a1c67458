/*
 * Pure layout maths for the canvas overlays. Each box function turns stored fractions from
 * RenderParams or an OverlayLayer into a rectangle inside the fitted canvas rectangle, and each
 * drag function inverts that mapping back to fractions. Sizes scale with the fitted rectangle's
 * shorter side. Stored fractions that are NaN or infinite are read as 0, and clampFinite keeps
 * drag results in 0…1, so a degenerate rectangle or a NaN never reaches the settings.
 */
#include "ui/screens/drag_geometry.h"

#include <algorithm>
#include <cmath>

namespace zv {

double nonNegative(double v)
{
    return std::isnan(v) ? 0.0 : std::max(v, 0.0);
}

double clampFinite(double v, double lo, double hi)
{
    // std::max and std::min return their first argument when the comparison involves NaN, so
    // without this check a NaN would pass through unclamped.
    if (std::isnan(v)) return lo;
    return std::min(std::max(v, lo), hi);
}

namespace {

double shorterSide(const QRectF& fitted)
{
    return std::min(fitted.width(), fitted.height());
}

// A fraction read from the settings, safe to multiply with.
double storedFraction(double v)
{
    // Infinity is rejected as well as NaN, since infinity times a zero slack would give NaN.
    return std::isfinite(v) ? v : 0.0;
}

QRectF centredBox(QPointF centre, QSizeF size)
{
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

}  // namespace

std::optional<ScreenBoxGeometry> screenBox(const QRectF& fitted, const RenderParams& params, double pixelWidth,
                                           double pixelHeight)
{
    // Negated comparisons also reject NaN sides, because NaN > 0 is false.
    if (!(pixelWidth > 0) || !(pixelHeight > 0) || !std::isfinite(pixelWidth) || !std::isfinite(pixelHeight))
        return std::nullopt;
    const double s = shorterSide(fitted);
    // With bgMode "none" there is no padding; otherwise the padding is paddingPct of the shorter
    // side. For example, 0.05 of a 400×300 rectangle is 15 px on each side, leaving aw 370 and ah
    // 270.
    const double pad = params.bgMode == "none" ? 0.0 : s * storedFraction(params.paddingPct);
    ScreenBoxGeometry g;
    g.aw = fitted.width() - 2 * pad;
    g.ah = fitted.height() - 2 * pad;
    const double r = pixelWidth / pixelHeight;
    // Fits the recording's aspect ratio into the padded area. With aw 370, ah 270 and r 16/9 ≈
    // 1.78, 370/1.78 ≈ 208 is not above 270, so the card is width-bound at 370×208.
    QSizeF card = g.aw / r > g.ah ? QSizeF(g.ah * r, g.ah) : QSizeF(g.aw, g.aw / r);
    // Padding wider than half the rectangle leaves no room: an empty card, never a negative one.
    card = QSizeF(nonNegative(card.width()), nonNegative(card.height()));
    // The scale is clamped to 0.2…1 and falls back to 1 when it is not finite.
    const double z = std::isfinite(params.scrSizePct) ? std::min(std::max(params.scrSizePct, 0.2), 1.0) : 1.0;
    const QSizeF size = card * z;
    // scrFX and scrFY slide the card across the slack left in the padded area: 0 is flush with the
    // left or top, 1 with the right or bottom. In the example above the 370-wide card has no
    // horizontal slack, so scrFX has no effect.
    const QPointF topLeft(fitted.x() + pad + storedFraction(params.scrFX) * nonNegative(g.aw - size.width()),
                          fitted.y() + pad + storedFraction(params.scrFY) * nonNegative(g.ah - size.height()));
    g.box = QRectF(topLeft, size);
    return g;
}

QSizeF cameraBoxSize(const std::string& camShape, double b)
{
    if (camShape == "horizontal") return {1.5 * b, 0.9 * b};
    if (camShape == "vertical") return {0.8 * b, 1.25 * b};
    return {b, b};
}

CameraBoxGeometry cameraBox(const QRectF& fitted, const RenderParams& params)
{
    const double s = shorterSide(fitted);
    CameraBoxGeometry g;
    const QSizeF size = cameraBoxSize(params.camShape, storedFraction(params.camSizePct) * s);
    // The margin also scales with the shorter side. freeX and freeY are the travel left between
    // the margins, and camFX and camFY place the box's top-left within that travel.
    g.margin = s * storedFraction(params.camMargin);
    g.freeX = nonNegative(fitted.width() - 2 * g.margin - size.width());
    g.freeY = nonNegative(fitted.height() - 2 * g.margin - size.height());
    const QPointF centre(fitted.x() + g.margin + storedFraction(params.camFX) * g.freeX + size.width() / 2,
                         fitted.y() + g.margin + storedFraction(params.camFY) * g.freeY + size.height() / 2);
    g.box = centredBox(centre, size);
    return g;
}

double cameraCornerRadius(const RenderParams& params, const QSizeF& box)
{
    return params.camShape == "square" && params.camCircle ? box.height() / 2 : 10.0;
}

QRectF subtitleBox(const QRectF& fitted, double subY)
{
    const double fh = fitted.height();
    // The box is 7% of the height but never less than 18 px. Its centre sits subY of the height
    // above the bottom edge, moved up by half a box, so subY 0 puts the box's bottom on the edge.
    const double bh = std::max(0.07 * fh, 18.0);
    const QPointF centre(fitted.x() + fitted.width() / 2, fitted.y() + fh - storedFraction(subY) * fh - bh / 2);
    return centredBox(centre, {0.6 * fitted.width(), bh});
}

QRectF stickerBox(const QRectF& fitted, const OverlayLayer& layer)
{
    // Stickers are square and at least 14 px. They are centred on (fx, fy) of the whole fitted
    // rectangle, with no margin.
    const double side = std::max(shorterSide(fitted) * storedFraction(layer.sizePct), 14.0);
    const QPointF centre(fitted.x() + storedFraction(layer.fx) * fitted.width(),
                         fitted.y() + storedFraction(layer.fy) * fitted.height());
    return centredBox(centre, {side, side});
}

QPointF screenDragFractions(QPointF base, QPointF translation, double aw, double boxWidth, double boxHeight,
                            double ah)
{
    // The translation becomes a fraction of the slack. Dividing by at least 1 keeps a box that
    // fills its axis from dividing by zero. For example, a slack of 100 px and a 25 px drag add
    // 0.25.
    const double fx = base.x() + translation.x() / std::max(aw - boxWidth, 1.0);
    const double fy = base.y() + translation.y() / std::max(ah - boxHeight, 1.0);
    return {clampFinite(fx, 0, 1), clampFinite(fy, 0, 1)};
}

QPointF cameraDragFractions(QPointF location, const QRectF& fitted, const CameraBoxGeometry& geometry)
{
    // This inverts cameraBox: the pointer becomes the box's centre, so the margin and half the box
    // are taken off before dividing by the travel.
    const double fx = (location.x() - fitted.x() - geometry.margin - geometry.box.width() / 2) /
                      std::max(geometry.freeX, 1.0);
    const double fy = (location.y() - fitted.y() - geometry.margin - geometry.box.height() / 2) /
                      std::max(geometry.freeY, 1.0);
    return {clampFinite(fx, 0, 1), clampFinite(fy, 0, 1)};
}

double subtitleDragValue(double base, double translationY, double fh)
{
    // Screen y grows downward, so a drag upward (a negative translation) raises subY. For example,
    // a base of 0.1 and −30 px on a 300 px height give 0.2.
    const double y = base - translationY / fh;
    return std::min(nonNegative(y), 0.4);
}

QPointF stickerDragFractions(QPointF location, const QRectF& fitted)
{
    const double dx = location.x() - fitted.x();
    const double dy = location.y() - fitted.y();
    const double fx = fitted.width() >= 1 ? dx / fitted.width() : dx;
    const double fy = fitted.height() >= 1 ? dy / fitted.height() : dy;
    return {clampFinite(fx, 0, 1), clampFinite(fy, 0, 1)};
}

}  // namespace zv
