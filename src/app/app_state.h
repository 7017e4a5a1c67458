#pragma once
// The application's one state object. Views read its published fields (the `changed` signal
// names the field) and call its operations; engines never hold it.
//
// Thread: everything here runs on the main thread. Work that outlives a call (timers, worker
// results) holds the state through a QPointer and does nothing once the state is gone.
//
// The operations are spread over one file per concern: app_state.cpp (start-up),
// setting_observers.cpp, debounce.cpp, params_layout.cpp (render settings and aspect layouts),
// audio_settings_ops.cpp, edit_selection.cpp (undo and timeline selection), mic_meter.cpp,
// preview_playback.cpp (play, pause, tick), preview_composition.cpp (the preview's video
// composition and its refresh), preview_rebuild.cpp (new player items).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/camera_preview_feed.h"
#include "app/desktop_launcher.h"
#include "app/device_entries.h"
#include "app/dub_jobs.h"
#include "app/edit_history.h"
#include "app/mic_meter_port.h"
#include "app/preview_inputs.h"
#include "app/published.h"
#include "app/recording_ports.h"
#include "app/scheduler.h"
#include "app/state_field.h"
#include "app/window_placement.h"
#include "base/background_file_writer.h"
#include "base/dispatch.h"
#include "base/error.h"
#include "base/list_snapshot.h"
#include "base/settings_store.h"
#include "base/uuid.h"
#include "capture/voice_sample_recorder.h"
#include "composition/composition_bundle.h"
#include "export/export_renderer.h"
#include "media/player/audio_output.h"
#include "media/player/player.h"
#include "model/aspect_layout.h"
#include "model/audio_settings.h"
#include "model/dub_unit.h"
#include "model/ease_preset.h"
#include "model/edit_list.h"
#include "model/my_template.h"
#include "model/overlay_layer.h"
#include "model/recording_files.h"
#include "model/render_params.h"
#include "model/timeline/subtitle_clip.h"
#include "model/timeline/timeline_document.h"
#include "model/zoom_segment.h"
#include "render/waveform.h"

namespace zv {

class AppState;
class L10n;

// An update of the state queued from a worker; the poster runs it on the main thread while
// the state exists and still has the project the work started with.
using StateUpdate = std::function<void(AppState&)>;
using PostToState = std::function<void(StateUpdate)>;

enum class ColorScheme { light, dark };

// A peak waveform of a media file's first audio track, with that track's length
// (PlaybackEngine::waveform).
using WaveformFunction = std::function<PlaybackEngine::Waveform(const std::filesystem::path& source, int bins,
                                                                const std::string& key,
                                                                const std::filesystem::path& cacheDir,
                                                                std::stop_token stop)>;
// One export file (the export renderer's renderExport with a stop token).
using ExportRenderFunction = std::function<Result<ExportOutcome>(
    const std::filesystem::path& projectDir, const RenderParams& params, const std::vector<ZoomSegment>& segments,
    const std::vector<ClipSlice>& slices, const std::string& audioLanguage, const std::string& fileSuffix,
    const std::function<void(double)>& onProgress, std::stop_token stop)>;

// The folder that holds every project: "Zorvella" in the user's Movies (XDG Videos) folder,
// or in "~/Movies" when the system names none. Not created here.
std::filesystem::path projectsRootURL();

// What the state talks to outside itself. Unset members take the program's defaults.
struct AppStateServices {
    SettingsStore* settings = nullptr;   // SettingsStore::shared()
    Scheduler* scheduler = nullptr;      // a QtScheduler
    MicMeterPort* micMeter = nullptr;    // a meter that reports nothing
    std::optional<std::filesystem::path> projectsRoot;  // projectsRootURL()
    // Whether "~/.zorvella/voice_sample_en.m4a" exists.
    std::function<bool()> voiceSampleExists;
    // The music file picker: a modal dialog offering audio files; none when cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseMusicFile;
    // Where the preview's sound goes: PulseAudio.
    std::shared_ptr<AudioOutput> audioOutput;
    // Assembles the preview's composition, on a worker thread: the composition builder.
    std::function<Result<CompositionBundle>(const std::filesystem::path& projectDir, const std::vector<ClipSlice>& slices,
                                            const std::string& audioLanguage, const AudioSettings& audio)>
        buildComposition;
    L10n* l10n = nullptr;                // L10n::shared()
    DesktopLauncher* desktop = nullptr;  // a SystemDesktopLauncher
    WaveformFunction waveform;           // PlaybackEngine::waveform
    ExportRenderFunction exportRender;   // the export renderer
    RecordingSessionFactory makeRecordingSession;  // a CaptureEngineSession per take
    // No catalogue: refreshDevices leaves the lists and the chosen devices alone.
    DeviceCatalogPort* devices = nullptr;
    RecordingIndicatorPort* indicator = nullptr;   // an indicator that shows nothing
    ContentChooserPort* chooser = nullptr;         // a chooser that cannot be shown
    // The main window the take hides; none: the application's active window.
    std::function<QWidget*()> mainWindow;
    // The engine calls of dubbing, transcription and narration; unset members: the engine's.
    DubbingServices dubbing;
    // The folder of the voice sample; none: "~/.zorvella".
    std::optional<std::filesystem::path> voiceSampleFolder;
    // Makes the recorder of voice-sample takes into `takePath`; none: a VoiceSampleRecorder
    // on the system's microphones.
    std::function<std::unique_ptr<VoiceSampleRecorder>(const std::filesystem::path& takePath)> makeVoiceSampleRecorder;
};

class AppState : public QObject, private FieldChangeSink {
    Q_OBJECT

    // Declared first: the services the fields below are built over.
    std::unique_ptr<Scheduler> ownScheduler_;
    std::unique_ptr<MicMeterPort> ownMicMeter_;
    std::unique_ptr<DesktopLauncher> ownDesktop_;
    std::unique_ptr<RecordingIndicatorPort> ownIndicator_;
    std::unique_ptr<ContentChooserPort> ownChooser_;

public:
    enum class Phase : uint8_t { idle, countdown, recording, finishing, recorded, rendering, done };

