#pragma once
// The content chooser of X11, which has no system picker: a dialog listing the monitors and the
// top-level windows (by title) of the session. It answers with the chosen content, a cancel
// (Escape, Cancel, closing it) or a failure to start (the display cannot be read), each through
// its handler; an unset handler is skipped.
//
// Threads: the main thread (a QApplication is needed).

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/capture_content.h"

class QListWidget;

namespace zv {

class WindowChooser final : public QDialog {
public:
    // `display`: the X display whose window titles are read (empty: DISPLAY).
    explicit WindowChooser(std::shared_ptr<ShareableContentSource> content, std::string display = {},
                           QWidget* parent = nullptr);

    std::function<void(ContentFilter)> onFilter;
    std::function<void()> onCancel;
    std::function<void(Error)> onStartFailed;

    // Reads the content and shows the list; a content that cannot be read reports a failure to
    // start and shows nothing.
    void present();

    // The entries shown, in order ("HDMI-1 · 1920×1080", then window titles); for tests.
    std::vector<QString> entries() const;

private:
    struct Choice {
        ContentFilter filter;
        QString label;
    };
    void choose();

    std::shared_ptr<ShareableContentSource> content_;
    std::string display_;
    QListWidget* list_;
    std::vector<Choice> choices_;
    bool answered_ = false;
};

// The titles of top-level windows (_NET_WM_NAME, else WM_NAME), by window id; an empty text for
// a window without one. Empty when the display cannot be opened.
std::vector<std::string> x11WindowTitles(const std::string& display, const std::vector<uint32_t>& windows);

}  // namespace zv
