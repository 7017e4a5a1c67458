#include "app/zorvella_app.h"

#include <QApplication>
#include <QStyleFactory>

namespace zv {

ZorvellaApp::ZorvellaApp(AppStateServices services)
    : state_(std::make_unique<AppState>(std::move(services))), loc_(L10n::shared())
{
    // Fusion draws every control from the palette, so the two schemes look alike on any desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    window_ = std::make_unique<MainWindow>(*state_);
}

ZorvellaApp::~ZorvellaApp() = default;

}  // namespace zv