    // Start-up: reads the settings (writing only the first-run keys of the timeline height)
    // and the saved templates. No observer runs and nothing is scheduled.
    // Then queues the opening of the newest project (openLatestProject).
    explicit AppState(AppStateServices services = {}, QObject* parent = nullptr);
    ~AppState() override;

    // --- session and messages ------------------------------------------------------
    Published<Phase> phase{this, StateField::phase, Phase::idle};
    Published<int> countdownValue{this, StateField::countdownValue, 3};
    Published<double> elapsed{this, StateField::elapsed, 0};
    Published<int> clickCount{this, StateField::clickCount, 0};
    Published<double> renderProgress{this, StateField::renderProgress, 0};
    Published<std::optional<std::string>> errorMessage{this, StateField::errorMessage};
    Published<std::optional<std::string>> hintMessage{this, StateField::hintMessage};
    // True from the start of openProject until that open has ended, whichever way.
    Published<bool> openingProject{this, StateField::openingProject, false};
    TimerSlot hintClearTask;

    // --- recording choices and devices ----------------------------------------------
    Published<bool> recordCamera{this, StateField::recordCamera, true};
    Published<bool> recordMic{this, StateField::recordMic, true};
    Published<std::string> recordZoomMode{this, StateField::recordZoomMode, "auto"};
    Published<bool> recordSmoothCursor{this, StateField::recordSmoothCursor, true};
    Published<std::string> selectedCameraID{this, StateField::selectedCameraID};
    Published<std::string> selectedMicID{this, StateField::selectedMicID};
    Published<uint32_t> selectedDisplayID{this, StateField::selectedDisplayID, 0};
    Published<std::vector<DeviceEntry>> availableCameras{this, StateField::availableCameras};
    Published<std::vector<DeviceEntry>> availableMics{this, StateField::availableMics};
    Published<std::vector<DisplayEntry>> availableDisplays{this, StateField::availableDisplays};
    Published<double> micLevel{this, StateField::micLevel, 0};
    // The running take's live camera pictures: set when the capture has started with a camera
    // or microphone session, cleared when the recording has stopped.
    Published<std::shared_ptr<CameraPreviewFeed>> cameraPreviewSession{this, StateField::cameraPreviewSession};
    MicMeterPort& micMeter;
    QPointer<QWidget> hiddenMainWindow;
    // Where the hidden window was, so that it comes back there after the take.
    WindowPlacement hiddenWindowPlacement;
    TimerSlot timer;
    std::optional<std::chrono::system_clock::time_point> recordStart;
    RecordingIndicatorPort& recIndicator;
    std::shared_ptr<RecordingSession> engine;  // only while a take runs
    std::optional<ContentFilter> pendingFilter;
    std::shared_ptr<ContentPickerObserver> pickerObserver;

    // --- voice sample ---------------------------------------------------------------
    Published<bool> showVoiceSampleSheet{this, StateField::showVoiceSampleSheet, false};
    Published<bool> voiceSampleRecording{this, StateField::voiceSampleRecording, false};
    Published<double> voiceSampleLevel{this, StateField::voiceSampleLevel, 0};
    Published<double> voiceSampleDuration{this, StateField::voiceSampleDuration, 0};
    Published<bool> voiceSampleSaved{this, StateField::voiceSampleSaved, false};
    // Records each take beside the accepted sample; checkVoiceSample decides whether the
    // take replaces it.
    std::unique_ptr<VoiceSampleRecorder> voiceSampleRecorder;

    // --- the open project -------------------------------------------------------------
    Published<std::optional<std::filesystem::path>> currentProject{this, StateField::currentProject};
    Published<std::string> projectInfo{this, StateField::projectInfo};
    Published<std::optional<std::filesystem::path>> lastOutput{this, StateField::lastOutput};
    Published<QImage> coverImage{this, StateField::coverImage};  // null: none
    std::optional<RecordingMeta> meta;
    // The recording's `auxOffset`: where the microphone's clock, that of the transcript, the
    // dub and their subtitle files, meets the screen's (model/mic_clock.h); 0 without facts.
    double micClockOffset() const { return meta ? meta->auxOffsetSeconds() : 0.0; }
    double sourceDuration = 0;
    std::vector<MouseEvent> clicksPx;
    std::vector<MouseEvent> allEvents;
    Published<std::optional<TimelineV3Document>> timelineV3{this, StateField::timelineV3};
    // Every assignment runs the params setter (saves, keeps aspect layouts, refreshes).
    Published<RenderParams> params{this, StateField::params};
    // Every assignment applies the preset to `params` (setEasePreset).
    Published<EasePreset> easePreset{this, StateField::easePreset, EasePreset::standard};
    Published<std::map<std::string, AspectLayout>> aspectLayouts{this, StateField::aspectLayouts};
    Published<std::set<std::string>> editedAspects{this, StateField::editedAspects};
    bool applyingLayout = false;
    TimerSlot layoutSaveTask;
    Published<std::vector<MyTemplate>> myTemplates{this, StateField::myTemplates};

    // --- editing lists, selection and undo ----------------------------------------------
    Published<std::vector<ClipSlice>> slices{this, StateField::slices};
    Published<std::vector<ZoomSegment>> segments{this, StateField::segments};
    Published<std::vector<OverlayLayer>> overlays{this, StateField::overlays};
    Published<std::optional<Uuid>> selectedSliceID{this, StateField::selectedSliceID};
    Published<std::optional<Uuid>> selectedSegmentID{this, StateField::selectedSegmentID};
    Published<std::optional<Uuid>> selectedOverlayID{this, StateField::selectedOverlayID};
    Published<std::set<Uuid>> multiSelectedSliceIDs{this, StateField::multiSelectedSliceIDs};
    Published<std::optional<Uuid>> selectedV3TrackID{this, StateField::selectedV3TrackID};
    Published<std::optional<Uuid>> selectedV3ClipID{this, StateField::selectedV3ClipID};
    std::optional<double> cutHoverTime;
    Published<std::string> timelineTool{this, StateField::timelineTool, "select"};
    EditHistory editUndoManager;
    Published<bool> canUndoEdit{this, StateField::canUndoEdit, false};
    Published<bool> canRedoEdit{this, StateField::canRedoEdit, false};

