#pragma once
// The timeline's tool menu (select or blade tool, select everything on one side of the playhead)
// with the count of selected slices after it, and the snapping and linked-tracks toggles. The
// menu is the mouse path to the timeline's plain keys A, B, [ and ].
//
// Thread: main thread.

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"

class QLabel;
class QMenu;
class QToolButton;

namespace zv {

// "scissors" for the blade tool, else "cursorarrow".
QString timelineToolSymbol(const std::string& tool);

struct TimelineToolItem {
    QString text;
    bool checked = false;
    bool divider = false;
};
// The menu's entries in order (a divider between the tools and the side selections).
std::vector<TimelineToolItem> timelineToolItems(const std::string& tool, const L10n& loc);

void setTimelineToolAction(AppState& state, const std::string& tool);
void selectAllSideAction(AppState& state, bool before);
// Flips the setting; the state's observer saves it under its key.
void toggleTimelineFlag(AppState& state, Published<bool> AppState::*property);

class TimelineToolBar : public QWidget {
    Q_OBJECT

public:
    TimelineToolBar(AppState& state, L10n& loc, QWidget* parent = nullptr);
    QToolButton* menuButton() const { return button_; }
    QMenu* menu() const { return menu_; }
    QLabel* countLabel() const { return count_; }
    // Fills the menu from the state as it is now (also done each time it opens).
    void rebuildMenu();

private:
    void refresh();
    AppState& state_;
    L10n& loc_;
    QToolButton* button_;
    QMenu* menu_;
    QLabel* count_;
};

class SnapLinkButtons : public QWidget {
    Q_OBJECT

public:
    explicit SnapLinkButtons(AppState& state, QWidget* parent = nullptr);
    QToolButton* snapButton() const { return snap_; }
    QToolButton* linkButton() const { return link_; }

private:
    void refresh();
    AppState& state_;
    QToolButton* snap_;
    QToolButton* link_;
};

}  // namespace zv
