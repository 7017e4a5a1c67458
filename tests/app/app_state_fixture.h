#pragma once
// A state built over a private settings file, a hand-advanced clock, a fake microphone meter
// and a projects root in a temporary folder. Preview work is counted instead of done
// (reloads can be made real).

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "base/settings_store.h"
#include "l10n/l10n.h"
#include "support/temp_dir.h"

namespace zv {
using namespace std::chrono_literals;
}

namespace zv::testing {

class FakeMicMeter final : public MicMeterPort {
public:
    void start(std::optional<std::string> micID) override
    {
        running = true;
        starts.push_back(std::move(micID));
    }
    void stop() override
    {
        running = false;
        ++stops;
    }
    // What the meter's capture would do on the main thread.
    void report(double level)
    {
        if (running && onLevel) onLevel(level);
    }

    bool running = false;
    std::vector<std::optional<std::string>> starts;
    int stops = 0;
};

// A state's services over the process's shared settings, with projects under `dir`'s
// "Videos/Zorvella", English texts, no voice sample and no waveforms.
inline AppStateServices quietServices(const std::filesystem::path& dir, ManualScheduler& clock, FakeMicMeter& meter,
                                      L10n& loc)
{
    AppStateServices services;
    services.settings = &SettingsStore::shared();
    services.scheduler = &clock;
    services.micMeter = &meter;
    services.projectsRoot = dir / "Videos" / "Zorvella";
    services.voiceSampleExists = [] { return false; };
    services.l10n = &loc;
    services.waveform = [](const std::filesystem::path&, int, const std::string&, const std::filesystem::path&,
                           std::stop_token) { return PlaybackEngine::Waveform{}; };
    return services;
}

class CountingAppState final : public AppState {
public:
    using AppState::AppState;
    void refreshComposition() override { ++refreshes; }
    // Counted; with `realPreview` also built and installed in the player, and counted again
    // in `reloadsEnded` once installed, failed or overtaken by a newer one.
    void reloadPreview() override
    {
        ++reloads;
        if (realPreview) reloadPreviewThen([this] { ++reloadsEnded; });
    }
    int refreshes = 0;
    int reloads = 0;
    bool realPreview = false;
    int reloadsEnded = 0;
};

// Runs the queued main-thread work (operations started with runOnMain).
inline void drainMainQueue()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class AppStateHarness {
public:
    AppStateHarness() : settings(std::make_unique<SettingsStore>(dir / "config" / "settings.json")) {}

    // Call after arranging the settings file and the projects root.
    CountingAppState& make()
    {
        AppStateServices services;
        services.settings = settings.get();
        services.scheduler = &clock;
        services.micMeter = &meter;
        services.projectsRoot = dir / "Videos" / "Zorvella";
        services.voiceSampleExists = [] { return false; };
        services.chooseMusicFile = [this] { return chosenMusic; };
        state = std::make_unique<CountingAppState>(std::move(services));
        return *state;
    }

    // Opens an empty project folder in the state (the fields the operations here read).
    std::filesystem::path openProject(CountingAppState& s, const std::string& name = "rec_20240101_090000")
    {
        const auto folder = dir / "Videos" / "Zorvella" / name;
        std::filesystem::create_directories(folder);
        s.currentProject = folder;
        return folder;
    }

    TempDir dir;
    std::unique_ptr<SettingsStore> settings;
    ManualScheduler clock;
    FakeMicMeter meter;
    std::optional<std::filesystem::path> chosenMusic;
    std::unique_ptr<CountingAppState> state;
};

// Counts the change notices of one field.
class FieldSpy {
public:
    FieldSpy(AppState& state, StateField field)
    {
        QObject::connect(&state, &AppState::changed, &context_, [this, field](StateField changed) {
            if (changed == field) ++count;
        });
    }
    int count = 0;

private:
    QObject context_;
};

}  // namespace zv::testing
