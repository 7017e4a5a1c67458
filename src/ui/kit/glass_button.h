#pragma once
// The application's button look for the main buttons of screens and sheets: a bordered button
// (a soft rounded fill) or, when prominent, a filled one in its tint with white text. The
// platform's glass styles have no Linux counterpart; these are the bordered pair they fall back
// to. Colours come from the Theme at paint time.
//
// Thread: main thread.

#include <QPushButton>

#include "ui/kit/theme.h"

namespace zv {

class GlassButton : public QPushButton {
    Q_OBJECT

public:
    enum class ControlSize { regular, large };

    explicit GlassButton(QWidget* parent = nullptr);
    GlassButton(const QString& text, bool prominent, QWidget* parent = nullptr);

    bool prominent() const { return prominent_; }
    void setProminent(bool prominent);
    // The fill of the prominent look (accent unless set); the regular look ignores it.
    void setTint(ColorRole tint);
    ColorRole tint() const { return tint_; }
    // A symbol drawn before the text, in the text's colour; empty: none.
    void setSymbol(const QString& name);
    QString symbol() const { return symbol_; }
    void setControlSize(ControlSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int controlHeight() const;
    int padding() const;
    int symbolSize() const;

    bool prominent_ = false;
    ColorRole tint_ = ColorRole::accent;
    QString symbol_;
    ControlSize size_ = ControlSize::regular;
};

}  // namespace zv
