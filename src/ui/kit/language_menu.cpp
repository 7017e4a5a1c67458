/*
 * Builds the globe chip whose instant popup lists a System item, a separator and each language
 * from entries(), all in one exclusive action group. Choosing an item sets the language on the
 * L10n store; the store's language observer then calls refresh(), which retitles the System item,
 * moves the check mark and sets the tooltip.
 */
#include "ui/kit/language_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

#include "ui/kit/menu_chip.h"
#include "ui/kit/observe.h"

namespace zv {

const std::vector<std::pair<AppLanguage, QString>>& LanguageMenu::entries()
{
    // Built once, on the first call; the vector's order is the menu's order.
    static const std::vector<std::pair<AppLanguage, QString>> list = {
        {AppLanguage::en, QStringLiteral("English")},   {AppLanguage::ja, QStringLiteral("日本語")},
        {AppLanguage::es, QStringLiteral("Español")},   {AppLanguage::pt, QStringLiteral("Português")},
        {AppLanguage::ko, QStringLiteral("한국어")},    {AppLanguage::zh, QStringLiteral("中文")},
    };
    return list;
}

LanguageMenu::LanguageMenu(L10n& loc, ColorRole tint, QWidget* parent) : QToolButton(parent), loc_(loc), tint_(tint)
{
    setObjectName(QStringLiteral("languageMenu"));
    setAttribute(Qt::WA_Hover);
    setFixedSize(menuChipSize);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::TabFocus);

    menu_ = new QMenu(this);
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    const auto add = [&](AppLanguage language, const QString& title) {
        QAction* action = menu_->addAction(title);
        action->setCheckable(true);
        // The enum is stored as an int so refresh() can map each action back to its language.
        action->setData(static_cast<int>(language));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] { loc_.setLanguage(language); });
    };
    // Left untitled here; refresh() fills in the System text in the current language.
    add(AppLanguage::system, QString());
    menu_->addSeparator();
    for (const auto& [language, name] : entries()) add(language, name);
    setMenu(menu_);

    onLanguageChange(this, loc_, [this] { refresh(); });
    refresh();
}

void LanguageMenu::refresh()
{
    const AppLanguage chosen = loc_.language();
    const QString systemText = keyText(loc_, L10nKey::languageSystem);
    QString tip = systemText;
    for (QAction* action : menu_->actions()) {
        // A separator carries no data, and its toInt() would give 0, which could match a real
        // language.
        if (action->isSeparator()) continue;
        const auto language = static_cast<AppLanguage>(action->data().toInt());
        if (language == AppLanguage::system) action->setText(systemText);
        action->setChecked(language == chosen);
        // The tooltip stays the System text when System is chosen; otherwise it becomes the
        // language's own name, e.g. "Español".
        if (language == chosen && language != AppLanguage::system) tip = action->text();
    }
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void LanguageMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole face is the menu chip, so the default tool-button frame and arrow are never drawn.
    paintMenuChip(painter, rect(), QStringLiteral("globe"), Theme::color(tint_), underMouse(), isDown());
}

}  // namespace zv
