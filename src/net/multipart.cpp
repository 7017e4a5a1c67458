#include "net/multipart.h"

#include "base/uuid.h"

namespace zv::net {

std::string MultipartBody::newBoundary() { return "zorvella-" + Uuid::random().text(); }

MultipartBody::MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

std::string MultipartBody::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

void MultipartBody::addField(std::string_view name, std::string_view value)
{
    body_ += "--";
    body_ += boundary_;
    body_ += "\r\nContent-Disposition: form-data; name=\"";
    body_ += name;
    body_ += "\"\r\n\r\n";
    body_ += value;
    body_ += "\r\n";
}

void MultipartBody::addFile(std::string_view name, std::string_view fileName, std::string_view contentType,
                            std::string_view bytes)
{
    body_.reserve(body_.size() + bytes.size() + 256);
    body_ += "--";
    body_ += boundary_;
    body_ += "\r\nContent-Disposition: form-data; name=\"";
    body_ += name;
    body_ += "\"; filename=\"";
    body_ += fileName;
    body_ += "\"\r\nContent-Type: ";
    body_ += contentType;
    body_ += "\r\n\r\n";
    body_ += bytes;
    body_ += "\r\n";
}

std::string MultipartBody::finish()
{
    body_ += "--";
    body_ += boundary_;
    body_ += "--\r\n";
    std::string out = std::move(body_);
    body_.clear();
    return out;
}

}  // namespace zv::net
