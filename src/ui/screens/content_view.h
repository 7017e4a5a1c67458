#pragma once
// The window's content: exactly one screen, chosen by the session phase (home before and during
// the countdown, recording while a take runs and finishes, the editor once a project is open),
// with the three sheets the state's flags raise over whichever screen shows.
//
// A screen is built when its branch of phases begins and kept while the phase moves inside the
// branch, so its local state (the editor's inspector, an open popover) survives an export and
// starts afresh when a project is closed and another opened.
//
// Thread: main thread.

#include <QPointer>
#include <QWidget>

#include "app/app_state.h"
#include "l10n/l10n.h"

class QVBoxLayout;

namespace zv {

class SheetHost;

class ContentView : public QWidget {
    Q_OBJECT

public:
    enum class Branch { home, recording, editor };

    ContentView(AppState& state, L10n& loc, QWidget* parent = nullptr);

    static Branch branchFor(AppState::Phase phase);
    Branch branch() const { return branch_; }
    // The screen showing now.
    QWidget* page() const { return page_.data(); }
    SheetHost* progressSheet() const { return progress_; }
    SheetHost* keyframeSheet() const { return keyframe_; }
    SheetHost* voiceSampleSheet() const { return voiceSample_; }

private:
    // Builds the screen of the current phase when its branch differs from the one showing.
    void phaseContent();

    AppState& state_;
    L10n& loc_;
    QVBoxLayout* stack_ = nullptr;
    QPointer<QWidget> page_;
    Branch branch_ = Branch::home;
    SheetHost* progress_ = nullptr;
    SheetHost* keyframe_ = nullptr;
    SheetHost* voiceSample_ = nullptr;
};

}  // namespace zv
