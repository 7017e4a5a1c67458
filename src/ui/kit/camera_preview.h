#pragma once
// The live camera picture of a running take: the feed's newest picture scaled to fill the view
// and cropped (aspect fill), in a rounded frame. Bound to one feed for its whole life; it polls
// the feed at the camera's pace and repaints only when a new picture came.
//
// Thread: main thread.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/camera_preview_feed.h"

namespace zv {

class CameraPreview : public QWidget {
    Q_OBJECT

public:
    CameraPreview(std::shared_ptr<CameraPreviewFeed> session, QWidget* parent = nullptr);

    void setCornerRadius(double radius);
    const std::shared_ptr<CameraPreviewFeed>& session() const { return session_; }

    // The part of a picture of `source` size that fills `target` (aspect fill): centred, cropped.
    static QRectF fillSourceRect(QSizeF source, QSizeF target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<CameraPreviewFeed> session_;
    uint64_t shownSerial_ = 0;
    double cornerRadius_ = 0;
    QTimer poll_;
};

}  // namespace zv
