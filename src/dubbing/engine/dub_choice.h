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
// chosen speech provider; none when missing, malformed, of another version or provider. A
// description that names its track ("trackSha256") describes only that track: beside any other
// "dub_<code>_fx.m4a", or none, it describes nothing (a run killed once its new track was in
// place, before its own description was, leaves the earlier description beside it). One that
// names none, as written before descriptions did, is read as it always was.
std::optional<std::string> readFxMeta(const std::filesystem::path& projectDir, const std::string& code);

// The SHA-256 of a dub track's bytes (64 lowercase hex digits), what its description names it
// by; none when it is no regular file that can be read. Remembered per file (its device, inode,
// size and times), so a description read while views draw costs one open and stat once known; a
// track replaced (every writer here renames a new file over it) or copied is another file and is
// read again.
std::optional<std::string> trackDigest(const std::filesystem::path& track);

// The speech provider a description must name to be current: "zorvella.ttsProvider" as
// readSetting reads it, "fish" when that is empty.
std::string currentSpeechProvider();

// What identifies a cue in a description's record of silent cues: its start and end in whole
// milliseconds and its text, as 16 hexadecimal digits of their SHA-256. A cue rewritten with
// other times or another text is another cue.
std::string cueIdentity(const SubCue& cue);

// The text of "dub_<code>_fx.json" (written by writeDub, dub_writer.h) for a dub of either road
// spoken in `voiceID`, from `cues` (those of "dub_<code>.srt" for a fixed-voice dub; none for a
// dub of the current pipeline), made while `provider` was the chosen speech provider: {"voice":
// voiceID, "v": "6", "provider": provider}, compact. When cues were left without sound
// (`silent`: their 0-based positions, ascending) also "silentCues", their cueIdentity joined by
// ",", and, for readers that know only them, "silent" (the positions joined by ",") and "cues"
// (the number of cues). Last, when `trackSha256` is not empty, "trackSha256": the trackDigest of
// the track it describes. Every value is a string, as readFxMeta asks.
Result<std::string> dubDescriptionText(const std::string& voiceID, const std::string& provider,
                                       const std::vector<SubCue>& cues, const std::vector<std::size_t>& silent,
                                       const std::string& trackSha256);

// The positions in `cues` (the cues of "dub_<code>.srt", in file order) that the dub playing
// for `code` has no sound for: those whose cueIdentity its fixed-voice description records as
// silent, wherever they now stand in the file. A description with only "silent" and "cues"
// (written before identities were recorded) counts by position, and only while the file holds
// that number of cues. None when another dub plays for the code (a dub of the current pipeline
// has no subtitle for a silent line at all) or when the record is malformed.
std::set<std::size_t> silentCuePositions(const std::filesystem::path& projectDir, const std::string& code,
                                         const std::vector<SubCue>& cues);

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
