#pragma once
// The dubbing commands' tests: a state over the process's settings store (the engine reads
// the same one), a secret file without keyring, a private home folder and a project folder;
// the engine calls are fakes unless a test leaves one unset. The state speaks English whatever
// the desktop's language, as the tests read its texts in English.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>

#include "app/app_state.h"
#include "app/manual_scheduler.h"
#include "app_state_fixture.h"
#include "base/file_io.h"
#include "base/json_coding.h"
#include "base/secret_store.h"
#include "base/settings_store.h"
#include "dubbing/engine/service_settings.h"
#include "dubbing/pipeline/units_files.h"
#include "l10n/l10n.h"
#include "support/private_stores.h"
#include "support/temp_dir.h"

namespace zv::testing {

class DubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        usePrivateStores(dir.path());
        ::unsetenv("ZORVELLA_OPENAI_KEY");
    }
    void TearDown() override
    {
        state.reset();
        resetPrivateHome();
        ::unsetenv("ZORVELLA_OPENAI_KEY");
    }

    CountingAppState& make()
    {
        AppStateServices services;
        services.settings = &SettingsStore::shared();
        services.scheduler = &clock;
        services.micMeter = &meter;
        services.projectsRoot = dir / "Videos" / "Zorvella";
        services.voiceSampleFolder = dir / "home" / ".zorvella";
        services.dubbing = dubbing;
        state.reset();
        loc = std::make_unique<L10n>(SettingsStore::shared(), [] { return std::vector<std::string>{"en"}; });
        services.l10n = loc.get();
        // The start-up open of the newest project is left out: the root is out of sight.
        const auto root = dir / "Videos" / "Zorvella";
        const auto hidden = dir / "root-during-start-up";
        const bool hide = std::filesystem::exists(root);
        if (hide) std::filesystem::rename(root, hidden);
        state = std::make_unique<CountingAppState>(std::move(services));
        if (hide) std::filesystem::rename(hidden, root);
        return *state;
    }

    // An empty project folder made the open one (a new project generation).
    std::filesystem::path openProject(const std::string& name = "rec_20240101_090000")
    {
        const auto folder = dir / "Videos" / "Zorvella" / name;
        std::filesystem::create_directories(folder);
        state->closeProject();
        state->currentProject = folder;
        state->phase = AppState::Phase::recorded;
        return folder;
    }

    void setSetting(const std::string& key, SettingsValue value)
    {
        ASSERT_TRUE(SettingsStore::shared().set(key, std::move(value)).has_value());
    }
    void setSecret(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(SecretStore::shared().write(key, value).has_value());
    }

    static void writeBytes(const std::filesystem::path& file, std::string_view bytes)
    {
        ASSERT_TRUE(writeFileAtomically(file, bytes).has_value());
    }

    // A current dub of `lang` made by the current pipeline: audio, description and units.
    void writeDub(const std::filesystem::path& folder, const std::string& lang, const std::vector<DubUnit>& units)
    {
        writeBytes(folder / ("dub_" + lang + "_fx.m4a"), "audio");
        writeBytes(folder / ("dub_" + lang + "_fx.json"), R"({"v":"6","provider":"fish","voice":"auto"})");
        ASSERT_TRUE(DubPipeline::writeUnitsFile(folder / ("dub_" + lang + ".units.json"), units).has_value());
    }

    static DubUnit unit(int64_t i, std::string text, double placedStart = 0, double tgtDuration = 1)
    {
        DubUnit u;
        u.i = i;
        u.srcStart = placedStart;
        u.srcEnd = placedStart + tgtDuration;
        u.srcText = "src " + std::to_string(i);
        u.tgtText = std::move(text);
        u.placedStart = placedStart;
        u.tgtDuration = tgtDuration;
        return u;
    }

    // Runs the main thread until every background job has ended (generous, for a loaded machine).
    void waitForJobs()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (state->runningJobs() > 0 && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(state->runningJobs(), 0u);
        drainMainQueue();
    }

    TempDir dir;
    ManualScheduler clock;
    FakeMicMeter meter;
    DubbingServices dubbing;
    std::unique_ptr<L10n> loc;
    std::unique_ptr<CountingAppState> state;
};

}  // namespace zv::testing
