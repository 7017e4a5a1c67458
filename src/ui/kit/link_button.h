#pragma once
// A button drawn as a link: accent-coloured text, optionally after a symbol, no frame.
//
// Thread: main thread.

#include <QAbstractButton>

namespace zv {

class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LinkButton(QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    QString symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

}  // namespace zv
