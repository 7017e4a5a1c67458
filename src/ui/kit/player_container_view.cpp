#include "ui/kit/player_container_view.h"

#include <algorithm>
#include <cmath>

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "media/player/player.h"

namespace zv {

namespace {

// The frame's pixels as a QImage sharing them; the handle keeps them alive for the image.
QImage wrap(const RgbaBuffer& buffer)
{
    auto* keep = new RgbaBuffer(buffer);
    return QImage(
        keep->data(), keep->width(), keep->height(), static_cast<qsizetype>(keep->stride()),
        QImage::Format_RGBA8888_Premultiplied, [](void* handle) { delete static_cast<RgbaBuffer*>(handle); }, keep);
}

}  // namespace

void PlayerViewSink::presentFrame(const PresentedFrame& frame)
{
    if (frame.image.empty()) return;
    QSize target;
    {
        std::lock_guard lock(mutex_);
        if (!view_) return;
        target = drawnSize_;
    }
    QImage image = wrap(frame.image);
    if (target.isValid() && !target.isEmpty() && (image.width() > target.width() || image.height() > target.height()))
        // Scaled here, and made opaque in the screen's pixel format, so that painting is a plain copy.
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);

    std::lock_guard lock(mutex_);
    if (!view_) return;
    newest_ = std::move(image);
    if (deliveryPosted_) return;  // the posted delivery takes this newer frame
    deliveryPosted_ = true;
    // Posting to a live object is safe from any thread; the view detaches under this mutex
    // before it goes, and Qt drops posted calls of a deleted object.
    QMetaObject::invokeMethod(view_, [view = view_] { view->takeFrame(); }, Qt::QueuedConnection);
}

void PlayerViewSink::setDrawnSize(QSize size)
{
    std::lock_guard lock(mutex_);
    drawnSize_ = size;
}

void PlayerViewSink::detach()
{
    std::lock_guard lock(mutex_);
    view_ = nullptr;
    newest_ = QImage();
}

QImage PlayerViewSink::takeNewest()
{
    std::lock_guard lock(mutex_);
    deliveryPosted_ = false;
    return std::exchange(newest_, QImage());
}

PlayerContainerView::PlayerContainerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PlayerContainerView::~PlayerContainerView()
{
    if (sink_) sink_->detach();
}

void PlayerContainerView::setPlayer(Player* player)
{
    if (player == player_) return;
    if (sink_) sink_->detach();
    sink_.reset();
    player_ = player;
    frame_ = QImage();
    if (player_) {
        sink_ = std::make_shared<PlayerViewSink>(this);
        updateDrawnSize();
        player_->setFrameSink(sink_);
        // A paused player presented its frame before this view existed: ask for it again with
        // an exact seek to where it stands (playback delivers frames by itself).
        if (player_->currentItem() && player_->rate() == 0)
            player_->seek(player_->currentTime(), MediaTime::zero(), MediaTime::zero());
    }
    update();
}

void PlayerContainerView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void PlayerContainerView::setOutlineColor(QColor color)
{
    outline_ = color;
    update();
}

QRectF PlayerContainerView::frameRect() const
{
    if (frame_.isNull() || frame_.width() <= 0 || frame_.height() <= 0) return {};
    QSizeF size(frame_.width(), frame_.height());
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

void PlayerContainerView::takeFrame()
{
    if (!sink_) return;
    QImage image = sink_->takeNewest();
    if (image.isNull()) return;
    frame_ = std::move(image);
    ++delivered_;
    emit frameDelivered();
    update();  // repeated requests before the next paint make one paint
}

void PlayerContainerView::updateDrawnSize()
{
    if (sink_) sink_->setDrawnSize((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void PlayerContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateDrawnSize();
}

void PlayerContainerView::paintEvent(QPaintEvent*)
{
    QElapsedTimer timer;
    timer.start();
    paint();
    const qint64 spent = timer.nsecsElapsed();
    ++paintStats_.paints;
    paintStats_.totalNs += spent;
    paintStats_.longestNs = std::max(paintStats_.longestNs, spent);
}

void PlayerContainerView::paint()
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const bool rounded = cornerRadius_ > 0;
    QPainterPath shape;
    if (rounded) {
        painter.setRenderHint(QPainter::Antialiasing);
        shape.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        painter.fillPath(shape, Qt::black);
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else {
        painter.fillRect(bounds, Qt::black);
    }
    const QRectF target = frameRect();
    if (!target.isEmpty()) {
        // A frame the sink already scaled to the drawn size is copied 1:1 at a whole pixel;
        // only a smaller one is scaled up.
        const double dpr = devicePixelRatioF();
        const QSizeF drawn(frame_.width() / dpr, frame_.height() / dpr);
        const bool exact = std::abs(drawn.width() - target.width()) < 1.5 && std::abs(drawn.height() - target.height()) < 1.5;
        QImage picture = frame_;
        QRectF place = target;
        if (exact) {
            picture.setDevicePixelRatio(dpr);
            place = QRectF(QPointF(std::round(target.left()), std::round(target.top())), drawn);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        }
        if (!rounded) {
            painter.drawImage(place, picture);
        } else {
            // Rectangular clips are cheap; the rounded path clips only the four corner squares.
            const int r = static_cast<int>(std::ceil(cornerRadius_));
            const QRect all = rect();
            QRegion inner(all.adjusted(r, 0, -r, 0));
            inner += QRegion(all.adjusted(0, r, 0, -r));
            painter.setClipRegion(inner);
            painter.drawImage(place, picture);
            painter.setRenderHint(QPainter::Antialiasing);
            for (const QRect& corner : {QRect(all.left(), all.top(), r, r), QRect(all.right() - r + 1, all.top(), r, r),
                                        QRect(all.left(), all.bottom() - r + 1, r, r),
                                        QRect(all.right() - r + 1, all.bottom() - r + 1, r, r)}) {
                if (!place.intersects(corner)) continue;
                QPainterPath piece;
                piece.addRect(corner);
                painter.setClipPath(shape.intersected(piece));
                painter.drawImage(place, picture);
            }
            painter.setClipping(false);
        }
    }
    if (outline_.isValid() && outline_.alpha() > 0) {
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(outline_, 1));
        painter.setBrush(Qt::NoBrush);
        const QRectF edge = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        if (rounded)
            painter.drawRoundedRect(edge, cornerRadius_, cornerRadius_);
        else
            painter.drawRect(edge);
    }
}

}  // namespace zv