    // --- playback and preview -----------------------------------------------------------
    Published<bool> isPlaying{this, StateField::isPlaying, false};
    Published<double> currentTime{this, StateField::currentTime, 0};
    Published<double> timelineScale{this, StateField::timelineScale, 1.0};
    Published<std::vector<QImage>> trackThumbnails{this, StateField::trackThumbnails};
    Published<std::vector<QImage>> camThumbnails{this, StateField::camThumbnails};
    // The voice the preview plays: its peaks over its own file's length. That file's second 0
    // plays at the recording's `micClockOffset()`, whatever voice it is (microphone, dub or
    // narration), as the composition places it.
    Published<PlaybackEngine::Waveform> waveformSamples{this, StateField::waveformSamples};
    Published<std::vector<float>> screenWaveSamples{this, StateField::screenWaveSamples};
    std::string waveformKey;
    std::vector<int32_t> bundleTrackIDs{1};
    // The slices as the current player item's screen track plays them (the bundle's
    // placedSlices): limited to the recording, those that placed nothing left out. The
    // preview maps edited time to recording time over these, as the export does; empty
    // while no item is installed.
    std::vector<ClipSlice> placedSlices;
    Published<bool> hasCameraTrack{this, StateField::hasCameraTrack, false};
    bool seekNudge = false;
    TimerSlot refreshTask;
    // Every assignment runs the audio-settings setter (saves, rebuilds the audio track).
    Published<AudioSettings> audioSettings{this, StateField::audioSettings};
    bool loadingAudio = false;
    TimerSlot audioRebuildTask;
    // The preview player, one for the state's life; its periodic observer's token.
    std::unique_ptr<Player> player;
    Player::ObserverToken timeObserver = 0;

    // --- dubbing, narration and subtitles ---------------------------------------------
    Published<std::string> audioLanguage{this, StateField::audioLanguage, "original"};
    Published<std::string> dubTargetLang{this, StateField::dubTargetLang, "en"};
    Published<std::string> englishLocale{this, StateField::englishLocale, "US"};
    Published<std::string> dubVoice{this, StateField::dubVoice, "auto"};
    Published<std::string> dubVoiceName{this, StateField::dubVoiceName};
    Published<std::string> dubStatus{this, StateField::dubStatus, "idle"};
    Published<std::string> dubStep{this, StateField::dubStep};
    Published<bool> showNarrationSheet{this, StateField::showNarrationSheet, false};
    Published<std::string> narrationScript{this, StateField::narrationScript};
    Published<bool> hasNarration{this, StateField::hasNarration, false};
    Published<bool> showSubtitles{this, StateField::showSubtitles, true};
    Published<bool> showOriginalSubtitle{this, StateField::showOriginalSubtitle, true};
    Published<bool> showTranslatedSubtitle{this, StateField::showTranslatedSubtitle, false};
    Published<bool> showDubReview{this, StateField::showDubReview, false};
    Published<std::vector<DubUnit>> dubUnits{this, StateField::dubUnits};
    // Seconds of the screen recording, like the slices: the files' times (the microphone's
    // clock) moved by `micClockOffset` when read and moved back when written.
    Published<std::vector<SubtitleClip>> subtitleClips{this, StateField::subtitleClips};
    Published<std::vector<SubtitleClip>> originalSubtitleClips{this, StateField::originalSubtitleClips};
    Published<std::set<int>> staleUnitIDs{this, StateField::staleUnitIDs};
    Published<std::set<int>> shorteningIDs{this, StateField::shorteningIDs};
    Published<std::set<int>> regeneratingUnitIDs{this, StateField::regeneratingUnitIDs};
    Published<std::string> reviewStatus{this, StateField::reviewStatus, "idle"};
    Published<std::optional<int>> selectedSubtitleID{this, StateField::selectedSubtitleID};
    Published<std::optional<int>> editingSubtitleID{this, StateField::editingSubtitleID};
    Published<std::string> editingSubtitleText{this, StateField::editingSubtitleText};

    // --- layout, views and export -------------------------------------------------------
    Published<std::string> theme{this, StateField::theme, "dark"};
    Published<std::string> inspectorTab{this, StateField::inspectorTab, "studio"};
    Published<double> inspectorWidth{this, StateField::inspectorWidth, 340};
    Published<double> timelineHeightScale{this, StateField::timelineHeightScale, 0.7};
    Published<std::set<std::string>> collapsedSections{this, StateField::collapsedSections};
    Published<bool> snapEnabled{this, StateField::snapEnabled, true};
    Published<bool> linkTracks{this, StateField::linkTracks, true};
    Published<bool> showV3Progress{this, StateField::showV3Progress, false};
    Published<bool> showV3KeyframeEditor{this, StateField::showV3KeyframeEditor, false};
    Published<std::set<std::string>> exportPicked{this, StateField::exportPicked};
    Published<std::set<std::string>> exportLanguagePicked{this, StateField::exportLanguagePicked};
    Published<std::string> exportBatchStatus{this, StateField::exportBatchStatus};

    // --- bindings ---------------------------------------------------------------------
    // A view's binding setter: stores through the field's storage (notice sent), then runs
    // `observer` with the state, exactly as a direct assignment runs the field's observer.
    void setObservedString(std::string value, Published<std::string> AppState::*field,
                           const std::function<void(AppState&)>& observer);
    void setObservedBool(bool value, Published<bool> AppState::*field,
                         const std::function<void(AppState&)>& observer);

