#pragma once
// A label in one of the theme's text styles and colour roles; the colour is read from the Theme
// when it paints, so a theme switch recolours it. Plain text unless asked otherwise: texts from
// outside (names, messages) must never be read as markup.
//
// Thread: main thread.

#include <QLabel>

class QAbstractButton;

#include "ui/kit/theme.h"

namespace zv {

class ThemedLabel : public QLabel {
    Q_OBJECT

public:
    ThemedLabel(TextStyle style, ColorRole role, QWidget* parent = nullptr);
    ThemedLabel(const QString& text, TextStyle style, ColorRole role, QWidget* parent = nullptr);

    void setRole(ColorRole role);
    ColorRole role() const { return role_; }
    // The role's colour at this opacity (0…1).
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRole role_;
    double opacity_ = 1.0;
};

// A symbol drawn at paint time in a colour role (or two, palette style).
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& name, int size, ColorRole role, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    QString symbol() const { return name_; }
    void setRole(ColorRole role);
    // Palette drawing: white parts in `first`, black parts in `second`.
    void setPalette(ColorRole first, ColorRole second);
    void setOpacity(double opacity);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int size_;
    ColorRole role_;
    bool palette_ = false;
    ColorRole first_ = ColorRole::white;
    double opacity_ = 1.0;
};

// Gives `button` the symbol `name` as its icon in `role`, and tints it again whenever the
// button's palette changes (a theme switch), for buttons that are built once and kept.
void setThemedSymbolIcon(QAbstractButton* button, const QString& name, ColorRole role, int size);

}  // namespace zv
