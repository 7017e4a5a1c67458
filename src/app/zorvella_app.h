#pragma once
// The application: the one state and the one localisation store that every view shares, and
// the main window showing them. Both live until the process ends; closing the window does not
// recreate them.

#include <memory>

#include "app/app_state.h"
#include "app/mic_meter_port.h"
#include "app/main_window.h"
#include "app/recording_ports.h"
#include "l10n/l10n.h"

namespace zv {

class ZorvellaApp {
public:
    // Needs a QApplication. Builds the state (its whole start-up) and the window.
    explicit ZorvellaApp(AppStateServices services = {});
    ~ZorvellaApp();

    AppState& state() { return *state_; }
    L10n& loc() { return loc_; }
    MainWindow& window() { return *window_; }

private:
    // The program's own ports, for those the services leave empty.
    std::unique_ptr<MicMeterPort> micMeter_;
    std::unique_ptr<DeviceCatalogPort> devices_;
    std::unique_ptr<RecordingIndicatorPort> indicator_;
    std::unique_ptr<ContentChooserPort> chooser_;
    std::unique_ptr<AppState> state_;
    L10n& loc_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace zv
