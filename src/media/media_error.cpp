/*
 * Builds errors in the media domain and the text used to log them. The averror overload appends
 * FFmpeg's message for the code, checkMediaFile turns the file layer's regular-file check into an
 * openFailed error that names the file, and fullDescription prints the one-line debug form.
 */
#include "media/media_error.h"

#include <cerrno>
#include <cstring>

#include "base/file_io.h"
#include "media/ffmpeg_ptr.h"

namespace zv {

Error mediaError(MediaErrorCode code, std::string description)
{
    return Error{kMediaDomain, static_cast<int>(code), std::move(description)};
}

Error mediaError(MediaErrorCode code, std::string_view what, int averror)
{
    return mediaError(code, std::string(what) + ": " + ff::errorText(averror));
}

Status checkMediaFile(const std::filesystem::path& path)
{
    // EINVAL and EISDIR from the check are both reported as "not a regular file"; any other errno
    // is shown with the system's text for it.
    if (Status regular = checkRegularFile(path); !regular)
        return fail(mediaError(MediaErrorCode::openFailed, "Cannot open " + path.filename().string() + ": " +
                                                               (regular.error().code == EINVAL || regular.error().code == EISDIR
                                                                    ? std::string("not a regular file")
                                                                    : std::string(std::strerror(regular.error().code)))));
    return {};
}

std::string fullDescription(const Error& error)
{
    return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" + error.description + "\"";
}

namespace ff {

std::string errorText(int averror)
{
    // The buffer is sized by FFmpeg's maximum error-text length and zero-filled, so the returned
    // string ends inside it.
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buffer, sizeof buffer);
    return buffer;
}

}  // namespace ff
}  // namespace zv
