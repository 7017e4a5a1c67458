#pragma once
// Painted pieces of the editor's tool bar and frame: the export split button's accent
// backing, the popover that opens under the chevron, and the tab that brings a hidden
// inspector back.
//
// Main thread.

#include <functional>

#include <QFrame>
#include <QWidget>

namespace zv {

class ViewSlot;

// The Export button, a thin separator and the chevron on one accent-coloured rounded
// rectangle, so that the pair reads as one split button.
class ExportSplitBacking : public QWidget {
    Q_OBJECT

public:
    explicit ExportSplitBacking(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A pop-up window opened below an anchor; a click outside closes it. `onClosed` runs
// whenever it closes, however that happened.
class ExportPopoverHost : public QFrame {
    Q_OBJECT

public:
    explicit ExportPopoverHost(QWidget* parent = nullptr);
    ViewSlot* contentSlot() const { return slot_; }
    void openBelow(QWidget* anchor);
    std::function<void()> onClosed;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    ViewSlot* slot_;
};

// 16 × 48 points hung on the right edge, rounded on its left side.
class InspectorRevealTab : public QWidget {
    Q_OBJECT

public:
    explicit InspectorRevealTab(QWidget* parent = nullptr);
    std::function<void()> onClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zv