    // --- computed values --------------------------------------------------------------
    // Sum of the lengths of effectiveSlices; 0 when there are none.
    double editedDuration() const;
    // `slices`, or with none and a recording longer than 0 one slice over all of it (a new
    // id on every call).
    std::vector<ClipSlice> effectiveSlices() const;
    // The recording time the preview shows at edited time `t`: sourceTime over placedSlices,
    // or over effectiveSlices while no item is installed.
    double previewSourceTime(double t) const;
    // Light only for the theme "light".
    ColorScheme colorScheme() const;
    const std::filesystem::path& projectsRoot() const { return projectsRoot_; }
    Scheduler& scheduler() { return *scheduler_; }
    SettingsStore& settings() { return *settings_; }

    // --- microphone meter -------------------------------------------------------------
    // With recordMic on: routes the meter's levels into micLevel and, from a main-thread
    // operation, starts the meter on selectedMicID (the default microphone when empty).
    void startMicMeter();

    // --- project files (project_files.cpp) ----------------------------------------------
    // Queues `bytes` as the new content of the open project's file `name`; nothing without an
    // open project. The file is written at once, or, once the writer has a delay (the program
    // sets one), on the writer's thread, so that a drag's saves never wait for the disk. A
    // failed write (also one found later on the writer's thread) and content that cannot be
    // encoded (the file keeps what it had) are shown in errorMessage.
    void saveProjectFile(std::string_view name, Result<std::string> bytes);
    // Blocks until every queued project file has been written; a failure is shown in
    // errorMessage. Called before anything reads the files: opening, closing, jobs, exports.
    Status flushProjectFiles();
    // Starts the queued writes without waiting for the writer's delay (the end of a drag).
    void writeProjectFilesSoon();
    BackgroundFileWriter& projectFiles() { return projectFiles_; }
    // The program's writer delay: a change is on disk within a fifth of a second (plus the
    // write), a drag's steps in between cost nothing.
    static constexpr std::chrono::milliseconds kProjectFileDelay{200};

    // --- render settings and aspect layouts -------------------------------------------
    void syncAspectLayout(const RenderParams& old);
    void setEasePreset(EasePreset preset);
    // Writes "aspect_layouts.json" of the open project now (atomically); a failure keeps
    // the old file and shows its description in errorMessage.
    void saveAspectLayouts();
    // Writes it 500 ms after the last call.
    void saveAspectLayoutsSoon();
    // Writes a pending debounced save at once (a closing project calls it).
    void flushAspectLayoutsSave();
    // The current aspect back to the default placement, its stored layout forgotten.
    void resetAspectLayout();

    // --- debounces and hints ----------------------------------------------------------
    // Only while `phase` is recorded or done: replaces the slot's pending timer with one
    // that runs `body` after `delay`. In other phases the slot keeps what it holds.
    void debounce(TimerSlot& slot, std::chrono::milliseconds delay, std::function<void()> body);
    // refreshComposition 250 ms after the last call.
    void scheduleRefresh();
    // reloadPreview 350 ms after the last call.
    void scheduleAudioRebuild();
    // Shows `message` in hintMessage for 4 s; a newer hint restarts the 4 s.
    void showHint(std::string message);
    void toggleSection(const std::string& name);

    // --- audio settings and the timeline document ---------------------------------------
    // `audioSettings` with the timeline's mute buttons applied (the first audio track's mute
    // silences the recording and the music, the first dubbing track's mute the dub).
    AudioSettings effectiveAudioSettings() const;
    // "audio.json" (atomically; a failure is shown in errorMessage), then the timeline's
    // audio track and "timeline-v3.json".
    void saveAudioSettings();
    // "timeline-v3.json" of the open project, atomically, encoded and written through the
    // project file writer; a document that cannot be encoded or a failed write is shown in
    // errorMessage, and the file keeps what it had.
    void saveTimelineV3();
    // Offers the music picker; a chosen file goes to setMusic.
    void chooseMusic();
    // Probes the file's duration on a worker (0 when it cannot), then sets it as the music.
    // A newer call drops the result of an unfinished one.
    void setMusic(const std::filesystem::path& file);

    // --- edit history and timeline selection -------------------------------------------
    // Records one undo step that hands `restore` the list's current value, named `actionName`.
    template <class T>
    void registerArrayUndo(const std::string& actionName, Published<std::vector<T>> AppState::*list,
                           std::function<void(const std::string&, std::vector<T>)> restore);
    // The common start of a list restore: records the inverse step (same name, the list's
    // current value), then puts `snapshot` in the list. The caller finishes its own steps
    // and calls refreshUndoState.
    template <class T>
    void restoreArray(const std::string& actionName, Published<std::vector<T>> AppState::*list,
                      std::vector<T> snapshot, std::function<void(const std::string&, std::vector<T>)> restore);
    void refreshUndoState();
    // The Undo and Redo commands: one step when the history has one, then refreshUndoState;
    // nothing at all otherwise.
    void undoEdit();
    void redoEdit();

    std::optional<std::size_t> selectedSliceIndex() const;
    std::optional<std::size_t> selectedSegmentIndex() const;
    void selectSlice(std::optional<Uuid> id);
    void selectSegment(std::optional<Uuid> id);
    void selectExclusive(std::optional<Uuid> id, Published<std::optional<Uuid>> AppState::*primary,
                         Published<std::optional<Uuid>> AppState::*other);
    bool canEditTimeline() const;
    void setTimelineTool(const std::string& tool);
    void selectSlicesFromPlayhead(bool before);

