// Handing the last export and the projects folder to the desktop.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "app/app_state.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// A file manager that does not answer within this time counts as absent.
constexpr int kShowItemsTimeoutMs = 3000;

QUrl fileUrl(const fs::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

}  // namespace

void SystemDesktopLauncher::open(const fs::path& path)
{
    const QUrl url = fileUrl(path);
    if (QDesktopServices::openUrl(url)) return;
    // Platforms without a URL handler of their own (offscreen, minimal) still have xdg-open.
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}

bool SystemDesktopLauncher::showInFileManager(const fs::path& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl(file).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void AppState::openOutput()
{
    if (!lastOutput()) return;
    desktop_->open(*lastOutput());
}

void AppState::revealInFinder()
{
    if (!lastOutput() || revealPending_) return;
    revealPending_ = true;
    const fs::path file = *lastOutput();
    revealTask_ = Task::start([desktop = desktop_, file](std::stop_token) { return desktop->showInFileManager(file); },
                              [this, file](bool shown) {
                                  revealPending_ = false;
                                  if (!shown) desktop_->open(file.parent_path());
                              });
}

void AppState::openProjectsFolder()
{
    std::error_code ec;
    fs::create_directories(projectsRoot_, ec);  // a failure still opens what is there
    desktop_->open(projectsRoot_);
}

}  // namespace zv
