#include "platform/window_chooser.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/xcb_support.h"

namespace zv {

namespace {

std::string propertyText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::string text;
    if (reply && reply->type == type && reply->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<size_t>(xcb_get_property_value_length(reply)));
    free(reply);
    return text;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
}

}  // namespace

std::vector<std::string> x11WindowTitles(const std::string& display, const std::vector<uint32_t>& windows)
{
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    std::vector<std::string> titles;
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return titles;
    }
    const xcb_atom_t netName = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
    for (uint32_t w : windows) {
        std::string title = propertyText(c, w, netName, utf8);
        if (title.empty()) title = propertyText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        titles.push_back(std::move(title));
    }
    xcb_disconnect(c);
    return titles;
}

WindowChooser::WindowChooser(std::shared_ptr<ShareableContentSource> content, std::string display, QWidget* parent)
    : QDialog(parent), content_(std::move(content)), display_(std::move(display)), list_(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Zorvella"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(420, 360);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { choose(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, [this] { choose(); });
    connect(this, &QDialog::rejected, this, [this] {
        if (answered_) return;
        answered_ = true;
        if (onCancel) onCancel();
    });
}

void WindowChooser::present()
{
    answered_ = false;
    choices_.clear();
    list_->clear();
    Result<ShareableContent> content = content_ ? content_->shareableContent()
                                                : Result<ShareableContent>(fail("Zorvella.Capture", 1, "No content source"));
    if (!content) {
        if (onStartFailed) onStartFailed(content.error());
        return;
    }
    for (const CaptureDisplay& d : content->displays) {
        const double scale = d.backingScale.value_or(1.0);
        const QString label = QString::fromStdString(d.name) + QStringLiteral(" · ") +
                              QString::number(static_cast<long long>(std::trunc(d.width * scale))) + QStringLiteral("×") +
                              QString::number(static_cast<long long>(std::trunc(d.height * scale)));
        choices_.push_back({pickedContent(ContentStyle::display, d.frame, scale), label});
    }
    std::vector<uint32_t> ids;
    for (const CaptureWindow& w : content->windows) ids.push_back(w.windowID);
    const std::vector<std::string> titles = x11WindowTitles(display_, ids);
    for (size_t i = 0; i < content->windows.size(); ++i) {
        const CaptureWindow& w = content->windows[i];
        // Our own windows are never offered: recording the chooser or the indicator is no choice.
        if (w.owningProcessID && *w.owningProcessID == static_cast<int>(getpid())) continue;
        if (i >= titles.size() || titles[i].empty()) continue;
        ContentFilter f = pickedContent(ContentStyle::window, w.frame, 1.0);
        f.windowID = w.windowID;
        choices_.push_back({f, QString::fromStdString(titles[i])});
    }
    for (const Choice& c : choices_) list_->addItem(c.label);
    if (!choices_.empty()) list_->setCurrentRow(0);
    show();
    raise();
    activateWindow();
}

std::vector<QString> WindowChooser::entries() const
{
    std::vector<QString> out;
    for (const Choice& c : choices_) out.push_back(c.label);
    return out;
}

void WindowChooser::choose()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(choices_.size()) || answered_) return;
    answered_ = true;
    const ContentFilter filter = choices_[static_cast<size_t>(row)].filter;
    hide();
    if (onFilter) onFilter(filter);
}

}  // namespace zv