    // --- preview and playback (preview_playback.cpp, preview_composition.cpp,
    //     preview_rebuild.cpp) -----------------------------------------------------------
    // The player's periodic observer: playerTick every 1/30 s on the main thread.
    void installTimeObserver();
    // Only in the phases recorded and done; within 0.05 s of the end, from 0 again.
    void play();
    // (pause and removePlayerItem are declared with the preview's debounce bodies below.)
    // The observed player time in seconds: mirrors the player into isPlaying and currentTime;
    // pauses 0.03 s before the end of the edited timeline.
    void playerTick(double time);
    // The preview's video composition at `scale`, drawn from the state as it is now.
    ExportVideoComposition makePreviewComposition(double scale) const;
    // The same in two steps: the state's inputs are taken now (main thread); the function
    // returned makes the composition for a bundle (its track IDs and placed slices) on any
    // thread. Making it is the
    // costly part (the compositor draws every sticker), so a rebuild does it on its worker.
    std::function<ExportVideoComposition(const CompositionBundle& bundle)> previewCompositionMaker(double scale) const;
    // A new player item from a built composition; the playhead clamped into the edit. With a
    // recording's facts, the video composition is made here from the state.
    void installPlayerItem(const CompositionBundle& bundle, const RecordingMeta& meta);
    void installPlayerItem(const CompositionBundle& bundle, ExportVideoComposition video);
    // While paused, a seek alternating between the playhead and 0.0004 s after it, so that
    // the player draws the frame again.
    void nudgeSeek();
    // reloadPreview; `completion` runs on the main thread once this build has been
    // installed, has failed or was overtaken (at once when there is nothing to build).
    void reloadPreviewThen(std::function<void()> completion);
    // --- recording ----------------------------------------------------------------------
    // The device lists afresh; a chosen device that is gone falls back to the default.
    void refreshDevices();
    // Only while idle: 3, 2, 1 (0.9 s each), then startRecording. A disk without room for the
    // take refuses it here, before any countdown.
    void startCountdown();
    // A new take configured from the recording settings (the picked content goes to it).
    std::shared_ptr<RecordingSession> makeConfiguredSession();
    // Hides the main window, then starts a take into a new "rec_" folder on a worker.
    void startRecording();
    void recordingDidStart(std::shared_ptr<RecordingSession> started, const std::filesystem::path& folder);
    void recordingDidFail(const Error& error);
    // The engine's click, on the main thread.
    void recordingClicked();
    // A problem the running take records on through (a project file it could not save), on the
    // main thread: shown at once in the window's message and on the indicator.
    void recordingWarned(const std::string& text);
    void updateElapsed();
    // Shows the window chooser; a chosen window starts the countdown and is used for one take.
    void pickContent();
    // Ignored without a running engine.
    void stopRecording();
    void finishRecording(const CaptureStopResult& result);
    void showMainWindow();

    // --- opening and closing a project ---------------------------------------------------
    // Opens, silently and from a queued main-thread operation, the "rec_" entry of the
    // projects root whose name sorts last; nothing when there is none. Start-up's open.
    void openLatestProject();
    // The same at the user's request (Open Last Recording): a newest take that cannot be
    // opened is told in `errorMessage`.
    void openLastRecording();
    // Checks the folder's recording (its duration is probed on a worker), then reads every
    // project file into the state and enters the recorded phase. A folder without a usable
    // recording leaves the state as it was apart from `phase` (idle) and, unless `silent`,
    // `errorMessage`. `onOpened` runs on the main thread once the open has ended either way.
    //
    // A take just stopped hands over what it stopped with (`take`): its warning, which the
    // open's own messages and those of the saves after it follow instead of replacing, and
    // the recording's facts, which stand in for a "meta.json" that could not be saved (it is
    // saved with the project's files).
    struct StoppedTake {
        std::optional<std::string> warning;
        std::optional<RecordingMeta> facts;
    };
    void openProject(std::optional<std::filesystem::path> folder, bool silent, std::function<void()> onOpened = {},
                     std::optional<StoppedTake> take = std::nullopt);
    // Replaces `segments` by shots planned from the clicks; with `save`, writes them
    // (saveZoomSegments) and schedules a refresh.
    void planAutoZooms(bool save);
    // The subtitle lists of the audio language (and the timeline's caption and dubbing tracks).
    void loadDubUnits();
    // Starts the waveform of the audio the preview plays for the audio language.
    void loadAudioTracks();
    // Stores a waveform result while `key` is still the requested one.
    void applyAudioWaveform(const std::string& key, PlaybackEngine::Waveform samples);
    // Back to the home screen. A pending layout save is written first; pending preview work
    // of the closed project is dropped.
    void closeProject();
    // The audio language is neither "original" nor "narration".
    bool isDubLanguage() const;

    // --- subtitle commands (subtitle_commands.cpp) -----------------------------------------
    // Selects a line and moves the playhead to its start.
    void seekToSubtitle(std::optional<int> id, const std::vector<SubtitleClip>& list);
    void selectSubtitle(std::optional<int> id);
    void selectOriginalSubtitle(std::optional<int> id);
    // The subtitle lines, the dub units and the stale set as one undo step holds them; the
    // lines and units share what did not change with the snapshot taken before.
    struct SubtitlesSnapshot {
        ListSnapshot<SubtitleClip> clips;
        ListSnapshot<DubUnit> units;
        std::set<int> stale;
    };
    // One undo step holding the subtitle lines, the dub units and the stale set.
    void registerSubtitlesUndo(const std::string& actionName);
    void restoreSubtitles(const std::string& actionName, const SubtitlesSnapshot& snapshot);
    // The units (on a dub with units; `changedUnits` are the units whose text or times the
    // edit changed) or the SRT of the lines, the caption lane, the document and a preview reload.
    void saveSubtitleEdits(const std::set<int>& changedUnits);
    // "transcript.srt" for "original", else "dub_<code>.srt", from `subtitleClips` moved back
    // onto the microphone's clock; atomically; a failure keeps the old file and is shown in
    // errorMessage.
    void writeTranscriptSRT(const std::filesystem::path& projectDir);
    // "HH:MM:SS,mmm", cut off, hours not wrapped; negative and not-finite times give 0.
    static std::string transcriptSRTTimestamp(double seconds);
    // The SRT text of lines: numbered from 1, a blank line after each; blank lines inside a
    // text are left out so each cue stays one cue when read back.
    static std::string transcriptSRTText(const std::vector<SubtitleClip>& clips);
    // `t` moved onto the nearest edge (playhead, slices, other lines) closer than 0.12 s.
    double snapSubtitleTime(int id, double t) const;
    void shiftSubtitleClip(int id, double newStart);
    // `edge` < 0: the start edge; else the end edge.
    void resizeSubtitleEdge(int id, double edge, double t);
    void commitSubtitleMove();
    void beginSubtitleEdit(int id);
    void editSubtitleText();
    void editTranslation(int unitID, const std::string& text, bool recordUndo);

