#pragma once
// The one main window: its content area at least 1000 × 700, coloured by the state's theme at once, with an Edit
// menu whose Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) walk the editor's own history. Its content
// area is empty until the root view exists.
//
// Thread: main thread.

#include <QMainWindow>

#include "app/app_state.h"

class QAction;

namespace zv {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 700;

    explicit MainWindow(AppState& state, QWidget* parent = nullptr);

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

private:
    void stateChanged(StateField field);
    void updateUndoCommands();
    void applyColorScheme();

    AppState& state_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};

}  // namespace zv
