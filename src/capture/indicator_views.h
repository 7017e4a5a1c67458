#pragma once
// The recording indicator's windows.

#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace zv {

class RecordingIndicator;

// The ring: its outermost band of the ring's width in violet; the rest of the window is cut away
// (shape mask), and it takes no pointer input, so clicks reach what lies below.
class BorderFrameView final : public QWidget {
public:
    BorderFrameView();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
};

// The pill: a dark capsule with the blinking dot, the elapsed time, the click count, a divider and
// the stop button. Dragged by its background; never takes the keyboard focus.
class RecPillView final : public QWidget {
public:
    explicit RecPillView(RecordingIndicator& model);
    // The dot's opacity now (1 to 0.25).
    double dotOpacity() const;
    // The stop button's rectangle in the pill.
    static QRect stopButtonRect();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    RecordingIndicator& model_;
    QVariantAnimation* blink_;
    QPoint dragOffset_;
    bool dragging_ = false;
    bool stopPressed_ = false;
};

// A warning of the running take beside the pill: a dark rounded panel with an orange warning
// sign and the text, wrapped at the panel's fixed width. Never takes the keyboard focus; a click
// puts it away.
class RecNoteView final : public QWidget {
public:
    static constexpr int kWidth = 320;
    explicit RecNoteView(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QLabel* text_;
};

// Marks a top-level window as shown on every desktop (_NET_WM_STATE_STICKY, _NET_WM_DESKTOP all)
// and kept out of the taskbar and pager; does nothing off X11.
void markOnAllDesktops(QWidget& window);

}  // namespace zv
