/*
 * State links are Qt connections that end with their owner. Language links are L10n observers,
 * removed when the owner's destroyed signal fires. The action factories reach the state through a
 * QPointer.
 */
#include "ui/kit/observe.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace zv {

void onStateChange(QObject* owner, AppState& state, std::initializer_list<StateField> fields,
                   std::function<void()> action)
{
    // Copied because the initializer_list's array ends with this call.
    std::vector<StateField> watched(fields);
    QObject::connect(&state, &AppState::changed, owner,
                     [watched = std::move(watched), action = std::move(action)](StateField field) {
                         if (std::find(watched.begin(), watched.end(), field) != watched.end()) action();
                     });
}

void onLanguageChange(QObject* owner, L10n& loc, std::function<void()> action)
{
    // The observer is no Qt connection, so this guard skips the action once the owner is gone.
    QPointer<QObject> guard(owner);
    const L10n::ObserverId id = loc.addLanguageObserver([guard, action = std::move(action)](AppLanguage) {
        if (guard) action();
    });
    L10n* store = &loc;
    // The L10n store must still live when the owner is destroyed, since the observer is removed
    // through it.
    QObject::connect(owner, &QObject::destroyed, [store, id] { store->removeLanguageObserver(id); });
}

std::function<void()> withState(AppState& state, void (AppState::*command)())
{
    QPointer<AppState> target(&state);
    return [target, command] {
        // After the state is destroyed the action does nothing.
        if (target) (target.data()->*command)();
    };
}

std::function<void()> raiseFlag(AppState& state, Published<bool> AppState::*flag)
{
    QPointer<AppState> target(&state);
    return [target, flag] {
        if (target) target.data()->*flag = true;
    };
}

}  // namespace zv
