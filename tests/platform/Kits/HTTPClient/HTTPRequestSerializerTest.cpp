/*
 * Checks how the HTTP request serializers turn a method, a URL and a JsonValue of parameters into
 * a finished request. Tables drive the plain cases: one lists the expected URL, body and
 * Content-Type, another the error domain and code when no request can be made. Defaults such as
 * the timeout and headers are set on a serializer first and then looked for in a request it makes.
 * The multipart test reads the boundary back from the request's header and rebuilds the whole body
 * around it, byte for byte.
 */
#include "Kits/HTTPClient/HTTPRequestSerializer.h"

#include <gtest/gtest.h>

#include <memory>

#include "Kits/HTTPClient/MultipartFormData.h"

namespace {

using kits::HTTPRequestSerializer;
using kits::JSONRequestSerializer;

// One row of the encoding table: what goes in, then the three places where the parameters can show
// up.
struct RequestCase {
    const char* what;
    // Picks the JSON serializer for the row instead of the form one.
    bool json;
    const char* method;
    const char* url;
    // A default JsonValue() stands for no parameters.
    JsonValue parameters;
    std::string expectedURL;
    std::string expectedBody;
    // nullopt means the header must be absent, which is not the same as empty.
    std::optional<std::string> expectedContentType;
};

// Query and form pairs come out sorted by key, so b, a becomes a=1&b=2, while a JSON body keeps
// the order it was written in. The method decides before the format does: a GET through the JSON
// serializer still fills the query. A form POST carries its Content-Type even with an empty body,
// whereas a JSON POST without parameters has none. In the form body 中 is percent-encoded as its
// three UTF-8 bytes, E4 B8 AD.
TEST(HTTPRequestSerializer, EncodesParametersByMethod) {
    const RequestCase cases[] = {
        {"GET puts them in the query",
         false,
         "GET",
         "http://h/p",
         {{"b", "2"}, {"a", "1"}},
         "http://h/p?a=1&b=2",
         "",
         std::nullopt},
        {"GET joins an existing query",
         false,
         "GET",
         "http://h/p?x=0",
         {{"a", "1"}},
         "http://h/p?x=0&a=1",
         "",
         std::nullopt},
        {"GET keeps the fragment last",
         false,
         "GET",
         "http://h/p#top",
         {{"a", "1"}},
         "http://h/p?a=1#top",
         "",
         std::nullopt},
        {"GET without parameters", false, "GET", "http://h/p", JsonValue(), "http://h/p", "",
         std::nullopt},
        {"HEAD and DELETE also use the query",
         false,
         "DELETE",
         "http://h/p",
         {{"id", "7"}},
         "http://h/p?id=7",
         "",
         std::nullopt},
        {"form POST",
         false,
         "POST",
         "http://h/p",
         {{"name", "中"}, {"age", 3}},
         "http://h/p",
         "age=3&name=%E4%B8%AD",
         "application/x-www-form-urlencoded"},
        {"form POST without parameters", false, "POST", "http://h/p", JsonValue(), "http://h/p", "",
         "application/x-www-form-urlencoded"},
        {"JSON POST keeps key order", true, "POST", "http://h/p",
         JsonValue::parse(R"({"s":"1","d":{"b":1,"a":[true,null]}})"), "http://h/p",
         R"({"s":"1","d":{"b":1,"a":[true,null]}})", "application/json"},
        {"JSON GET still uses the query",
         true,
         "GET",
         "http://h/p",
         {{"a", "1"}},
         "http://h/p?a=1",
         "",
         std::nullopt},
        {"JSON POST without parameters", true, "POST", "http://h/p", JsonValue(), "http://h/p", "",
         std::nullopt},
    };
    // Both stay at their defaults and are shared by all rows, so a row must not depend on what an
    // earlier one did.
    HTTPRequestSerializer form;
    JSONRequestSerializer json;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bound by reference on purpose: a copy into the base type would slice off the JSON
        // behaviour.
        const HTTPRequestSerializer& s = c.json ? json : form;
        NSError error;
        auto request = s.requestWithMethod(c.method, c.url, c.parameters, &error);
        // ASSERT leaves the whole test, so rows after a failing one are not run. The trace above
        // names the row.
        ASSERT_TRUE(request.has_value()) << error.localizedDescription;
        ASSERT_TRUE(request->URL().has_value());
        EXPECT_EQ(request->URL()->absoluteString(), c.expectedURL);
        EXPECT_EQ(request->HTTPMethod(), c.method);
        EXPECT_EQ(request->HTTPBody().toString(), c.expectedBody);
        // Compares two optionals, so a header that is present where the row says nullopt fails as
        // well.
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), c.expectedContentType);
    }
}

