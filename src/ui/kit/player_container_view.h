#pragma once
// The preview player's picture in a widget: the newest frame the player presented, fitted
// into the widget keeping its aspect, on black, without controls.
//
// Frames reach the widget through a sink set on the player. The sink runs on the player's
// presenting and seeking threads and never waits for the screen: it keeps only the newest
// frame and posts one delivery at a time to the main thread, so a busy screen skips frames
// instead of slowing playback. A frame larger than the widget is scaled down there, on the
// player's thread, with area averaging (scaling by QPainter below half size aliases text);
// a smaller one is handed over as it is, its pixels shared, never copied.
//
// Thread: the widget lives on the main thread. The player it shows must outlive it.

#include <memory>
#include <mutex>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

#include "media/player/frame_presenter.h"

namespace zv {

class Player;
class PlayerContainerView;

// The sink the view sets on its player. Shared with the player, which may keep it after the
// view is gone; it then drops every frame.
class PlayerViewSink final : public FrameSink {
public:
    explicit PlayerViewSink(PlayerContainerView* view) : view_(view) {}
    // Player threads.
    void presentFrame(const PresentedFrame& frame) override;
    // Main thread: the size in device pixels that frames are drawn at.
    void setDrawnSize(QSize size);
    // Main thread: no frame reaches the view after this returns.
    void detach();
    // Main thread: the newest frame not yet taken (null when none).
    QImage takeNewest();

private:
    std::mutex mutex_;
    PlayerContainerView* view_;
    QSize drawnSize_;
    QImage newest_;
    bool deliveryPosted_ = false;
};

class PlayerContainerView : public QWidget {
    Q_OBJECT

public:
    explicit PlayerContainerView(QWidget* parent = nullptr);
    ~PlayerContainerView() override;

    // Shows `player`'s frames; the same player again changes nothing, so a new item or a new
    // composition on the player never recreates the binding. A paused player is asked to show
    // its current frame again, which it presented before it had this view.
    void setPlayer(Player* player);
    Player* player() const { return player_; }

    // Rounded corners (points) and an outline drawn over the picture's edge; none by default.
    void setCornerRadius(double radius);
    void setOutlineColor(QColor color);

    // The newest frame painted (null before the first), and how many frames reached the view.
    const QImage& currentFrame() const { return frame_; }
    qint64 deliveredFrames() const { return delivered_; }
    // Where the current frame is drawn, in widget coordinates (empty before the first frame).
    QRectF frameRect() const;

    // What painting has cost so far (for benchmarks): paints, their total and longest time.
    struct PaintStatistics {
        qint64 paints = 0;
        qint64 totalNs = 0;
        qint64 longestNs = 0;
    };
    const PaintStatistics& paintStatistics() const { return paintStats_; }

signals:
    // After a new frame has been taken (before it is painted).
    void frameDelivered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PlayerViewSink;
    void takeFrame();
    void paint();
    void updateDrawnSize();

    Player* player_ = nullptr;
    std::shared_ptr<PlayerViewSink> sink_;
    QImage frame_;
    qint64 delivered_ = 0;
    PaintStatistics paintStats_;
    double cornerRadius_ = 0;
    QColor outline_;
};

}  // namespace zv
