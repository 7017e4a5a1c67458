#pragma once
// The spoken language's subtitles "transcript.srt" as the pipeline generates them, and the
// record that tells a generated file from one the user edited since.
//
// Each generated write also writes ".transcript.srt.generated" beside it: "sha256 " and the
// 64 hexadecimal digits of the bytes written. The subtitle file keeps its format; a file
// whose bytes no longer match the record (edited in the editor or by hand), or that has no
// record, is the user's.

#include <filesystem>
#include <vector>

#include "base/error.h"
#include "model/dub_unit.h"

namespace zv::DubPipeline {

inline constexpr const char* kTranscriptFileName = "transcript.srt";
inline constexpr const char* kTranscriptRecordName = ".transcript.srt.generated";

// True when "transcript.srt" in `projectDir` is missing, or holds exactly the bytes its
// record says were last generated.
bool transcriptMayBeRegenerated(const std::filesystem::path& projectDir);

// Writes sourceSRTCues(units) to "transcript.srt" (replacing it whole), then its record.
Status writeGeneratedTranscript(const std::filesystem::path& projectDir, const std::vector<DubUnit>& units);

}  // namespace zv::DubPipeline
