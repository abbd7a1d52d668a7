/*
 * Checks the string helpers: joining host and path, three percent encoders with their decoders,
 * Base64, trimming and the merging of JSON dictionaries. The encoders differ in which characters
 * they leave alone, so one table holds an expected column for each. Failed decoding gives nullopt,
 * which is kept apart from an empty result. Bad hosts are reported through NSAssertionHandler and
 * undecodable Base64 through a logged warning, so the tests look at those channels as well as at
 * the return values.
 */
#include <gtest/gtest.h>

#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/Extension/VSADictionary.h"
#include "Vessa/Extension/VSAString.h"

namespace {

class VSAStringTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

TEST_F(VSAStringTest, JoinsHostAndPathWithExactlyOneSlash) {
    struct Case {
        const char* host;
        std::optional<std::string_view> path;
        const char* joined;
    };
    const Case cases[] = {
        {"http://h", "api/x", "http://h/api/x"},
        {"http://h/", "api/x", "http://h/api/x"},
        {"http://h", "/api/x", "http://h/api/x"},
        {"http://h/", "/api/x", "http://h/api/x"},
        {"http://h", "", "http://h"},
        {"http://h", std::nullopt, "http://h"},
        {"http://h", "//x", "http://h//x"},
        {"http://h//", "x", "http://h//x"},
        {"https://h:8080/v", "a", "https://h:8080/v/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vsa_joindAction(c.host, c.path), c.joined) << c.host;
    }
    EXPECT_TRUE(NSAssertionHandler::current().recordedFailures().empty());
}

// The missing scheme is recorded as an assertion failure, but the call carries on and returns
// "h/a". The failure is expected, so it is cleared once checked.
TEST_F(VSAStringTest, HostWithoutSchemeIsReportedAndStillJoined) {
    EXPECT_EQ(vsa_joindAction("h", "a"), "h/a");
    auto failures = NSAssertionHandler::current().recordedFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].description, "host不合法");
    NSAssertionHandler::current().clearRecorded();
}

TEST_F(VSAStringTest, PercentEncodingSets) {
    struct Case {
        std::string in, URLEncoded, cfURLEncoded, urlEncoded;
    };
    // vsa_URLEncoded keeps "_", "." and "~" and escapes the reserved characters. vsa_cfURLEncoded
    // escapes "_" and "." as well. vsa_urlEncoded leaves the reserved characters alone, "%" among
    // them. Text outside ASCII is escaped byte by byte in UTF-8, so 中 becomes three escapes.
    const Case cases[] = {
        {"a b", "a%20b", "a%20b", "a%20b"},
        {"x_y.z~-", "x_y.z~-", "x%5Fy%2Ez~-", "x_y.z~-"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D",
         "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D", "!*'();:@&=+$,/?%#[]"},
        {"中", "%E4%B8%AD", "%E4%B8%AD", "%E4%B8%AD"},
        {"<\"{|}>", "%3C%22%7B%7C%7D%3E", "%3C%22%7B%7C%7D%3E", "%3C%22%7B%7C%7D%3E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vsa_URLEncoded(c.in), c.URLEncoded) << c.in;
        EXPECT_EQ(vsa_cfURLEncoded(c.in), c.cfURLEncoded) << c.in;
        EXPECT_EQ(vsa_urlEncoded(c.in), c.urlEncoded) << c.in;
    }
}

TEST_F(VSAStringTest, PercentDecodingAndItsFailures) {
    struct Case {
        std::string in;
        std::optional<std::string> URLDecoded, urlDecoded;
    };
    // Only vsa_URLDecoded reads "+" as a space. It must do so before the escapes are decoded, or
    // the plus that comes from %2b would turn into a space too. An empty input is valid and gives
    // an empty string, not nullopt.
    const Case cases[] = {
        {"a+b%20c", "a b c", "a+b c"},
        {"%E4%B8%AD%2b", "中+", "中+"},
        {"%zz", std::nullopt, std::nullopt},    // malformed escape
        {"abc%4", std::nullopt, std::nullopt},  // cut short
        {"%FF", std::nullopt, std::nullopt},    // not UTF-8
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vsa_URLDecoded(c.in), c.URLDecoded) << c.in;
        EXPECT_EQ(vsa_urlDecoded(c.in), c.urlDecoded) << c.in;
        // Shares the urlDecoded column: this decoder also leaves "+" as it is.
        EXPECT_EQ(vsa_cfURLDecoded(c.in), c.urlDecoded) << c.in;
    }
    // Round trip of every encoder through the strict decoder.
    const std::string text = "名字 a&b=c/d?e#f+g%h_i.j";
    // The "+" in the text survives because both encoders write it as %2B. vsa_urlEncoded could not
    // be used here: it would leave "%h" as it stands, which is a malformed escape.
    EXPECT_EQ(vsa_urlDecoded(vsa_URLEncoded(text)), text);
    EXPECT_EQ(vsa_urlDecoded(vsa_cfURLEncoded(text)), text);
}

