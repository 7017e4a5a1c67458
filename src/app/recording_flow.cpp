// From the Record button to a finished take in the editor: devices, countdown, start, clicks,
// elapsed time, the window chooser, stop.

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>

#include "app/app_state.h"
#include "capture/capture_engine.h"
#include "base/file_io.h"
#include "l10n/l10n.h"

namespace zv {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kCountdownStep = 900ms;
constexpr auto kElapsedInterval = 500ms;

}  // namespace

void AppState::refreshDevices()
{
    if (!devices_) return;
    availableCameras = devices_->cameras();
    availableMics = devices_->microphones();
    availableDisplays = devices_->displays();
    const auto hasID = [](const std::vector<DeviceEntry>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const DeviceEntry& e) { return e.id == id; });
    };
    // Each assignment's observer writes the setting (and restarts the meter for the microphone).
    if (!selectedCameraID().empty() && !hasID(availableCameras(), selectedCameraID())) selectedCameraID = "";
    if (!selectedMicID().empty() && !hasID(availableMics(), selectedMicID())) selectedMicID = "";
    if (selectedDisplayID() != 0) {
        const auto& displays = availableDisplays();
        const bool present = std::any_of(displays.begin(), displays.end(),
                                         [&](const DisplayEntry& d) { return d.id == selectedDisplayID(); });
        if (!present) selectedDisplayID = 0;
    }
}

void AppState::startCountdown()
{
    // A second start would run two engines and orphan the first take.
    if (phase() != Phase::idle) return;
    errorMessage = std::nullopt;
    // A projects folder that cannot be made, and a take the disk has no room for, are refused
    // now, not after the user has waited for them.
    std::error_code madeRoot;
    fs::create_directories(projectsRoot_, madeRoot);
    if (madeRoot) {
        const Error refused = fileError("Cannot create %@: %@", projectsRoot_, madeRoot.value());
        errorMessage = l10n_->format(L10nKey::errStartFailed, {l10n_->describe(refused)});
        return;
    }
    std::shared_ptr<RecordingSession> session = makeConfiguredSession();
    if (Status room = session->checkRoom(projectsRoot_); !room) {
        errorMessage = l10n_->format(L10nKey::errStartFailed, {l10n_->describe(room.error())});
        return;
    }
    countdownSession_ = std::move(session);
    phase = Phase::countdown;
    countdownValue = 3;
    // One timer chain: 3 → 2 → 1 → start, 0.9 s apart.
    timer.start(*scheduler_, kCountdownStep, [self = QPointer<AppState>(this)] {
        if (!self) return;
        self->countdownValue = 2;
        self->timer.start(*self->scheduler_, kCountdownStep, [self] {
            if (!self) return;
            self->countdownValue = 1;
            self->timer.start(*self->scheduler_, kCountdownStep, [self] {
                if (self) self->startRecording();
            });
        });
    });
}

QWidget* AppState::windowToHide() const
{
    if (mainWindow_) return mainWindow_();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow()) return widget;
    return nullptr;
}

void AppState::startRecording()
{
    const std::string name =
        "rec_" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    const fs::path folder = projectsRoot_ / name;

    std::shared_ptr<RecordingSession> session =
        countdownSession_ ? std::exchange(countdownSession_, nullptr) : makeConfiguredSession();

    micMeter.stop();
    micLevel = 0;

    // A folder of that name may hold another take: it is never recorded into.
    if (fileExists(folder)) {
        recordingDidFail(Error{"Zorvella", 5, "“" + name + "” already exists"});
        return;
    }

    // On X11 a visible window would be in the pictures: it goes before the first frame.
    if (QWidget* window = windowToHide()) {
        hiddenMainWindow = window;
        hiddenWindowPlacement = hideKeepingPlacement(*window);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::sync();
    }

    try {
        recordingStartTask_ = Task::start(
            [session, folder](std::stop_token) { return session->start(folder); },
            [self = QPointer<AppState>(this), session, folder](Status started) {
                if (!self) return;
                if (started) self->recordingDidStart(session, folder);
                else self->recordingDidFail(started.error());
            });
    } catch (const std::system_error& e) {
        recordingDidFail(threadNotStartedError(e));
    }
}

