#pragma once
// Which dubbed audio plays and which subtitles show for an audio language.
//
// Language codes: "narration" (the narration track), "original" (the recording's own
// audio; asked only for subtitles) or a dubbing language code such as "en". A code that
// is not a safe file-name part (see isSafeFileNamePart) names no file: the operations give
// their neutral result for it and touch nothing.
//
// None of these fail and none cache: a finished dub, a changed voice or provider choice is
// seen at the next call. Safe on any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/sub_cue.h"

namespace zv::DubbingEngine {

// The voice recorded in "dub_<code>_fx.json" when that description is current for the
// chosen speech provider; none when missing, malformed, of another version or provider.
std::optional<std::string> readFxMeta(const std::filesystem::path& projectDir, const std::string& code);

// The text of "dub_<code>_fx.json" for a fixed-voice dub spoken in `voiceID` from `cueCount`
// cues of "dub_<code>.srt": {"voice": voiceID, "v": "6"}, compact, and when cues were left
// without sound also "silent" (their 0-based positions in the file, ascending, joined by ",")
// and "cues" (`cueCount` in decimal). Every value is a string, as readFxMeta asks.
Result<std::string> fixedVoiceDescription(const std::string& voiceID, const std::vector<std::size_t>& silent,
                                          std::size_t cueCount);

// The positions of the cues of "dub_<code>.srt" (0-based, in file order) that the dub playing
// for `code` has no sound for: those its fixed-voice description records as silent. None when
// another dub plays for the code (a dub of the current pipeline has no subtitle for a silent
// line at all), or when the subtitles no longer hold the `cueCount` cues the dub was made from.
std::set<std::size_t> silentCuePositions(const std::filesystem::path& projectDir, const std::string& code,
                                         std::size_t cueCount);

// Folds both names of the user's own voice ("auto" and the stored "zorvella.myVoiceID")
// into "~myvoice"; any other identifier is returned unchanged.
std::string normalizeVoiceID(const std::string& id);

// The audio file to play for a language, whether or not it exists: "dub_narration.m4a",
// the current fixed-voice dub "dub_<code>_fx.m4a", else the cloud dub "dub_<code>.m4a".
// An empty path for a code that cannot be part of a file name.
std::filesystem::path dubAudioURL(const std::filesystem::path& projectDir, const std::string& code);

// Whether the language has a current playable dub (a cloud dub alone does not count).
bool hasCurrentDub(const std::filesystem::path& projectDir, const std::string& code);

// The dubbed audio that plays for a dub language or "narration": dubAudioURL's file when it
// exists, else the cloud dub as the engine downloaded it, "dub_<code>.mp3" (the composition
// converts it into "dub_<code>.m4a" beside it); none when neither exists, and the microphone
// plays. What the composition plays and what the timeline draws both come from here.
std::optional<std::filesystem::path> playedDubAudio(const std::filesystem::path& projectDir, const std::string& code);

// The cues of "transcript.srt" for "original", of "dub_<code>.srt" for a language, none
// for "narration"; a missing or unreadable file gives none. Times as the file holds them:
// seconds of the microphone's clock (model/mic_clock.h).
std::vector<SubCue> subtitleCues(const std::filesystem::path& projectDir, const std::string& code);

// The cues that show over the voice of `code` on the screen's clock, where that voice plays:
// what the preview and the export show. A cue the playing dub has no sound for
// (silentCuePositions) is left out. `auxOffset` is the recording's
// (RecordingMeta::auxOffsetSeconds).
std::vector<SubCue> screenSubtitleCues(const std::filesystem::path& projectDir, const std::string& code,
                                       double auxOffset);

}  // namespace zv::DubbingEngine
