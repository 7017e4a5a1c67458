#pragma once
// The one main window: its content area at least 1000 × 700, coloured by the state's theme at once, with an Edit
// menu whose Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) walk the editor's own history. The screens'
// root view is put into the content area by the program (setContent).
//
// Thread: main thread.

#include <QMainWindow>

#include "app/app_state.h"
#include "l10n/l10n.h"

class QAction;
class QMenu;

namespace zv {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 700;

    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's title while no project is open (the home and recording screens).
    static QString homeTitle() { return QStringLiteral("Zorvella"); }

    // True from the moment `widget`'s main window begins to be destroyed: the hides its
    // teardown sends to the widgets inside are no user's doing and change nothing.
    static bool isClosingDown(const QWidget* widget);

    // Fills the content area with `content` (the window takes it over), replacing any earlier one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // The menu title of an undo (or redo) step: the command's word in the interface language,
    // then the step's action name as the editing command registered it ("Undo Split Clip").
    static QString historyTitle(const L10n& loc, bool redo, const std::string& actionName);

    QMenu* editMenu() const { return edit_; }
    // Writes the window's place (size, position, maximized) to the settings; the next start
    // restores it. Called when the window closes and at quit.
    void savePlacement();

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restorePlacement();
    void stateChanged(StateField field);
    void updateUndoCommands();
    void applyColorScheme();
    void retranslate();

    AppState& state_;
    QMenu* edit_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QWidget* content_ = nullptr;
    L10n::ObserverId languageObserver_ = 0;
    QMetaObject::Connection stateConnection_;
};

}  // namespace zv
