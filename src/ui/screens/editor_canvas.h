#pragma once
// The editor's canvas: the live preview in a rounded, shadowed frame inset 24 points from the
// canvas edge, the drag overlays laid exactly over the player's area, and the chips row with
// the output aspect and the audio language at the top-left corner. A single click anywhere in
// the player's area plays or pauses: on the picture, the letterbox bands and the backdrop, and
// on every point of the overlays that is not one of their boxes (they pass such presses on to
// the canvas, their parent).
//
// Main thread.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "ui/kit/text_runs.h"

namespace zv {

class AppState;
class L10n;
class PlayerContainerView;

// The two chips: the output aspect and the audio language, on one capsule.
class CanvasChips : public QWidget, public TextRunSource {
    Q_OBJECT

public:
    CanvasChips(AppState& state, L10n& loc, QWidget* parent = nullptr);
    void refresh();
    QString aspectText() const { return aspect_; }
    QString audioText() const { return audio_; }
    QSize sizeHint() const override;
    QList<TextRun> textRuns() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The two texts' rectangles, left to right.
    std::pair<QRect, QRect> textRects() const;

    AppState& state_;
    L10n& loc_;
    QString aspect_;
    QString audio_;
};

class EditorCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int playerInset = 24;
    static constexpr double cornerRadius = 12;

    EditorCanvas(AppState& state, L10n& loc, QWidget* parent = nullptr);

    PlayerContainerView* playerView() const { return player_; }
    CanvasChips* chips() const { return chips_; }
    // Adds a drag overlay over the player's area (later ones on top; under the chips).
    void addOverlay(QWidget* overlay);
    // The player's area in canvas coordinates.
    QRect playerArea() const;
    // Where the composed frame is drawn, in canvas coordinates.
    QRectF fittedFrameRect() const;
    void refresh();

    QSize sizeHint() const override { return {640, 430}; }
    QSize minimumSizeHint() const override { return {0, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeChildren();

    AppState& state_;
    PlayerContainerView* player_;
    CanvasChips* chips_;
    QList<QPointer<QWidget>> overlays_;
    bool pressOnPicture_ = false;
};

}  // namespace zv
