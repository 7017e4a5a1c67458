#pragma once
// A real state (private settings, English, hand-advanced clock, fake meter, scripted device
// catalogue) with the window's root view in a 1000 × 700 window.

#include <memory>
#include <vector>

#include <QCoreApplication>

#include "project/project_harness.h"
#include "ui/kit/theme.h"
#include "ui/screens/content_view.h"

namespace zv::testing {

// The devices present now. Each read notes how many meter starts had happened by then, so a
// test can tell the lists were read before the meter started.
class FakeCatalog final : public DeviceCatalogPort {
public:
    explicit FakeCatalog(const FakeMicMeter& meter) : meter_(meter) {}
    std::vector<DeviceEntry> cameras() override
    {
        events.push_back(meter_.starts.size());
        return cameraList;
    }
    std::vector<DeviceEntry> microphones() override
    {
        events.push_back(meter_.starts.size());
        return micList;
    }
    std::vector<DisplayEntry> displays() override
    {
        events.push_back(meter_.starts.size());
        return displayList;
    }
    std::vector<DeviceEntry> cameraList;
    std::vector<DeviceEntry> micList{{"mic-usb", "USB Microphone"}};
    std::vector<DisplayEntry> displayList{{1, "Screen · 1920×1080"}};
    std::vector<size_t> events;  // meter starts seen at each read

private:
    const FakeMicMeter& meter_;
};

class ScreenHarness {
public:
    ScreenHarness() : catalog(project.meter) { project.devices = &catalog; }

    AppState& make()
    {
        auto& s = project.make();
        state = &s;
        return s;
    }
    // The root view in a shown 1000 × 700 window.
    ContentView& show()
    {
        Theme::attach(state);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        view = new ContentView(*state, *project.loc, window.get());
        view->setGeometry(0, 0, 1000, 700);
        window->show();
        settle();
        return *view;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    ProjectHarness project;
    FakeCatalog catalog;
    AppState* state = nullptr;
    std::unique_ptr<QWidget> window;
    ContentView* view = nullptr;
};

}  // namespace zv::testing