    // --- audio language and dub start (audio_language.cpp) ------------------------------
    void setAudioLanguage(const std::string& lang);
    void focusSubtitleTrack(TimelineV3TrackKind kind);
    void setDubTargetLanguage(const std::string& lang);
    void startDub(const std::string& lang);

    // --- dub runs and transcription (dub_runs.cpp) ----------------------------------------
    // Starts the dub job: the pipeline is chosen and run on a worker.
    void runDubPipeline(const std::filesystem::path& projectDir, const std::string& lang, const std::string& voiceID);
    // `silent`: the lines the dub left without sound (told in the banner, marked stale).
    void dubDidFinish(const std::string& lang, const DubPipeline::SilentLines& silent = {});
    void dubDidFail(const Error& error);
    // Any thread: `dubStep` takes `step` on the main thread, after what is already queued.
    void publishDubStep(const std::string& step);
    void toggleSubtitles();
    void transcribeProject();
    void transcriptionDidFinish();
    void transcriptionDidFail(const Error& error);

    // --- voice sample and re-clone (voice_sample.cpp) ------------------------------------
    void startVoiceSample();
    // Finishes the take on a worker, then checkVoiceSample.
    void stopVoiceSample();
    // A take of at least 12 s replaces the accepted sample; a shorter one is dropped.
    void checkVoiceSample(double duration);
    void recloneVoice();
    void redubCurrent();
    // "voice_sample_en.m4a" and the take recorded beside it.
    std::filesystem::path voiceSamplePath() const;
    std::filesystem::path voiceSampleTakePath() const;

    // --- dub review (dub_review.cpp) --------------------------------------------------------
    void openDubReview();
    void shortenUnit(int id);
    void shortenAllTooLong();
    void regenerateUnit(int id);
    void applyDubReview();

    // --- narration (narration.cpp) ---------------------------------------------------------
    void generateNarrationFromScript();
    void narrationDidFinish();
    void narrationDidFail(const Error& error);

    // Background jobs still running (tests wait for them).
    std::size_t runningJobs() const { return jobs_.size(); }
    JobLocks& jobLocks() { return *jobLocks_; }

    // --- exports ------------------------------------------------------------------------
    // Every edited aspect (two or more) in one batch, else the current canvas alone.
    void oneClickExport();
    // One file per aspect and language with generated audio (the current audio language when
    // none is given), one after another on a worker. Ignored while an export runs.
    void exportAll(const std::vector<std::string>& aspects,
                   std::optional<std::vector<std::string>> languages = std::nullopt);
    // One file of the current canvas and audio language. Ignored while an export runs.
    void exportCurrent();
    // Stops a running export: its file is left unwritten and the run ends as failed.
    void cancelExport();
    bool exportRunning() const { return exportRunning_; }

    // --- desktop ------------------------------------------------------------------------
    // The last export in its default application.
    void openOutput();
    // The last export selected in the file manager, else its folder opened. The file manager is
    // asked on a worker (it may take seconds to answer); a click while it is being asked does
    // nothing more.
    void revealInFinder();
    // The projects root (created when missing) in the file manager.
    void openProjectsFolder();

    // --- slice commands (slice_commands.cpp) -------------------------------------------
    // Each command that changes `slices` records its step, saves "edit.json" and the timeline
    // document, and starts a preview reload. A command whose conditions fail does nothing.
    void deleteClips();
    void deleteClip(Uuid id);
    void splitClip();
    // Splits the slice under output time `t` (not within 0.15 s of its edges); the new right
    // slice's id, or none. No undo step, save or selection.
    std::optional<Uuid> splitSlices(double t);
    void cutRange(double a, double b);
    void moveClip(Uuid id, double dropTime);
    void saveEdits();
    void registerSlicesUndo(const std::string& actionName);
    void restoreSlices(const std::string& actionName, std::vector<ClipSlice> snapshot);
    // Queues a preview rebuild on the main thread; requests made before it runs share it.
    void reloadPreviewNow();

    // --- zoom segment commands (zoom_commands.cpp); none is undoable --------------------
    void addZoomAtPlayhead();
    void deleteSegment(Uuid id);
    void moveSegment(Uuid id, double baseStart, double baseEnd, double delta);
    void resizeSegment(Uuid id, bool startEdge, double baseStart, double baseEnd, double delta);
    void placeSelectedSegment(double fx, double fy);
    void saveZoomSegments();

    // --- sticker commands (overlay_commands.cpp) ----------------------------------------
    std::optional<std::size_t> selectedOverlayIndex() const;
    void deleteOverlay(Uuid id);
    void reorderOverlay(Uuid id, int offset);
    void restoreOverlays(const std::string& actionName, std::vector<OverlayLayer> snapshot);
    void saveOverlays();

