#include "app/zorvella_app.h"

#include <QApplication>
#include <QStyleFactory>

#include "app/capture_mic_meter.h"

namespace zv {

namespace {

AppStateServices withMicMeter(AppStateServices services, std::unique_ptr<MicMeterPort>& own)
{
    if (!services.micMeter) {
        own = std::make_unique<CaptureMicMeter>();
        services.micMeter = own.get();
    }
    return services;
}

}  // namespace

ZorvellaApp::ZorvellaApp(AppStateServices services)
    : state_(std::make_unique<AppState>(withMicMeter(std::move(services), micMeter_))), loc_(L10n::shared())
{
    // Fusion draws every control from the palette, so the two schemes look alike on any desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    window_ = std::make_unique<MainWindow>(*state_);
}

ZorvellaApp::~ZorvellaApp() = default;

}  // namespace zv
