#include "ui/kit/sheet_host.h"

#include "ui/kit/observe.h"

namespace zv {

SheetHost::SheetHost(AppState& state, Published<bool> AppState::*flag, QWidget* window, Builder build)
    : QObject(window), state_(state), flag_(flag), window_(window), build_(std::move(build))
{
    onStateChange(this, state_, {(state_.*flag_).field()}, [this] { sync(); });
    sync();
}

SheetHost::~SheetHost()
{
    if (sheet_) {
        QDialog* sheet = sheet_.data();
        sheet_ = nullptr;
        sheet->disconnect(this);
        delete sheet;
    }
}

void SheetHost::sync()
{
    const bool raised = (state_.*flag_)();
    if (raised && !sheet_) open();
    else if (!raised && sheet_) close();
}

void SheetHost::open()
{
    auto* sheet = new QDialog(window_ ? window_->window() : nullptr);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    if (build_) build_(*sheet);
    // Any ending of the dialog (Escape, the close button, accept, reject) lowers the flag.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet_ != sheet) return;
        sheet_ = nullptr;
        if ((state_.*flag_)()) state_.*flag_ = false;
    });
    sheet->open();
}

void SheetHost::close()
{
    QDialog* sheet = sheet_.data();
    sheet_ = nullptr;
    sheet->disconnect(this);
    sheet->close();
}

}  // namespace zv
