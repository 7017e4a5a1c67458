#pragma once
// The home screen's Record button: a red capsule, 44 tall, with a white dot and the label in
// white. While the pointer is over it (`hoveringRecord`) the dot shrinks to 93 % around its
// centre, eased out over 0.15 s; the text and the capsule keep their size.
//
// Thread: main thread.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace zv {

class RecordButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit RecordButton(QWidget* parent = nullptr);

    bool hoveringRecord() const { return hovering_; }
    // The dot's scale now (1 → 0.93 while hovering).
    double dotScale() const { return dotScale_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool hovering_ = false;
    double dotScale_ = 1.0;
    QVariantAnimation animation_;
};

}  // namespace zv
