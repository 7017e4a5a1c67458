#pragma once
// What the application state asks of the desktop: open a file or folder with its default
// application, and show one file selected in the file manager.
//
// Thread: `open` on the main thread; `showInFileManager` blocks until the file manager answers
// and is called on a worker thread.

#include <filesystem>

namespace zv {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;

    // Hands the file or folder to its default application; the answer is not examined.
    virtual void open(const std::filesystem::path& path) = 0;
    // Asks the file manager to show the file selected; false when no file manager answered.
    virtual bool showInFileManager(const std::filesystem::path& file) = 0;
};

// The desktop's own services: xdg-open through QDesktopServices (started directly when the
// platform offers no URL handler), and org.freedesktop.FileManager1.ShowItems on the D-Bus
// session bus.
class SystemDesktopLauncher final : public DesktopLauncher {
public:
    void open(const std::filesystem::path& path) override;
    bool showInFileManager(const std::filesystem::path& file) override;
};

}  // namespace zv
