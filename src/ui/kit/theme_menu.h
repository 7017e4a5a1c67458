#pragma once
// The sun/moon button switching between the light and the dark appearance. It shows and names
// the appearance in use: the sun and "Light" for the theme "light", the moon and "Dark" for any
// other value; a click makes "light" dark and anything else light.
//
// Thread: main thread.

#include <QAbstractButton>

#include "app/app_state.h"
#include "l10n/l10n.h"
#include "ui/kit/theme.h"

namespace zv {

class ThemeMenu : public QAbstractButton {
    Q_OBJECT

public:
    ThemeMenu(AppState& state, L10n& loc, ColorRole tint, QWidget* parent = nullptr);

    // The symbol shown now ("sun.max" or "moon").
    QString symbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    L10n& loc_;
    ColorRole tint_;
};

}  // namespace zv