std::shared_ptr<RecordingSession> AppState::makeConfiguredSession()
{
    std::shared_ptr<RecordingSession> session = makeRecordingSession_();
    session->recordCamera = recordCamera();
    session->recordMic = recordMic();
    session->preferredCameraID = selectedCameraID().empty() ? std::nullopt : std::optional(selectedCameraID());
    session->preferredMicID = selectedMicID().empty() ? std::nullopt : std::optional(selectedMicID());
    session->preferredDisplayID = selectedDisplayID() == 0 ? std::nullopt : std::optional(selectedDisplayID());
    session->zoomMode = recordZoomMode();
    session->smoothCursor = recordSmoothCursor();
    session->customFilter = pendingFilter;
    pendingFilter = std::nullopt;
    session->onClick = [self = QPointer<AppState>(this)] {
        runOnMain([self] {
            if (self) self->recordingClicked();
        });
    };
    // A take that cannot go on is stopped as by the Stop button, so its warning shows now. One
    // that asks before it has been taken up is stopped once it is (recordingDidStart).
    session->onStopNeeded = [self = QPointer<AppState>(this), weak = std::weak_ptr<RecordingSession>(session)] {
        runOnMain([self, weak] {
            const auto take = weak.lock();
            if (self && take && self->engine == take) self->stopRecording();
        });
    };
    // Only the running take's warning is shown; its stop tells it again with what was kept.
    session->onWarning = [self = QPointer<AppState>(this),
                          weak = std::weak_ptr<RecordingSession>(session)](const std::string& text) {
        runOnMain([self, weak, text] {
            const auto take = weak.lock();
            if (self && take && self->engine == take && self->phase() == Phase::recording) self->recordingWarned(text);
        });
    };

    return session;
}

void AppState::recordingDidStart(std::shared_ptr<RecordingSession> started, const fs::path& folder)
{
    engine = std::move(started);
    takeWarning_ = std::nullopt;
    currentProject = folder;
    cameraPreviewSession = engine->cameraPreview();
    clickCount = 0;
    elapsed = 0;
    recordStart = std::chrono::system_clock::now();
    phase = Phase::recording;
    if (engine->indicatorStyle() == CaptureIndicatorStyle::borderAndPill) {
        recIndicator.setClicks(0);
        recIndicator.onStop = [self = QPointer<AppState>(this)] {
            if (self) self->stopRecording();
        };
        recIndicator.show(engine->regionTL(), engine->primaryPointHeight());
    } else {
        // The recorded region leaves the window out: it stays in view.
        showMainWindow();
    }
    scheduleElapsedTick();
    if (engine->stopNeeded()) stopRecording();
}

void AppState::recordingDidFail(const Error& error)
{
    errorMessage = l10n_->format(L10nKey::errStartFailed, {l10n_->describe(error)});
    phase = Phase::idle;
    showMainWindow();
}

void AppState::recordingClicked()
{
    clickCount = clickCount() + 1;
    recIndicator.setClicks(recIndicator.clicks() + 1);
}

void AppState::recordingWarned(const std::string& text)
{
    takeWarning_ = text;
    errorMessage = text;
    recIndicator.showWarning(text);
}

void AppState::scheduleElapsedTick()
{
    timer.start(*scheduler_, kElapsedInterval, [self = QPointer<AppState>(this)] {
        if (!self) return;
        self->updateElapsed();
        self->scheduleElapsedTick();
    });
}

void AppState::updateElapsed()
{
    if (!recordStart) return;
    elapsed = std::chrono::duration<double>(std::chrono::system_clock::now() - *recordStart).count();
}

void AppState::pickContent()
{
    errorMessage = std::nullopt;
    auto observer = std::make_shared<ContentPickerObserver>();
    observer->onFilter = [self = QPointer<AppState>(this)](ContentFilter filter) {
        runOnMain([self, filter] {
            if (!self) return;
            self->chooser_->setActive(false);
            self->pendingFilter = filter;
            self->startCountdown();
        });
    };
    observer->onCancel = [self = QPointer<AppState>(this)] {
        runOnMain([self] {
            if (self) self->chooser_->setActive(false);
        });
    };
    pickerObserver = observer;
    chooser_->addObserver(observer);
    chooser_->setActive(true);
    chooser_->present();
}

void AppState::stopRecording()
{
    // Once per take: a take that stopped itself may meet the user's Stop as well.
    if (!engine || phase() == Phase::finishing) return;
    recIndicator.hide();
    phase = Phase::finishing;
    timer.cancel(*scheduler_);
    recordingStopTask_ = Task::start([session = engine](std::stop_token) { return session->stop(); },
                                     [self = QPointer<AppState>(this)](CaptureStopResult result) {
                                         if (self) self->finishRecording(result);
                                     });
}

void AppState::finishRecording(const CaptureStopResult& result)
{
    engine.reset();
    cameraPreviewSession = nullptr;
    if (result.warning)
        errorMessage = *result.warning;
    else if (takeWarning_ && errorMessage() == takeWarning_)
        errorMessage = std::nullopt;  // the files were saved after all
    takeWarning_ = std::nullopt;
    // Whole movies open in the editor, also when a project file could not be saved: the
    // warning says what of it was kept.
    if (result.ok || result.moviesWhole) {
        openProject(
            currentProject(), false,
            [self = QPointer<AppState>(this)] {
                if (self) self->showMainWindow();
            },
            StoppedTake{result.warning, result.meta});
        return;
    }
    phase = Phase::idle;
    showMainWindow();
}

void AppState::showMainWindow()
{
    if (QWidget* window = hiddenMainWindow.data()) {
        showWithPlacement(*window, hiddenWindowPlacement);
        window->raise();
        window->activateWindow();
    }
    hiddenMainWindow = nullptr;
}

}  // namespace zv
