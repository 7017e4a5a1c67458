#pragma once
// The program's window as `make run` shows it: the root view in the application's main window,
// with the theme following the state.
//
// Thread: main thread, with a QApplication.

#include "app/zorvella_app.h"
#include "ui/screens/content_view.h"

namespace zv {

// Puts a new ContentView into the application's window and returns it.
ContentView* installContentView(ZorvellaApp& app);

}  // namespace zv
