#pragma once
// The four placement layers over the editor's preview, in one transparent host widget laid over
// the player: the screen card, the camera picture-in-picture, the stickers and the subtitle line
// (later on top). Each draws a thin outline where its thing sits in the fitted canvas rectangle
// and turns a drag into new placement values in the state; the outlines follow at once, the
// preview's recomposition is left to the state's debounced refresh.
//
// A press goes to the topmost box under the pointer. A press on no box, or while the layers are
// inactive, is ignored and so reaches the widget below (the canvas). A move shorter than the
// layer's minimum distance keeps the press a click.
//
// Thread: main thread.

#include <functional>
#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "app/app_state.h"
#include "ui/screens/drag_geometry.h"

class QPainter;

namespace zv {

class ScreenDragOverlay {
public:
    explicit ScreenDragOverlay(AppState& state) : state_(state) {}
    std::optional<ScreenBoxGeometry> geometry(const QRectF& fitted) const;
    std::optional<QRectF> hitBox(const QRectF& fitted) const;
    void paint(QPainter& painter, const QRectF& fitted) const;
    void change(const QRectF& fitted, QPointF translation);
    void end() { base.reset(); }
    static constexpr double minimumDistance = 4;

    std::optional<QPointF> base;

private:
    AppState& state_;
    std::optional<ScreenBoxGeometry> layout_;  // as laid out when the drag began
};

class CameraDragOverlay {
public:
    explicit CameraDragOverlay(AppState& state) : state_(state) {}
    std::optional<QRectF> hitBox(const QRectF& fitted) const;
    void paint(QPainter& painter, const QRectF& fitted) const;
    void change(const QRectF& fitted, QPointF location);
    void end() { dragging = false; }
    static constexpr double minimumDistance = 2;

    bool dragging = false;

private:
    AppState& state_;
    std::optional<CameraBoxGeometry> layout_;
};

class OverlayDragLayer {
public:
    explicit OverlayDragLayer(AppState& state) : state_(state) {}
    // The boxes of the stickers over the playhead's recording time, in list order.
    std::vector<std::pair<Uuid, QRectF>> boxes(const QRectF& fitted) const;
    void paint(QPainter& painter, const QRectF& fitted) const;
    static constexpr double minimumDistance = 2;

private:
    AppState& state_;
};

class SubtitleDragOverlay {
public:
    explicit SubtitleDragOverlay(AppState& state) : state_(state) {}
    std::optional<QRectF> hitBox(const QRectF& fitted) const;
    void paint(QPainter& painter, const QRectF& fitted) const;
    void change(const QRectF& fitted, QPointF translation);
    void end() { base.reset(); }
    static constexpr double minimumDistance = 2;

    std::optional<double> base;

private:
    AppState& state_;
    std::optional<double> fh_;
};

class CanvasDragOverlays : public QWidget {
    Q_OBJECT

public:
    // `fittedRect` gives the fitted canvas rectangle in this widget's coordinates;
    // `togglePlayback` is what a click on the screen card does.
    CanvasDragOverlays(AppState& state, std::function<QRectF()> fittedRect, std::function<void()> togglePlayback,
                       QWidget* parent = nullptr);

    ScreenDragOverlay& screenLayer() { return screen_; }
    CameraDragOverlay& cameraLayer() { return camera_; }
    OverlayDragLayer& stickerLayer() { return stickers_; }
    SubtitleDragOverlay& subtitleLayer() { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Target : uint8_t { screen, camera, sticker, subtitle };
    struct Press {
        Target target;
        std::optional<Uuid> sticker;
        QPointF start;
        bool dragging = false;
    };
    std::optional<Press> targetAt(QPointF point) const;
    double minimumDistance(Target target) const;

    AppState& state_;
    std::function<QRectF()> fittedRect_;
    std::function<void()> togglePlayback_;
    ScreenDragOverlay screen_;
    CameraDragOverlay camera_;
    OverlayDragLayer stickers_;
    SubtitleDragOverlay subtitle_;
    std::optional<Press> press_;
};

}  // namespace zv
