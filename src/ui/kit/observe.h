#pragma once
// Small links from widgets to the state and to the localisation store: a widget redraws or
// rebuilds when a field it shows changes or when the interface language changes, and the link
// ends with the widget.
//
// Thread: main thread.

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "l10n/l10n.h"

namespace zv {

// Runs `action` after every change of one of `fields`, while `owner` lives.
void onStateChange(QObject* owner, AppState& state, std::initializer_list<StateField> fields,
                   std::function<void()> action);
// Runs `action` after every change of the interface language, while `owner` lives.
void onLanguageChange(QObject* owner, L10n& loc, std::function<void()> action);

inline QString qstr(const std::string& text) { return QString::fromStdString(text); }
inline QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The key's text, or the phrase's, in the interface language.
inline QString keyText(const L10n& loc, L10nKey key) { return qstr(loc.t(key)); }
inline QString phraseText(const L10n& loc, std::string_view english) { return qstr(loc.tr(english)); }

// The view actions: a control that calls one command of the state, and one that raises a sheet's
// flag through its published setter.
std::function<void()> withState(AppState& state, void (AppState::*command)());
std::function<void()> raiseFlag(AppState& state, Published<bool> AppState::*flag);

}  // namespace zv
