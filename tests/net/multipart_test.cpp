/*
 * Checks the multipart/form-data builder: the exact bytes it produces for plain fields and a file,
 * that finishing starts it over, and the form of the boundaries it makes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "net/multipart.h"

namespace zv::net {
namespace {

TEST(MultipartBody, BuildsTheBodyByteForByte)
{
    // A file part adds a filename and its own Content-Type. Its bytes, here a NUL, CR LF and 0xFF,
    // go in unchanged. Every part ends with CR LF before the next boundary line.
    MultipartBody body("B0");
    body.addField("model", "whisper-1");
    body.addField("empty", "");
    body.addFile("file", "mic.m4a", "audio/mp4", std::string("\x00\r\n\xff", 4));
    EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=B0");
    const std::string expected = std::string("--B0\r\n"
                                             "Content-Disposition: form-data; name=\"model\"\r\n"
                                             "\r\n"
                                             "whisper-1\r\n"
                                             "--B0\r\n"
                                             "Content-Disposition: form-data; name=\"empty\"\r\n"
                                             "\r\n"
                                             "\r\n"
                                             "--B0\r\n"
                                             "Content-Disposition: form-data; name=\"file\"; filename=\"mic.m4a\"\r\n"
                                             "Content-Type: audio/mp4\r\n"
                                             "\r\n") +
                                 std::string("\x00\r\n\xff", 4) + "\r\n--B0--\r\n";
    EXPECT_EQ(body.finish(), expected);
    // The builder starts over once finished.
    EXPECT_EQ(body.finish(), "--B0--\r\n");
}

TEST(MultipartBody, EachBodyGetsItsOwnUpperCaseBoundary)
{
    const std::string a = MultipartBody::newBoundary();
    const std::string b = MultipartBody().boundary();
    // The boundary is a fixed prefix followed by a version-4 UUID in upper-case hex; the static
    // maker and the default constructor must both give this form, and two calls must differ.
    const std::regex form("^zorvella-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zv::net
