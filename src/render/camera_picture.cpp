// The camera picture-in-picture of one frame: the camera frame (mirrored when asked) or the avatar
// fitted into the camera box, with its shadow and ring, or cut out along the person's outline.
#include "render/compositor.h"

#include "imaging/compositing.h"
#include "imaging/filters.h"
#include "imaging/generators.h"
#include "imaging/geometry.h"
#include "render/card_resample.h"
#include "render/compositor_scratch.h"
#include "render/dnn_person_segmenter.h"
#include "render/hex_color.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zv {

namespace {

RectF toRectF(const PixelRect& r)
{
    return {double(r.x), double(r.y), double(r.width), double(r.height)};
}

}  // namespace

void Compositor::drawCamera(Image& frame, Scratch& scratch, const Image& camera) const
{
    const bool live = !camera.isNull();
    const Image& picture = live ? camera : avatarImage_;
    if (picture.isNull()) return;  // neither camera nor avatar: no box, shadow or ring

    // Fill the box, centred, keeping the picture's aspect; the mask trims the overhang.
    const PixelRect e = picture.extent();
    const double iw = e.width, ih = e.height;
    const double s = std::max(camRect_.height / ih, camRect_.width / iw);
    Affine fit = Affine::scaling(s, s).then(Affine::translation(camRect_.x - (iw * s - camRect_.width) / 2 - s * e.x,
                                                                camRect_.y - (ih * s - camRect_.height) / 2 - s * e.y));
    if (live && params_.camMirror) fit = Affine::mirrorX(e.x, e.maxX()).then(fit);

    const bool cutOut = live && params_.camRemoveBg;
    Image& fitted = scratch.cameraPicture;
    // Only the box is ever shown, except that the person finder sees the whole fitted picture, even
    // where it overhangs the frame: it picks its network by the picture's shape.
    const PixelRect region = cutOut ? fit.mapBounds(toRectF(e)).enclosingPixels() : camMask_.extent();
    if (region.isEmpty()) return;
    fitted.prepare(region, false);
    drawFitted(fitted, picture, fit, region, scratch.resample, scratch.shrunkCamera);

    const std::optional<Image> person = cutOut ? personMask(fitted) : std::nullopt;
    if (!person) {
        sourceOver(frame, camShadow_);
        blendWithMask(frame, fitted, frame, camMask_);
        if (!camBorder_.isNull()) sourceOver(frame, camBorder_);
        return;
    }

    // Person cut-out: no shadow, and the ring follows the person's outline inside the box.
    Image mask = multiplyCompositing(*person, camMask_);
    if (mask.isNull()) mask = camMask_;
    blendWithMask(frame, fitted, frame, mask);

    const std::string& style = params_.camBorderStyle;
    if (style == "none") return;
    Image ringMask = cropped(morphologyGradient(mask, static_cast<float>(borderWidth_)), outExtent());
    if (ringMask.isNull()) return;
    const PixelRect ringExtent = ringMask.extent();
    Image colour;
    if (style == "purple")
        colour = constantColor(ciColorFromHex("#B385F0"), ringExtent);
    else if (style == "blue")
        colour = constantColor(ciColorFromHex("#4B2FE0"), ringExtent);
    else if (style == "gradient")
        colour = smoothLinearGradient(QPointF(camRect_.minX(), camRect_.maxY()), ciColorFromHex("#FF5EA8"),
                                      QPointF(camRect_.maxX(), camRect_.minY()), ciColorFromHex("#3EC5FF"), ringExtent);
    else
        colour = constantColor(Color::white(), ringExtent);
    Image border = blendWithMask(colour, Image(ringExtent), ringMask);
    sourceOver(frame, border.isNull() ? ringMask : border);
}

std::optional<Image> Compositor::personMask(const Image& image) const
{
    if (image.isNull()) return std::nullopt;
    std::optional<Image> mask = foregroundMaskRequest().personMask(image);
    if (!mask || mask->isNull()) return std::nullopt;
    const PixelRect me = mask->extent(), ie = image.extent();
    if (me == ie) return mask;
    // Lay a mask of another size exactly over the image: a plain resize, which costs a fraction of
    // a general transform, of its grey level alone (the mask is opaque grey), a quarter of the
    // work of resizing all four channels.
    cv::Mat grey, scaled;
    cv::extractChannel(mask->mat(), grey, 0);
    cv::resize(grey, scaled, cv::Size(ie.width, ie.height), 0, 0, cv::INTER_LINEAR);
    Image placed;
    placed.prepare(ie, false);
    cv::Mat target = placed.mat();
    cv::cvtColor(scaled, target, cv::COLOR_GRAY2RGBA);
    return placed;
}

const PersonSegmenter& Compositor::foregroundMaskRequest() const
{
    std::call_once(segmenterOnce_, [this] {
        if (segmenterFactory_) segmenter_ = segmenterFactory_();
        if (!segmenter_) segmenter_ = makeInstalledPersonSegmenter();
    });
    return *segmenter_;
}

}  // namespace zv
