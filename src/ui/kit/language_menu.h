#pragma once
// The globe menu choosing the interface language: "System", a divider, then each language by
// its own name (the same in every interface language). The chosen item is checked; the tooltip
// names the choice.
//
// Thread: main thread.

#include <QToolButton>

#include "l10n/l10n.h"
#include "ui/kit/menu_chip.h"
#include "ui/kit/theme.h"

class QMenu;

namespace zv {

class LanguageMenu : public QToolButton {
    Q_OBJECT

public:
    LanguageMenu(L10n& loc, ColorRole tint, QWidget* parent = nullptr);

    QMenu* languages() const { return menu_; }
    // The languages in menu order (after System), with their own names.
    static const std::vector<std::pair<AppLanguage, QString>>& entries();

    QSize sizeHint() const override { return menuChipSize; }
    QSize minimumSizeHint() const override { return menuChipSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    L10n& loc_;
    ColorRole tint_;
    QMenu* menu_ = nullptr;
};

}  // namespace zv
