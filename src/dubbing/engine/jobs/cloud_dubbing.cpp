#include "dubbing/engine/jobs/cloud_dubbing.h"

#include "base/file_io.h"
#include "dubbing/engine/audio_export.h"
#include "dubbing/engine/dub_error.h"
#include "dubbing/engine/jobs/elevenlabs_client.h"

namespace zv::DubbingEngine {
namespace fs = std::filesystem;

Result<fs::path> runCloudDubbing(const fs::path& projectDir, const std::string& lang, std::stop_token stop)
{
    const std::string key = elevenLabsKey();
    if (key.empty()) return fail(dubFailure("%@ API key not set", {std::string("ElevenLabs")}));
    if (auto ok = checkLanguageCode(lang); !ok) return fail(ok.error());

    auto mic = exportMicTrack(projectDir, stop);
    if (!mic) return fail(mic.error());
    auto id = createDubbing(*mic, lang, key, stop);
    if (!id) return fail(id.error());
    if (auto done = waitForDubbing(*id, key, stop); !done) return fail(done.error());

    const std::string stem = "dub_" + lang;
    // The identifier lets a later run fetch this job's transcript again; losing it only
    // costs a new job, so a failed write does not fail this one.
    (void)writeFileAtomically(projectDir / (stem + ".id"), *id);
    if (auto srt = fetchDubbingTranscript(*id, lang, key, stop)) (void)writeFileAtomically(projectDir / (stem + ".srt"), *srt);

    const fs::path mp3 = projectDir / (stem + ".mp3");
    const fs::path m4a = projectDir / (stem + ".m4a");
    if (auto downloaded = downloadDubbedAudio(*id, lang, key, mp3, stop); !downloaded) return fail(downloaded.error());
    if (auto converted = convertToM4A(mp3, m4a, stop); !converted) return fail(converted.error());
    return m4a;
}

}  // namespace zv::DubbingEngine
