#pragma once
// The multipart form bodies of the speech-service uploads, built byte by byte: every line
// ends with CR LF, text parts carry no content type, a file part carries its name, file
// name and content type, and the body closes with "--" + boundary + "--" CR LF.

#include <string>
#include <string_view>

namespace zv::net {

class MultipartBody {
public:
    // "zorvella-" + a new random UUID in upper case: 45 characters, new for every body.
    static std::string newBoundary();

    explicit MultipartBody(std::string boundary = newBoundary());

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=" + boundary.
    std::string contentType() const;

    void addField(std::string_view name, std::string_view value);
    void addFile(std::string_view name, std::string_view fileName, std::string_view contentType,
                 std::string_view bytes);

    // The whole body with its closing line; the builder is left empty.
    std::string finish();

private:
    std::string boundary_;
    std::string body_;
};

}  // namespace zv::net
