/*
 * Pins the exact bytes that MultipartFormData produces. The layout tests pass a fixed boundary to
 * the constructor so that the whole body can be compared, append parts, and then read body(). The
 * others check awkward names and header values, and the shape of generated boundaries.
 */
#include "Kits/HTTPClient/MultipartFormData.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using kits::MultipartFormData;

TEST(MultipartFormData, LaysOutPartsByteExact) {
    MultipartFormData form("Boundary+0123456789ABCDEF");
    form.appendPartWithFormData(NSData::fromString("42"), "age");
    // A part with headers only: the upload's merged headers and no body.
    form.appendPartWithHeaders(
        JsonValue::parse(
            R"({"Content-Type":"multipart/form-data","Content-Disposition":"form-data"})"),
        NSData());
    form.appendPartWithFileData(NSData::fromString(std::string("\x89PNG\r\n\0x", 8)), "image", "",
                                "png");
    form.appendPartWithFileData(NSData::fromString("ID3"), "file", "blob.mp3", "audio/mpeg");

    // The CRLF before a later boundary belongs to the delimiter, not to the part. So the
    // headers-only part ends with its blank line, and the next delimiter's CRLF follows at once.
    const std::string expected =
        "--Boundary+0123456789ABCDEF\r\n"
        "Content-Disposition: form-data; name=\"age\"\r\n"
        "\r\n"
        "42"
        "\r\n--Boundary+0123456789ABCDEF\r\n"
        "Content-Type: multipart/form-data\r\n"
        "Content-Disposition: form-data\r\n"
        "\r\n"
        "\r\n--Boundary+0123456789ABCDEF\r\n"
        "Content-Disposition: form-data; name=\"image\"; filename=\"\"\r\n"
        "Content-Type: png\r\n"
        "\r\n" +
        std::string("\x89PNG\r\n\0x", 8) +
        "\r\n--Boundary+0123456789ABCDEF\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"blob.mp3\"\r\n"
        "Content-Type: audio/mpeg\r\n"
        "\r\n"
        "ID3"
        "\r\n--Boundary+0123456789ABCDEF--\r\n";
    EXPECT_EQ(form.body().toString(), expected);
    EXPECT_EQ(form.partCount(), 4u);
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=Boundary+0123456789ABCDEF");
}

TEST(MultipartFormData, EdgeLayouts) {
    MultipartFormData empty("B");
    EXPECT_TRUE(empty.body().empty());

    // One part with neither headers nor body still frames correctly.
    MultipartFormData bare("B");
    // The expected bytes are the opening line, the blank line that ends zero headers, then the
    // closing delimiter with its own CRLF.
    bare.appendPartWithHeaders(JsonValue::object(), NSData());
    EXPECT_EQ(bare.body().toString(), "--B\r\n\r\n\r\n--B--\r\n");
}

TEST(MultipartFormData, NamesAndHeadersCannotBreakTheFraming) {
    MultipartFormData form("B");
    // A quote becomes %22 and CR LF becomes %0D%0A, so the name stays inside its quotes and on one
    // line.
    form.appendPartWithFileData(NSData::fromString("x"), "a\"b", "evil\"\r\nX-Injected: 1.txt",
                                "text/plain");
    // Header values lose their CR and LF instead of having them escaped, which joins the two lines
    // into oneX-Other: two.
    form.appendPartWithHeaders(JsonValue{{"X-Note", "one\r\nX-Other: two"}}, NSData());
    const std::string body = form.body().toString();
    EXPECT_NE(body.find("name=\"a%22b\"; filename=\"evil%22%0D%0AX-Injected: 1.txt\"\r\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("X-Note: oneX-Other: two\r\n\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos);
    EXPECT_EQ(body.find("\r\nX-Other"), std::string::npos);
}

TEST(MultipartFormData, BoundariesAreFreshAndWellFormed) {
    const std::string a = kits::createMultipartFormBoundary();
    const std::string b = kits::createMultipartFormBoundary();
    const std::regex shape("Boundary\\+[0-9A-F]{16}");
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    EXPECT_TRUE(std::regex_match(b, shape)) << b;
    EXPECT_NE(a, b);
    // A default-constructed form has a boundary of the same length: 9 characters of prefix plus 16
    // hex digits, 25 in all.
    EXPECT_EQ(MultipartFormData().boundary().size(), a.size());
}

}  // namespace
