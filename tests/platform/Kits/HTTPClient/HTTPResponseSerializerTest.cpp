/*
 * Checks which HTTP replies the response serializer accepts, and what the error carries when it
 * refuses one. A table runs replies through a serializer set up with the app's content types,
 * covering status, type and body together. A second test calls the validation directly, first on a
 * serializer with default settings and then after its status ranges are replaced. Replies are
 * built in memory by a small helper, so nothing goes over the network.
 */
#include "Kits/HTTPClient/HTTPResponseSerializer.h"

#include <gtest/gtest.h>

#include "Foundation/NSHTTPURLResponse.h"

namespace {

using kits::HTTPResponseSerializer;

// The content types the app's transport accepts.
const std::set<std::string> kAppContentTypes = {"application/xml",
                                                "application/json",
                                                "application/x-plist",
                                                "application/x-javascript",
                                                "application/x-www-form-urlencoded",
                                                "text/xml",
                                                "text/json",
                                                "text/html",
                                                "text/plain",
                                                "text/javascript",
                                                "image/gif",
                                                "image/png",
                                                "image/ico",
                                                "image/bmp",
                                                "image/tiff",
                                                "image/jpeg",
                                                "image/x-bmp",
                                                "image/x-icon",
                                                "image/x-xbitmap",
                                                "image/x-win-bitmap",
                                                "audio/mpegurl"};

// Sets the content types alone, so the status codes in the table are judged by the default range.
HTTPResponseSerializer appSerializer() {
    HTTPResponseSerializer s;
    s.setAcceptableContentTypes(kAppContentTypes);
    return s;
}

// A null contentType leaves the header out altogether, which is how the table gets replies of no
// declared type.
NSHTTPURLResponse reply(int status, const char* contentType) {
    NSHTTPHeaderFields fields;
    if (contentType) fields["Content-Type"] = contentType;
    // URLWithString gives an optional; it is dereferenced unchecked because the literal is a valid
    // URL.
    return NSHTTPURLResponse(*NSURL::URLWithString("http://127.0.0.1/api/x"), status, "HTTP/1.1",
                             fields);
}

struct AcceptanceCase {
    int status;
    const char* contentType;  // nullptr: no Content-Type header
    const char* body;
    int64_t code;            // 0 accepted
    // Set when the content type was wrong as well as the status: the status error is the outer one
    // and the type error hangs beneath it.
    int64_t underlyingCode;  // 0 none
};

// 299 passes while 199 and 300 fail, which fixes both ends of the default range. Types are
// compared without case and without what follows the semicolon, so Image/PNG and text/html;
// charset=utf-8 both pass. An empty body excuses a missing or unlisted type: octet-stream is
// accepted with no data and refused with one byte.
TEST(HTTPResponseSerializer, AcceptanceTable) {
    const AcceptanceCase cases[] = {
        {200, "application/json", "{}", 0, 0},
        {200, "text/html; charset=utf-8", "<p>", 0, 0},
        {200, "Image/PNG", "x", 0, 0},
        {299, "audio/mpegurl", "x", 0, 0},
        {204, nullptr, "", 0, 0},
        {200, "application/octet-stream", "", 0, 0},
        {200, "application/octet-stream", "x", NSURLErrorCannotDecodeContentData, 0},
        {200, nullptr, "x", NSURLErrorCannotDecodeContentData, 0},
        {199, "text/plain", "x", NSURLErrorBadServerResponse, 0},
        {300, "text/plain", "x", NSURLErrorBadServerResponse, 0},
        {401, "application/json", "{}", NSURLErrorBadServerResponse, 0},
        {404, "text/html", "404 Not Found", NSURLErrorBadServerResponse, 0},
        {500, "application/octet-stream", "boom", NSURLErrorBadServerResponse,
         NSURLErrorCannotDecodeContentData},
    };
    const HTTPResponseSerializer serializer = appSerializer();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + (c.contentType ? c.contentType : "-"));
        NSHTTPURLResponse response = reply(c.status, c.contentType);
        NSData data = NSData::fromString(c.body);
        NSError error;
        std::optional<NSData> out = serializer.responseObjectForResponse(&response, data, &error);
        // Accepted replies hand back the body unchanged. The rest of the loop is about errors,
        // hence the continue.
        if (c.code == 0) {
            ASSERT_TRUE(out.has_value()) << error.localizedDescription;
            EXPECT_EQ(*out, data);
            continue;
        }
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(error.domain, NSURLErrorDomain);
        EXPECT_EQ(error.code, c.code);
        // The body travels with the error, so a caller can look at the text.
        EXPECT_EQ(kits::errorResponseData(error), std::optional<NSData>(data));
        EXPECT_EQ(error.userInfo[kits::HTTPErrorFailingURLKey], "http://127.0.0.1/api/x");
        if (c.underlyingCode) {
            ASSERT_TRUE(error.underlying);
            EXPECT_EQ(error.underlying->code, c.underlyingCode);
        } else {
            // A refused status with a listed type, such as 401 with application/json, has a single
            // cause and so nothing underneath.
            EXPECT_FALSE(error.underlying);
        }
    }
}

TEST(HTTPResponseSerializer, DefaultsAndNonHTTPReplies) {
    // With no content types set the type is not checked, so octet-stream with data passes. The
    // status still is: the 404 below fails even with an empty body.
    HTTPResponseSerializer any;
    NSHTTPURLResponse odd = reply(200, "application/octet-stream");
    EXPECT_TRUE(any.validateResponse(&odd, NSData::fromString("x")));
    NSHTTPURLResponse missing = reply(404, "text/plain");
    EXPECT_FALSE(any.validateResponse(&missing, NSData()));
    // Without an HTTP reply there is nothing to judge.
    EXPECT_TRUE(any.validateResponse(nullptr, NSData::fromString("x")));

    // Each pair is a range with both ends included, so {404, 404} is just that one code. The call
    // replaces the default range, which is why 201 is refused below.
    any.setAcceptableStatusCodes({{200, 200}, {404, 404}});
    EXPECT_TRUE(any.validateResponse(&missing, NSData()));
    NSHTTPURLResponse created = reply(201, "text/plain");
    EXPECT_FALSE(any.validateResponse(&created, NSData()));

    // An error that did not come from a refused reply holds no body, and asking for one gives
    // nullopt.
    NSError plain;
    EXPECT_FALSE(kits::errorResponseData(plain).has_value());
}

}  // namespace
