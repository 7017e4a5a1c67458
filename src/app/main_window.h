#pragma once
// The one main window: its content area at least 1000 × 700, coloured by the state's theme at once, with an Edit
// menu whose Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) walk the editor's own history. The screens'
// root view is put into the content area by the program (setContent).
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
    ~MainWindow() override;

    // True from the moment `widget`'s main window begins to be destroyed: the hides its
    // teardown sends to the widgets inside are no user's doing and change nothing.
    static bool isClosingDown(const QWidget* widget);

    // Fills the content area with `content` (the window takes it over), replacing any earlier one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

private:
    void stateChanged(StateField field);
    void updateUndoCommands();
    void applyColorScheme();

    AppState& state_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QWidget* content_ = nullptr;
    QMetaObject::Connection stateConnection_;
};

}  // namespace zv
