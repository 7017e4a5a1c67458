#pragma once
// What the recording flow of the application state needs of the capture layer and of the
// recording windows: one take's engine, the device lists, the floating indicator and the
// window chooser with its observer. The program adapts the capture layer's classes to these;
// tests use fakes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/camera_preview_feed.h"
#include "app/device_entries.h"
#include "base/error.h"
#include "capture/capture_region.h"
#include "model/recording_files.h"
#include "platform/capture_content.h"

namespace zv {

// How a take ended.
struct CaptureStopResult {
    int frames = 0;
    int clicks = 0;
    double sizeMB = 0;
    bool ok = false;                     // the take is whole: its movies and project files
    std::optional<std::string> warning;  // problems that only degraded the take, localised
    // Both movies are whole with pictures in them: the take opens even when `ok` is false
    // because a project file could not be saved (the warning tells what was kept).
    bool moviesWhole = false;
    // The facts of the recording as "meta.json" holds them or, when it could not be saved, would
    // hold them: the take opens from them.
    std::optional<RecordingMeta> meta{};
};

// One take's engine. Configure, then start (blocks; called on a worker), then stop (blocks;
// called on a worker). onClick and onStopNeeded may be called on any thread.
class RecordingSession {
public:
    virtual ~RecordingSession() = default;

    bool recordCamera = true;
    bool recordMic = true;
    std::optional<std::string> preferredCameraID;
    std::optional<std::string> preferredMicID;
    std::optional<uint32_t> preferredDisplayID;
    std::string zoomMode = "auto";
    bool smoothCursor = false;
    std::optional<ContentFilter> customFilter;
    std::function<void()> onClick;
    // Once, when the take cannot go on (a movie that cannot be written, a disk about to fill):
    // the owner stops it as for its Stop. It must not call stop() itself.
    std::function<void()> onStopNeeded;
    // At most once per take, when it records on through a problem the user should hear of now
    // (a project file that could not be saved): the text, in the interface language.
    std::function<void(const std::string&)> onWarning;

    // Whether the disk of `projectDir` (which need not exist) has room for the take as
    // configured; start() checks again. Quick: called when Record is pressed.
    virtual Status checkRoom(const std::filesystem::path& projectDir)
    {
        (void)projectDir;
        return {};
    }
    // Creates `projectDir` and brings the take up.
    virtual Status start(const std::filesystem::path& projectDir) = 0;
    virtual CaptureIndicatorStyle indicatorStyle() const = 0;
    virtual CaptureRect regionTL() const = 0;
    virtual double primaryPointHeight() const = 0;
    virtual CaptureStopResult stop() = 0;
    // True once the take has to stop by itself (onStopNeeded was or is being called).
    virtual bool stopNeeded() const { return false; }
    // The take's live camera pictures while it runs with a camera or microphone session; none
    // otherwise (valid after a successful start).
    virtual std::shared_ptr<CameraPreviewFeed> cameraPreview() const { return nullptr; }
};

using RecordingSessionFactory = std::function<std::shared_ptr<RecordingSession>()>;

// The cameras, microphones and displays present now.
class DeviceCatalogPort {
public:
    virtual ~DeviceCatalogPort() = default;
    virtual std::vector<DeviceEntry> cameras() = 0;
    virtual std::vector<DeviceEntry> microphones() = 0;
    virtual std::vector<DisplayEntry> displays() = 0;
};

// The floating indicator shown around the recorded region. Main thread.
class RecordingIndicatorPort {
public:
    virtual ~RecordingIndicatorPort() = default;
    virtual void show(CaptureRect regionTL, double primaryPointHeight) = 0;
    virtual void hide() = 0;
    // The click count shown; kept here unless the indicator shows it.
    virtual void setClicks(int clicks) { clicks_ = clicks; }
    virtual int clicks() const { return clicks_; }
    // A warning of the running take, shown until the indicator is hidden; kept here unless the
    // indicator shows it.
    virtual void showWarning(const std::string& text) { warning_ = text; }
    virtual std::optional<std::string> warning() const { return warning_; }
    std::function<void()> onStop;  // the indicator's stop button

private:
    int clicks_ = 0;
    std::optional<std::string> warning_;
};

// An indicator that shows nothing.
class HiddenRecordingIndicator final : public RecordingIndicatorPort {
public:
    void show(CaptureRect, double) override {}
    void hide() override {}
};

// Receives the window chooser's answers; the messages may arrive on any thread and only call
// the handler that is set.
class ContentPickerObserver {
public:
    std::function<void(ContentFilter)> onFilter;
    std::function<void()> onCancel;

    void didUpdateWithFilter(ContentFilter filter)
    {
        if (onFilter) onFilter(std::move(filter));
    }
    void didCancel()
    {
        if (onCancel) onCancel();
    }
    // A chooser that could not start counts as cancelled; the error is not examined.
    void startDidFail(const Error&)
    {
        if (onCancel) onCancel();
    }
};

// The window chooser: lets the user pick a window, an application or a display to record.
// Main thread.
class ContentChooserPort {
public:
    virtual ~ContentChooserPort() = default;
    virtual void addObserver(std::shared_ptr<ContentPickerObserver> observer) = 0;
    virtual void setActive(bool active) = 0;
    virtual void present() = 0;
};

// A chooser that cannot be shown: every presentation fails to start.
class UnavailableContentChooser final : public ContentChooserPort {
public:
    void addObserver(std::shared_ptr<ContentPickerObserver> observer) override { observer_ = std::move(observer); }
    void setActive(bool) override {}
    void present() override
    {
        if (observer_) observer_->startDidFail(Error{"Zorvella", 0, "no window chooser"});
    }

private:
    std::shared_ptr<ContentPickerObserver> observer_;
};

}  // namespace zv
