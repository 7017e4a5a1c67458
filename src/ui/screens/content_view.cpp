#include "ui/screens/content_view.h"

#include <QVBoxLayout>

#include "app/main_window.h"
#include "ui/kit/observe.h"
#include "ui/kit/sheet_host.h"
#include "ui/screens/editor_page.h"
#include "ui/screens/home_view.h"
#include "ui/screens/recording_view.h"
#include "ui/screens/sheet_contents.h"

namespace zv {

ContentView::ContentView(AppState& state, L10n& loc, QWidget* parent) : QWidget(parent), state_(state), loc_(loc)
{
    setObjectName(QStringLiteral("contentView"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    onStateChange(this, state_, {StateField::phase}, [this] { phaseContent(); });
    phaseContent();

    // The sheets sit over the window, whatever the phase.
    progress_ = new SheetHost(state_, &AppState::showV3Progress, this,
                              [this](QDialog& sheet) { buildProgressSheet(sheet, state_, loc_); });
    keyframe_ = new SheetHost(state_, &AppState::showV3KeyframeEditor, this,
                              [this](QDialog& sheet) { buildKeyframeEditorSheet(sheet, state_, loc_); });
    voiceSample_ = new SheetHost(state_, &AppState::showVoiceSampleSheet, this,
                                 [this](QDialog& sheet) { buildVoiceSampleSheet(sheet, state_, loc_); });
}

ContentView::Branch ContentView::branchFor(AppState::Phase phase)
{
    using Phase = AppState::Phase;
    switch (phase) {
    case Phase::idle:
    case Phase::countdown:
        return Branch::home;
    case Phase::recording:
    case Phase::finishing:
        return Branch::recording;
    case Phase::recorded:
    case Phase::rendering:
    case Phase::done:
        return Branch::editor;
    }
    return Branch::home;
}

void ContentView::phaseContent()
{
    const Branch wanted = branchFor(state_.phase());
    if (page_ && wanted == branch_) return;
    if (page_) {
        // Hidden first, so the old screen's disappear actions run before the new one appears.
        QWidget* old = page_.data();
        page_ = nullptr;
        old->hide();
        stack_->removeWidget(old);
        old->deleteLater();
    }
    branch_ = wanted;
    QWidget* page = nullptr;
    switch (wanted) {
    case Branch::home:
        page = new HomeView(state_, loc_, this);
        break;
    case Branch::recording:
        page = new RecordingView(state_, loc_, this);
        break;
    case Branch::editor:
        page = makeEditorPage(state_, this);
        break;
    }
    page_ = page;
    stack_->addWidget(page);
    // The editor names the open project in the title; the other screens show no project, so a
    // closed one must not stay named there.
    if (wanted != Branch::editor) window()->setWindowTitle(MainWindow::homeTitle());
    page->show();
}

}  // namespace zv
