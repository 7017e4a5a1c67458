#pragma once
// The editor screen (phases recorded, rendering and done): its own tool bar (New Recording,
// the theme and language menus, the inspector toggle, the export area), the split of the
// centre column and the inspector with its resize handle, the tab that brings a hidden
// inspector back, and the window title naming the open project.
//
// Its own state is two flags: `inspectorShown` (true at creation) and `exportPopShown`.
// The timeline, the inspector, the transport bar and the export popover's content are set
// into named slots by their own views.
//
// Main thread. The state and the localisation store outlive the view.

#include <optional>

#include <QWidget>

#include "app/state_field.h"
#include "base/uuid.h"

class QProgressBar;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace zv {

class AppState;
class CentreColumn;
class ExportPopoverHost;
class L10n;
class SheetHost;
class SidebarResizeHandle;
class ViewSlot;

class EditorView : public QWidget {
    Q_OBJECT

public:
    EditorView(AppState& state, L10n& loc, QWidget* parent = nullptr);
    ~EditorView() override;

    bool inspectorShown() const { return inspectorShown_; }
    void setInspectorShown(bool shown);
    bool exportPopShown() const { return exportPopShown_; }
    void setExportPopShown(bool shown);

    CentreColumn* centreColumn() const { return centre_; }
    ViewSlot* inspectorSlot() const { return inspectorSlot_; }
    ViewSlot* timelineSlot() const;
    ViewSlot* transportSlot() const;
    // The export popover's content goes into this slot.
    ViewSlot* exportPopoverSlot() const;
    QToolBar* toolbar() const { return toolbar_; }
    QToolButton* newRecordingButton() const { return newRecording_; }
    QToolButton* inspectorToggleButton() const { return inspectorToggle_; }
    QToolButton* exportButton() const { return export_; }
    QToolButton* chevronButton() const { return chevron_; }
    QProgressBar* exportProgressBar() const { return progress_; }
    QWidget* inspectorRevealTab() const { return revealTab_; }
    SheetHost* narrationSheet() const { return narrationSheet_; }
    SheetHost* dubReviewSheet() const { return dubReviewSheet_; }
    // The toolbar's spot for the theme and language menus (in this order).
    QWidget* menuArea() const { return menuArea_; }
    // The window title the editor asks for.
    QString title() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void stateChanged(StateField field);
    void refreshAll();
    void refreshToolbar();
    void refreshTitle();
    void revealInspectorOnSelection();
    void layoutSplit();

    AppState& state_;
    L10n& loc_;
    bool inspectorShown_ = true;
    bool exportPopShown_ = false;
    std::optional<Uuid> lastSegment_;
    std::optional<Uuid> lastSlice_;
    std::optional<Uuid> lastOverlay_;
    std::uint64_t languageObserver_ = 0;

    QToolBar* toolbar_;
    QToolButton* newRecording_;
    QWidget* menuArea_;
    QToolButton* inspectorToggle_;
    QStackedWidget* exportArea_;
    QWidget* exportSplit_;
    QToolButton* export_;
    QToolButton* chevron_;
    QProgressBar* progress_;
    QWidget* split_;
    CentreColumn* centre_;
    SidebarResizeHandle* sidebarHandle_;
    ViewSlot* inspectorSlot_;
    QWidget* revealTab_;
    ExportPopoverHost* popover_;
    SheetHost* narrationSheet_;
    SheetHost* dubReviewSheet_;
};

}  // namespace zv
