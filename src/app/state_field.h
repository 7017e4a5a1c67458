#pragma once
// Names of the application state's published fields, carried by its change signal so that a
// view redraws only for the fields it shows.

#include <string_view>

namespace zv {

enum class StateField {
    // session and messages
    phase, countdownValue, elapsed, clickCount, renderProgress, errorMessage, hintMessage, openingProject,
    // recording choices and devices
    recordCamera, recordMic, recordZoomMode, recordSmoothCursor, selectedCameraID, selectedMicID,
    selectedDisplayID, availableCameras, availableMics, availableDisplays, micLevel, cameraPreviewSession,
    // voice sample
    showVoiceSampleSheet, voiceSampleRecording, voiceSampleLevel, voiceSampleDuration, voiceSampleSaved,
    // the open project
    currentProject, projectInfo, lastOutput, coverImage, timelineV3, params, easePreset, aspectLayouts,
    editedAspects, myTemplates,
    // editing lists, selection and undo
    slices, segments, overlays, selectedSliceID, selectedSegmentID, selectedOverlayID, multiSelectedSliceIDs,
    selectedV3TrackID, selectedV3ClipID, timelineTool, canUndoEdit, canRedoEdit,
    // playback and preview
    isPlaying, currentTime, timelineScale, trackThumbnails, camThumbnails, waveformSamples, screenWaveSamples,
    hasCameraTrack, audioSettings,
    // dubbing, narration and subtitles
    audioLanguage, dubTargetLang, englishLocale, dubVoice, dubVoiceName, dubStatus, dubStep,
    showNarrationSheet, narrationScript, hasNarration, showSubtitles, showOriginalSubtitle,
    showTranslatedSubtitle, showDubReview, dubUnits, subtitleClips, originalSubtitleClips, staleUnitIDs,
    shorteningIDs, regeneratingUnitIDs, reviewStatus, selectedSubtitleID, editingSubtitleID,
    editingSubtitleText,
    // layout, views and export
    theme, inspectorTab, inspectorWidth, timelineHeightScale, collapsedSections, snapEnabled, linkTracks,
    showV3Progress, showV3KeyframeEditor, exportPicked, exportLanguagePicked, exportBatchStatus,
};

}  // namespace zv
