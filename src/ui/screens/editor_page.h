#pragma once
// The screen of an open project (phases recorded, rendering and done).
//
// Thread: main thread.

#include <QWidget>

#include "app/app_state.h"

namespace zv {

// A new editor screen over `state`, owned by `parent`.
QWidget* makeEditorPage(AppState& state, QWidget* parent);

}  // namespace zv
