#pragma once
// A switch-style toggle, at the small control size (26 × 15), with an optional label after it.
// A switch without a visible label is named for assistive technology by its row's title
// (setAccessibleName).
//
// Thread: main thread.

#include <QAbstractButton>

namespace zv {

class SwitchToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    // A symbol drawn between the switch and the label; empty: none.
    void setSymbol(const QString& name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

}  // namespace zv
