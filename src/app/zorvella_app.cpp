#include "app/zorvella_app.h"

#include <QApplication>
#include <QStyleFactory>

#include "app/capture_content_chooser.h"
#include "app/capture_indicator.h"
#include "app/capture_mic_meter.h"
#include "app/system_device_catalog.h"

namespace zv {

namespace {

// Fills the members the caller left empty with the program's own, which `own` keeps.
template <class Port, class Impl>
void install(Port*& slot, std::unique_ptr<Port>& own)
{
    if (slot) return;
    own = std::make_unique<Impl>();
    slot = own.get();
}

}  // namespace

ZorvellaApp::ZorvellaApp(AppStateServices services)
    : loc_(L10n::shared())
{
    install<MicMeterPort, CaptureMicMeter>(services.micMeter, micMeter_);
    install<DeviceCatalogPort, SystemDeviceCatalog>(services.devices, devices_);
    install<RecordingIndicatorPort, CaptureIndicator>(services.indicator, indicator_);
    install<ContentChooserPort, CaptureContentChooser>(services.chooser, chooser_);
    // Drags store a setting at every step; the disk sees them at most every half second (and
    // at exit), never holding up the window.
    (services.settings ? *services.settings : SettingsStore::shared()).setCoalescing(std::chrono::milliseconds(500));
    state_ = std::make_unique<AppState>(std::move(services));
    // Project files likewise: written on the state's writer thread, in order, shortly after a
    // change; flushed before anything reads them, at close and at quit.
    state_->projectFiles().setDelay(AppState::kProjectFileDelay);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, state_.get(), [state = state_.get()] {
        (void)state->flushProjectFiles();
    });
    // Fusion draws every control from the palette, so the two schemes look alike on any desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    window_ = std::make_unique<MainWindow>(*state_);
    // Quitting without closing the window (a session ending) still keeps its place.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window_.get(), [window = window_.get()] {
        if (window->isVisible()) window->savePlacement();
    });
}

ZorvellaApp::~ZorvellaApp() = default;

}  // namespace zv