    // --- timeline document tracks and keyframes (track_commands.cpp) ---------------------
    // Each command, and each undo and redo of one, schedules the preview's refresh when it
    // changed what the preview draws from the document (clips, keyframes, hidden tracks) and
    // its audio rebuild when it changed which mix the mute buttons leave, so the preview
    // shows what an export of the saved document would.
    std::optional<TimelineV3Track> selectedV3Track() const;
    void addTrack(TimelineV3TrackKind kind, const std::string& name);
    void deleteTrack();
    void reorderTrack(int offset);
    void toggleTrackMute(Uuid trackID, const std::string& actionName);
    void toggleTrackHidden(Uuid trackID, const std::string& actionName);
    void toggleTrackLock(Uuid trackID, const std::string& actionName);
    void addKeyframe(Uuid clipID, TimelineV3KeyframeProperty property, TimelineV3Interpolation interpolation,
                     double value);
    void deleteKeyframe(Uuid keyframeID);
    void restoreTimelineV3(const std::string& actionName, TimelineV3Document snapshot);

    // --- layout presets (aspect_presets.cpp) ----------------------------------------------
    // "card", "split", "follow" or "round" for the current canvas aspect; any name stores the
    // aspect's layout and writes "aspect_layouts.json".
    void applyAspectPreset(const std::string& name);
    void storeAspectLayout(const std::string& aspect);

    // --- preview (debounce bodies) -----------------------------------------------------
    // A new video composition on the current player item; nothing without an open project.
    virtual void refreshComposition();
    // A new player item; nothing without an open project.
    virtual void reloadPreview();
    // Stops playback; currentTime takes the player's time, clamped to the edit.
    virtual void pause();
    // Takes the player's item away (the closed project's preview).
    virtual void removePlayerItem();

    // Changes at every open and close: work started for one open project compares it before
    // touching the state.
    uint64_t projectGeneration() const { return projectGeneration_; }
    L10n& l10n() { return *l10n_; }

signals:
    // Sent after a published field has been assigned (also to an equal value).
    void changed(zv::StateField field);

private:
    void fieldChanged(StateField field) override { emit changed(field); }
    void installObservers();
    void writeSetting(std::string_view key, SettingsValue value);
    void paramsDidChange(const RenderParams& old);
    void audioSettingsDidChange(const AudioSettings& old);
    void recordMicDidChange();
    void selectedMicIDDidChange();
    struct ProjectReads;
    void openNewestProject(bool silent);
    void loadProject(const std::filesystem::path& folder, double duration, ProjectReads reads, bool silent,
                     const std::optional<RecordingMeta>& takeFacts);
    void startBackgroundLoads();
    void startExport(std::function<void(std::stop_token)> run);
    void scheduleElapsedTick();
    QWidget* windowToHide() const;
    PostToState postToState();
    // The project list files ("edit.json", "zoom.json", "overlays.json"), saved from their lists.
    enum class ListFile : uint8_t { edit, zoom, overlays };
    void writeListFile(ListFile file);
    // Hands the writer's failures, and its catching up after them, to errorMessage on the
    // main thread.
    void installProjectFileWriter();
    // Shows `text` in errorMessage after the stopped take's warning while that still leads the
    // message; otherwise in its place (the warning's turn is then over).
    void tellAfterTake(std::string text);
    bool takeNoticeShown() const;
    // A project file that could not be written (it stays queued and goes out with the next
    // save): told after the take's warning; on a full disk as edits waiting for room.
    void tellUnsavedFiles(const Error& error);
    // The writer has written everything that failed: its message goes, the take's stays.
    void unsavedFilesSaved();
    // Writes what is queued, the state going away: failures can only go to the log.
    void finishProjectFiles();
    BackgroundFileWriter projectFiles_;
    // Rebuilds the document's tracks drawn from the editing lists whose output times follow
    // the slices (camera motion, stickers, captions), only where the document has them.
    void resyncListTracks(TimelineV3Document& document) const;
    // Records an undo step holding the whole current document.
    void recordTimelineStep(const std::string& actionName);
    void toggleTrackFlag(Uuid trackID, const std::string& actionName, bool TimelineV3Track::*flag);
    // What the preview takes from the timeline document, to tell whether an edit changed it.
    struct TimelinePreviewFacts {
        PreviewTimelineInputs drawn;
        AudioSettings mix;
    };
    TimelinePreviewFacts timelinePreviewFacts() const;
    // Schedules the refresh or the audio rebuild that an edit from `before` calls for.
    void followTimelineEdit(const TimelinePreviewFacts& before);
    bool previewReloadQueued_ = false;

    SettingsStore* settings_;
    Scheduler* scheduler_;
    std::filesystem::path projectsRoot_;
    std::function<std::optional<std::filesystem::path>()> chooseMusicFile_;
    Task musicProbe_;

    // Runs `work` on a worker and hands its result to `done` on the main thread while the
    // state exists; destroying the state stops waiting for the workers' results.
    template <class Work, class Done>
    void startPreviewWork(Work work, Done done);
    decltype(AppStateServices::buildComposition) buildComposition_;
    uint64_t previewBuildRequest_ = 0;  // the newest reloadPreview
    uint64_t refreshRequest_ = 0;       // the newest refreshComposition
    std::list<Task> previewWork_;
    L10n* l10n_;
    DesktopLauncher* desktop_;
    // The file manager's answer to "Show in Folder", awaited off the main thread.
    Task revealTask_;
    bool revealPending_ = false;
    WaveformFunction waveform_;
    ExportRenderFunction exportRender_;
    uint64_t projectGeneration_ = 0;
    std::map<uint64_t, Task> durationProbes_;
    uint64_t nextDurationProbe_ = 0;
    int opensUnderWay_ = 0;
    Task screenThumbnailTask_;
    Task cameraThumbnailTask_;
    Task screenWaveformTask_;
    std::map<uint64_t, Task> audioWaveformTasks_;
    uint64_t nextAudioWaveformTask_ = 0;
    bool exportRunning_ = false;
    RecordingSessionFactory makeRecordingSession_;
    DeviceCatalogPort* devices_;
    ContentChooserPort* chooser_;
    std::function<QWidget*()> mainWindow_;
    // The take the countdown leads to, made and checked for room when Record was pressed.
    std::shared_ptr<RecordingSession> countdownSession_;
    // The running take's warning as shown (recordingWarned); the stop's own warning replaces it.
    std::optional<std::string> takeWarning_;
    // The stopped take's warning while it leads errorMessage (tellAfterTake).
    std::optional<std::string> takeNotice_;
    // What errorMessage says of project files not written yet, until they are (or the project
    // closes).
    std::optional<std::string> unsavedNotice_;
    Task recordingStartTask_;
    Task recordingStopTask_;
    std::jthread exportWorker_;

