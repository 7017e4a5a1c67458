#pragma once
// A place in a screen that another view fills later (the timeline, the inspector, the export
// popover's content): it holds at most one view, stretched over the slot, and owns it.
//
// Main thread.

#include <QPointer>
#include <QWidget>

namespace zv {

class ViewSlot : public QWidget {
    Q_OBJECT

public:
    explicit ViewSlot(const QString& objectName, QWidget* parent = nullptr);
    // Puts `view` in the slot (the slot takes ownership); the previous view is deleted.
    void setView(QWidget* view);
    QWidget* view() const { return view_; }

private:
    QPointer<QWidget> view_;
};

}  // namespace zv
