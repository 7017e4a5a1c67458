// The bodies of the preview debounces. The player and its compositions are not built yet;
// without an open project both do nothing.

#include "app/app_state.h"

namespace zv {

void AppState::refreshComposition()
{
    if (!currentProject()) return;
}

void AppState::reloadPreview()
{
    if (!currentProject()) return;
}

void AppState::pause()
{
    isPlaying = false;
}

void AppState::removePlayerItem() {}

}  // namespace zv