    // The project, generation and language a background job was started for.
    struct JobScope {
        uint64_t generation = 0;
        std::filesystem::path project;
        std::string language;
    };
    JobScope jobScope(std::string language) const;
    // Runs `work(onStep, stop)` on a worker once the job holds `resources` of its project,
    // then `end(state, result, sameProject)` on the main thread after every step the job
    // published; steps reach `dubStep` only while the job's project is open and before its
    // end. Nothing runs once the state is gone.
    template <class Work, class End>
    void startJob(const JobScope& scope, std::vector<std::string> resources, Work work, End end);
    // The shortening's unit copy, the new text and its scope.
    void shortenDidFinish(const JobScope& scope, const DubUnit& copy, const std::string& text);
    void shortenDidFail(const JobScope& scope, int id, const Error& error);
    void resynthesisDidEnd(const JobScope& scope, std::optional<int> unitID, const std::vector<DubUnit>& copy,
                           const Result<DubPipeline::SilentLines>& result);
    // Writes the units and SRT of the language in view when no job holds that language's files;
    // otherwise remembers `changedIDs` (units whose text or subtitle times changed in memory) for
    // the next write, so a job's files are never written over while it runs.
    void saveDubUnits(const std::set<int>& changedIDs);
    // Hands the remembered edits of every language to a job that writes them into the units
    // file under the language's lock (before the language in view or the project changes).
    void flushUnsavedUnitEdits();
    // The remembered edits of the language in view, written when its files are free now.
    void retryUnsavedUnitEdits();
    std::map<std::string, std::set<int>> unsavedUnitEdits_;  // by language, the open project's
    // The subtitle lists and stale set now, sharing unchanged lines and units with the snapshot
    // taken before (kept in lastSubtitlesSnapshot_).
    SubtitlesSnapshot takeSubtitlesSnapshot();
    SubtitlesSnapshot lastSubtitlesSnapshot_;
    // The voice of a regeneration or apply; none (and the message shown) when ElevenLabs has
    // no voice.
    std::optional<std::string> reviewVoice();
    void startResynthesis(std::optional<int> unitID);
    DubbingServices dubbing_;
    std::filesystem::path voiceSampleFolder_;
    std::shared_ptr<JobLocks> jobLocks_ = std::make_shared<JobLocks>();
    Task voiceSampleStop_;
    std::list<Task> jobs_;
};

template <class Work, class End>
void AppState::startJob(const JobScope& scope, std::vector<std::string> resources, Work work, End end)
{
    // The job reads the project's files: what the user changed is on disk before it starts.
    (void)flushProjectFiles();
    auto ended = std::make_shared<bool>(false);
    DubStepHandler onStep = [self = QPointer<AppState>(this), generation = scope.generation,
                             ended](const std::string& step) {
        runOnMain([self, generation, ended, step] {
            if (self && !*ended && self->projectGeneration_ == generation) self->dubStep = step;
        });
    };
    // The resources stay held until the main thread has the result: no write of the main
    // thread may come between the job's files and its end reading them back.
    auto hold = std::make_shared<std::optional<JobLocks::Hold>>();
    auto slot = jobs_.emplace(jobs_.end());
    *slot = Task::start(
        [locks = jobLocks_, project = scope.project, resources = std::move(resources), work = std::move(work), onStep,
         hold](std::stop_token stop) mutable {
            using R = decltype(work(onStep, stop));
            if (!resources.empty()) {
                *hold = locks->acquire(project, resources, stop);
                if (!*hold) return R(fail("Zorvella.Jobs", 1, "cancelled"));
            }
            return work(onStep, stop);
        },
        [self = QPointer<AppState>(this), slot, ended, generation = scope.generation, end = std::move(end),
         hold](auto result) {
            hold->reset();
            if (!self) return;
            *ended = true;
            end(*self, std::move(result), self->projectGeneration_ == generation);
            self->jobs_.erase(slot);  // its thread has handed over its result and is ending
        });
}

template <class Work, class Done>
void AppState::startPreviewWork(Work work, Done done)
{
    auto slot = previewWork_.emplace(previewWork_.end());
    *slot = Task::start(std::move(work), [self = QPointer<AppState>(this), slot, done = std::move(done)](auto result) mutable {
        if (!self) return;
        done(std::move(result));
        self->previewWork_.erase(slot);  // its thread has handed over its result and is ending
    });
}

template <class T>
void AppState::registerArrayUndo(const std::string& actionName, Published<std::vector<T>> AppState::*list,
                                 std::function<void(const std::string&, std::vector<T>)> restore)
{
    std::vector<T> snapshot = (this->*list)();
    editUndoManager.registerUndo([restore, actionName, snapshot = std::move(snapshot)] { restore(actionName, snapshot); });
    editUndoManager.setActionName(actionName);
    refreshUndoState();
}

template <class T>
void AppState::restoreArray(const std::string& actionName, Published<std::vector<T>> AppState::*list,
                            std::vector<T> snapshot,
                            std::function<void(const std::string&, std::vector<T>)> restore)
{
    std::vector<T> inverse = (this->*list)();
    editUndoManager.registerUndo([restore, actionName, inverse = std::move(inverse)] { restore(actionName, inverse); });
    editUndoManager.setActionName(actionName);
    (this->*list) = std::move(snapshot);
}

}  // namespace zv