TEST_F(VSAStringTest, Base64BothWaysWithTheirNothings) {
    EXPECT_EQ(vsa_base64Encoded("hello 中文"), "aGVsbG8g5Lit5paH");
    // Empty input counts as nothing in both directions, unlike in percent decoding.
    EXPECT_EQ(vsa_base64Encoded(""), std::nullopt);
    // Characters outside the alphabet (here line breaks and "*") are skipped.
    EXPECT_EQ(vsa_base64Decoded("aGVs\nbG8g*5Lit5paH"), "hello 中文");
    EXPECT_EQ(vsa_base64Decoded(""), std::nullopt);

    {
        kits::testing::LogCapture capture;
        // With the skipped characters gone nothing is left to decode, and this failure is logged.
        EXPECT_EQ(vsa_base64Decoded("***"), std::nullopt);
        EXPECT_EQ(capture.texts(kits::LogFlag::Warning),
                  std::vector<std::string>{"base64 decode failed"});
    }
    {
        kits::testing::LogCapture capture;
        // The Base64 itself is valid, but the byte is not UTF-8 text, so the result is nullopt
        // without a warning.
        EXPECT_EQ(vsa_base64Decoded("/w=="), std::nullopt);  // the byte 0xFF
        EXPECT_TRUE(capture.texts(kits::LogFlag::Warning).empty());
    }
    EXPECT_EQ(vsa_utf8Encoded("中").length(), 3u);
}

TEST_F(VSAStringTest, TrimReplaceAndJoins) {
    EXPECT_EQ(vsa_trimed(" \t\n a b \r\n"), "a b");
    // The second argument is a set of characters, not a prefix: x and y go from both ends, the x
    // between a and b stays.
    EXPECT_EQ(vsa_trimed("xxaxbyy", "xy"), "axb");
    EXPECT_EQ(vsa_replaced("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(vsa_joinString("a", "b"), "ab");
    EXPECT_EQ(vsa_joinPath("/a/b", "c"), "/a/b/c");
    // A slash already at the end of the path is not doubled.
    EXPECT_EQ(vsa_joinPath("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(vsa_joinExtension("file", "mp3"), "file.mp3");
}

TEST_F(VSAStringTest, DictionaryJoinLeavesTheReceiverAlone) {
    const JsonValue receiver = {{"a", 1}, {"b", 2}};
    // On a shared key the second dictionary wins, so "b" becomes 3. A null on either side leaves
    // the other dictionary as the result.
    JsonValue joined = vsa_joined(receiver, JsonValue{{"b", 3}, {"c", 4}});
    EXPECT_EQ(joined, (JsonValue{{"a", 1}, {"b", 3}, {"c", 4}}));
    EXPECT_EQ(receiver, (JsonValue{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(vsa_joined(receiver, nullptr), receiver);
    EXPECT_EQ(vsa_joined(nullptr, receiver), receiver);
}

}  // namespace
