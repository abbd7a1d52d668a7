/*
 * Checks how request parameters turn into a query string: a table compares the finished string,
 * and a second test looks at the field and value pairs behind it.
 */
#include "Kits/HTTPClient/QueryStringEncoding.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase {
    const char* what;
    JsonValue parameters;
    std::string query;
};

TEST(QueryStringEncoding, FlattensSortsAndEscapes) {
    // Keys sort by byte value, so B comes before a. Sorting applies to nested dictionaries too,
    // while array elements keep their order: {"a":[2,1]} gives a[]=2 and then a[]=1, with the
    // brackets escaped as %5B%5D. A top-level value that is not a dictionary gives an empty
    // string.
    const EncodingCase cases[] = {
        {"keys sorted ascending", JsonValue::parse(R"({"b":"2","a":"1","B":"0"})"), "B=0&a=1&b=2"},
        {"space and delimiters escaped, ? and / kept",
         {{"q", "a b&c=d/e?f#g"}},
         "q=a%20b%26c%3Dd/e?f%23g"},
        {"sub-delimiters and general delimiters escaped",
         {{"k", "!$'()*+,;:@[]"}},
         "k=%21%24%27%28%29%2A%2B%2C%3B%3A%40%5B%5D"},
        {"unreserved kept", {{"k", "AZaz09-._~"}}, "k=AZaz09-._~"},
        {"non-ASCII as UTF-8 bytes", {{"name", "张三"}}, "name=%E5%BC%A0%E4%B8%89"},
        {"key escaped too", {{"a b", "c"}}, "a%20b=c"},
        {"numbers and booleans",
         JsonValue::parse(R"({"n":12,"f":1.5,"neg":-3,"t":true,"z":false})"),
         "f=1.5&n=12&neg=-3&t=1&z=0"},
        {"nested dictionary sorted too", JsonValue::parse(R"({"u":{"y":2,"x":1}})"),
         "u%5Bx%5D=1&u%5By%5D=2"},
        {"array elements in order", JsonValue::parse(R"({"a":[2,1]})"), "a%5B%5D=2&a%5B%5D=1"},
        {"null gives the key alone", JsonValue::parse(R"({"k":null,"j":""})"), "j=&k"},
        {"empty dictionary", JsonValue::object(), ""},
        {"no parameters", JsonValue(), ""},
        {"not a dictionary", JsonValue::array({1, 2}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kits::queryStringFromParameters(c.parameters), c.query) << c.what;
    }
}

TEST(QueryStringEncoding, PairsKeepNullDistinctFromEmpty) {
    auto pairs = kits::queryStringPairsFromParameters(JsonValue::parse(R"({"a":null,"b":""})"));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].field, "a");
    // A missing value prints as the key alone, an empty one as the key followed by an equals sign,
    // so the two must stay apart here.
    EXPECT_FALSE(pairs[0].value.has_value());
    EXPECT_EQ(pairs[1].field, "b");
    EXPECT_EQ(pairs[1].value, std::optional<std::string>(""));
}

}  // namespace
