/*
 * Writes the generated transcript with a hash record beside it, and compares against that record
 * before the transcript may be overwritten.
 */
#include "dubbing/pipeline/transcript_file.h"

#include <string>
#include <string_view>

#include "base/file_io.h"
#include "base/sha256.h"
#include "dubbing/pipeline/segmentation.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRecordPrefix = "sha256 ";

std::string recordOf(std::string_view bytes)
{
    return std::string(kRecordPrefix) + sha256Hex(bytes) + "\n";
}

}  // namespace

bool transcriptMayBeRegenerated(const fs::path& projectDir)
{
    const fs::path file = projectDir / kTranscriptFileName;
    std::error_code ec;
    // symlink_status counts a link as present even when its target is gone; any read failure after
    // that keeps the file as the user's.
    if (!fs::exists(fs::symlink_status(file, ec))) return true;
    auto bytes = readFileBytes(file);
    auto record = readFileBytes(projectDir / kTranscriptRecordName, 4096);
    return bytes && record && *record == recordOf(*bytes);
}

Status writeGeneratedTranscript(const fs::path& projectDir, const std::vector<DubUnit>& units)
{
    const std::string bytes = sourceSRTCues(units);
    if (auto written = writeFileAtomically(projectDir / kTranscriptFileName, bytes); !written) return written;
    // The record comes second: if writing it fails, the old record no longer matches the new bytes
    // and the file counts as the user's.
    return writeFileAtomically(projectDir / kTranscriptRecordName, recordOf(bytes));
}

}  // namespace zv::DubPipeline