TEST(HTTPRequestSerializer, AppliesDefaultsToEveryRequest) {
    HTTPRequestSerializer s;
    // The default, in seconds, before anything is set.
    EXPECT_EQ(s.timeoutInterval(), 60.0);
    s.setTimeoutInterval(15);
    s.setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_TRUE(s.setValue(std::string("abc"), "pAuthorization"));
    EXPECT_TRUE(s.setValue(std::string("text/plain"), "Content-Type"));
    EXPECT_TRUE(s.setValue(std::string("1"), "X-Gone"));
    // nullopt removes a header. The name is matched without regard to case, so x-gone takes away
    // X-Gone.
    EXPECT_TRUE(s.setValue(std::nullopt, "x-gone"));
    // A value that would split into two header lines is refused.
    EXPECT_FALSE(s.setValue(std::string("a\r\nX-Evil: 1"), "X-Note"));
    // The refused call stored nothing, not even a shortened value.
    EXPECT_FALSE(s.valueForHTTPHeaderField("X-Note").has_value());
    EXPECT_EQ(s.valueForHTTPHeaderField("pauthorization"), std::optional<std::string>("abc"));

    // Made after all the setters: the request takes the defaults as they stand at this point.
    auto request = s.requestWithMethod("POST", "http://h/p", {{"a", "1"}});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->timeoutInterval(), 15.0);
    EXPECT_EQ(request->cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_EQ(request->valueForHTTPHeaderField("pAuthorization"),
              std::optional<std::string>("abc"));
    EXPECT_FALSE(request->valueForHTTPHeaderField("X-Gone").has_value());
    // A default Content-Type is the request's own, so the form type is not forced over it.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"),
              std::optional<std::string>("text/plain"));
    // The default header changes only the label; the body is still form-encoded.
    EXPECT_EQ(request->HTTPBody().toString(), "a=1");
}

TEST(HTTPRequestSerializer, ErrorsAreValues) {
    HTTPRequestSerializer form;
    JSONRequestSerializer json;
    struct Case {
        // A pointer, because the rows share the two serializers above, which outlive the table.
        const HTTPRequestSerializer* s;
        const char* method;
        const char* url;
        JsonValue parameters;
        const char* domain;
        int64_t code;
    };
    // A space in the URL, an empty URL and an empty method all give the bad-URL error. The last
    // row has a good URL, but the bytes FF FE are not valid UTF-8, so no JSON text can be written;
    // that error comes from the Cocoa domain instead.
    const Case cases[] = {
        {&form, "GET", "http://h/a b", JsonValue(), NSURLErrorDomain, NSURLErrorBadURL},
        {&form, "GET", "", JsonValue(), NSURLErrorDomain, NSURLErrorBadURL},
        {&form, "", "http://h/p", JsonValue(), NSURLErrorDomain, NSURLErrorBadURL},
        {&json,
         "POST",
         "http://h/p",
         {{"bad", std::string("\xff\xfe")}},
         NSCocoaErrorDomain,
         NSPropertyListWriteInvalidError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.url);
        // Fresh for each row, so a code left by the row before can't satisfy the checks.
        NSError error;
        EXPECT_FALSE(c.s->requestWithMethod(c.method, c.url, c.parameters, &error).has_value());
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        // A missing error slot is fine too.
        EXPECT_FALSE(c.s->requestWithMethod(c.method, c.url, c.parameters).has_value());
    }
}

TEST(HTTPRequestSerializer, MultipartPutsParametersBeforeBuilderParts) {
    HTTPRequestSerializer s;
    // The parameters become the first parts, sorted by key: n comes before type although the JSON
    // lists type first. The parts the callback appends follow in the order of its calls.
    auto request = s.multipartFormRequestWithMethod(
        "POST", "http://h/api/file/v2/put", JsonValue::parse(R"({"type":"image","n":2})"),
        [](kits::MultipartFormData& form) {
            // A part with headers and no data. It still needs the blank line that ends its
            // headers, so the expected text has an empty body between that and the next boundary.
            form.appendPartWithHeaders(JsonValue{{"Content-Disposition", "form-data"}}, NSData());
            form.appendPartWithFileData(NSData::fromString("JPEG"), "file", "photo.jpg",
                                        "image/jpg");
        });
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->URL()->absoluteString(), "http://h/api/file/v2/put");
    const std::string contentType = request->valueForHTTPHeaderField("Content-Type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=";
    // rfind with position 0 can match only at the very start, which makes it a starts-with test.
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    // The boundary is not known beforehand, so it is taken from the header. This also proves that
    // header and body use the same one.
    const std::string b = contentType.substr(prefix.size());

    // The first delimiter has no line break before it. Later ones begin with CRLF, which belongs
    // to the delimiter and not to the part's data, and the last one ends in two extra dashes.
    const std::string expected = "--" + b +
                                 "\r\n"
                                 "Content-Disposition: form-data; name=\"n\"\r\n\r\n2"
                                 "\r\n--" +
                                 b +
                                 "\r\n"
                                 "Content-Disposition: form-data; name=\"type\"\r\n\r\nimage"
                                 "\r\n--" +
                                 b +
                                 "\r\n"
                                 "Content-Disposition: form-data\r\n\r\n"
                                 "\r\n--" +
                                 b +
                                 "\r\n"
                                 "Content-Disposition: form-data; name=\"file\"; "
                                 "filename=\"photo.jpg\"\r\n"
                                 "Content-Type: image/jpg\r\n\r\nJPEG"
                                 "\r\n--" +
                                 b + "--\r\n";
    EXPECT_EQ(request->HTTPBody().toString(), expected);
    // Counts the whole body in bytes, boundaries and final CRLF included.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"),
              std::optional<std::string>(std::to_string(expected.size())));
}

}  // namespace
