#include <gtest/gtest.h>

#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSURLRequest.h"

namespace {

NSURL url(const char* s) {
    return *NSURL::URLWithString(s);
}

TEST(NSURLRequestValue, DefaultsAndCopies) {
    NSURLRequest plain;
    EXPECT_FALSE(plain.URL());
    auto r = NSMutableURLRequest::requestWithURL(url("http://127.0.0.1/api"));
    EXPECT_EQ(r.HTTPMethod(), "GET");
    EXPECT_EQ(r.timeoutInterval(), 60.0);
    EXPECT_EQ(r.cachePolicy(), NSURLRequestUseProtocolCachePolicy);
    EXPECT_TRUE(r.HTTPBody().empty());
    r.setHTTPMethod("POST");
    r.setHTTPMethod("");            // ignored
    r.setHTTPMethod("BAD METHOD");  // not a token: ignored
    r.setHTTPBody(NSData::fromString("{\"a\":1}"));
    r.setTimeoutInterval(15);
    r.setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    r.setValue("application/json", "Content-Type");

    const NSURLRequest frozen = r;  // a copy keeps every part
    EXPECT_EQ(frozen.URL()->absoluteString(), "http://127.0.0.1/api");
    EXPECT_EQ(frozen.HTTPMethod(), "POST");
    EXPECT_EQ(frozen.HTTPBody().toString(), "{\"a\":1}");
    EXPECT_EQ(frozen.timeoutInterval(), 15.0);
    EXPECT_EQ(frozen.cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    r.setValue("text/plain", "content-type");
    EXPECT_EQ(frozen.valueForHTTPHeaderField("Content-Type"), "application/json");
}

TEST(NSURLRequestValue, HeaderNamesIgnoreCase) {
    NSMutableURLRequest r;
    EXPECT_TRUE(r.setValue("t1", "pAuthorization"));
    EXPECT_TRUE(r.setValue("t2", "PAUTHORIZATION"));  // replaces, keeps the first spelling
    EXPECT_TRUE(r.setValue("abc", "random"));
    EXPECT_EQ(r.allHTTPHeaderFields().size(), 2u);
    EXPECT_EQ(r.allHTTPHeaderFields().begin()->first, "pAuthorization");
    for (const char* name : {"pauthorization", "PAuthorization", "pAuthorization"})
        EXPECT_EQ(r.valueForHTTPHeaderField(name), "t2") << name;
    EXPECT_EQ(r.valueForHTTPHeaderField("X-Token"), std::nullopt);
    EXPECT_TRUE(r.setValue(std::nullopt, "RANDOM"));  // nil removes
    EXPECT_EQ(r.valueForHTTPHeaderField("random"), std::nullopt);
    EXPECT_EQ(r.allHTTPHeaderFields().size(), 1u);
}

// A header line that a CR or LF could split would let text become headers
// (or a second request) of its own.
TEST(NSURLRequestValue, HeaderInjectionIsRefused) {
    struct Case {
        std::string name;
        std::string value;
    };
    const Case cases[] = {
        {"X-Token", "abc\r\nX-Admin: 1"},
        {"X-Token", "abc\nX"},
        {"X-Token", std::string("a\0b", 3)},
        {"X-Bad\r\nX-Admin", "1"},
        {"X Bad", "1"},
        {"X-Bad:", "1"},
        {"", "1"},
    };
    for (const auto& c : cases) {
        NSMutableURLRequest r;
        EXPECT_FALSE(r.setValue(c.value, c.name)) << c.name;
        EXPECT_TRUE(r.allHTTPHeaderFields().empty()) << c.name;
    }
    NSMutableURLRequest r;
    NSHTTPHeaderFields fields{{"Accept", "*/*"}, {"X-Evil", "a\r\nb"}};
    r.setAllHTTPHeaderFields(fields);
    EXPECT_EQ(r.allHTTPHeaderFields().size(), 1u);
    EXPECT_EQ(r.valueForHTTPHeaderField("accept"), "*/*");
}

TEST(NSHTTPURLResponseValue, TypeEncodingAndLength) {
    struct Case {
        NSHTTPHeaderFields headers;
        const char* mime;
        const char* encoding;
        int64_t length;
    };
    const Case cases[] = {
        {{{"Content-Type", "application/json; charset=UTF-8"}, {"Content-Length", "42"}},
         "application/json",
         "utf-8",
         42},
        {{{"content-type", "Text/HTML;Charset=\"GBK\""}, {"content-length", " 0 "}},
         "text/html",
         "gbk",
         0},
        {{{"CONTENT-TYPE", "image/png"}}, "image/png", "", -1},
        {{{"Content-Type", "multipart/form-data; boundary=x; charset=utf-8"}},
         "multipart/form-data",
         "utf-8",
         -1},
        {{{"Content-Length", "12abc"}}, "", "", -1},
        {{{"Content-Length", "-5"}}, "", "", -1},
        {{{"Content-Length", "99999999999999999999999"}}, "", "", -1},
        {{}, "", "", -1},
    };
    for (const auto& c : cases) {
        NSHTTPURLResponse r(url("http://127.0.0.1/x"), 200, "HTTP/1.1", c.headers);
        EXPECT_EQ(r.MIMEType(), c.mime);
        EXPECT_EQ(r.textEncodingName(), c.encoding);
        EXPECT_EQ(r.expectedContentLength(), c.length);
    }
}

TEST(NSHTTPURLResponseValue, LookupAndStatusTexts) {
    NSHTTPURLResponse r(url("http://127.0.0.1/x"), 404, "HTTP/1.1",
                        {{"X-Request-Id", "r1"}, {"Set-Cookie", "a=b"}});
    EXPECT_EQ(r.statusCode(), 404);
    EXPECT_EQ(r.URL().absoluteString(), "http://127.0.0.1/x");
    EXPECT_EQ(r.valueForHTTPHeaderField("x-request-id"), "r1");
    EXPECT_EQ(r.allHeaderFields().find("SET-COOKIE")->second, "a=b");
    EXPECT_EQ(r.valueForHTTPHeaderField("Missing"), std::nullopt);

    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(404), "not found");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(500), "internal server error");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(299), "success");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(499), "client error");
}

}  // namespace
