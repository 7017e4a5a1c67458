#include "dubbing/pipeline/transcript_file.h"

#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "base/file_io.h"
#include "dubbing/pipeline/segmentation.h"

namespace zv::DubPipeline {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRecordPrefix = "sha256 ";

std::string recordOf(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(kRecordPrefix);
    for (unsigned int k = 0; k < length; ++k) {
        text += digits[digest[k] >> 4];
        text += digits[digest[k] & 15];
    }
    return text + "\n";
}

}  // namespace

bool transcriptMayBeRegenerated(const fs::path& projectDir)
{
    const fs::path file = projectDir / kTranscriptFileName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return true;
    auto bytes = readFileBytes(file);
    auto record = readFileBytes(projectDir / kTranscriptRecordName, 4096);
    return bytes && record && *record == recordOf(*bytes);
}

Status writeGeneratedTranscript(const fs::path& projectDir, const std::vector<DubUnit>& units)
{
    const std::string bytes = sourceSRTCues(units);
    if (auto written = writeFileAtomically(projectDir / kTranscriptFileName, bytes); !written) return written;
    return writeFileAtomically(projectDir / kTranscriptRecordName, recordOf(bytes));
}

}  // namespace zv::DubPipeline
