/*
 * Checks how URLs are built from loosely written text, how queries are read, and how parameters
 * are merged back in. Reading one value and reading the whole query follow different rules for
 * repeated keys and for decoding, so both run on the same URL. Parameters without a name or a
 * value are left out of dictionaries with a warning, which LogCapture collects.
 */
#include <gtest/gtest.h>

#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/Extension/VSAURL.h"

namespace {

class VSAURLTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

TEST_F(VSAURLTest, URLFromLooseText) {
    struct Case {
        std::string in;
        std::optional<std::string> absolute;
        bool file;
        std::string path;
    };
    // Surrounding white space is trimmed, and text that then starts with a slash becomes a file
    // URL. Spaces inside are escaped, and path keeps the escaped form "/a%20b". Other illegal
    // characters are not repaired.
    const Case cases[] = {
        {"  /var/x.png ", "file:///var/x.png", true, "/var/x.png"},
        {"http://h/a b", "http://h/a%20b", false, "/a%20b"},
        {"\thttp://h/p?q=1\n", "http://h/p?q=1", false, "/p"},
        {"   ", std::nullopt, false, ""},
        {"", std::nullopt, false, ""},
        {"http://h/中", std::nullopt, false, ""},  // illegal and no space: not escaped
        {"http://h/%zz", std::nullopt, false, ""},
        {"1ab:x", std::nullopt, false, ""},  // not a scheme
    };
    for (const auto& c : cases) {
        // The explicit string_view selects the text form; the JsonValue form is tried after the
        // loop and gives nullopt for a number.
        auto url = vsa_URLWithString(std::string_view(c.in));
        ASSERT_EQ(url.has_value(), c.absolute.has_value()) << c.in;
        if (!url) continue;
        EXPECT_EQ(url->absoluteString, *c.absolute);
        EXPECT_EQ(url->isFileURL, c.file);
        EXPECT_EQ(url->path, c.path);
    }
    EXPECT_EQ(vsa_URLWithString(JsonValue(12)), std::nullopt);
    EXPECT_EQ(vsa_URLWithString(JsonValue("http://h"))->absoluteString, "http://h");
}

TEST_F(VSAURLTest, QueryReadingDecodesAsDescribed) {
    // The parser decodes once; the dictionary form decodes a second time.
    const std::string url = "http://h/p?a=1&b=x%2520y&a=2&c#frag";
    // The single lookup returns the first "a", while vsa_parameters below keeps the last, "2".
    // Names are case-sensitive, and a name without "=" has no value.
    EXPECT_EQ(vsa_valueForQuery(url, "a"), "1");
    EXPECT_EQ(vsa_valueForQuery(url, "b"), "x%20y");
    EXPECT_EQ(vsa_valueForQuery(url, "c"), std::nullopt);
    EXPECT_EQ(vsa_valueForQuery(url, "A"), std::nullopt);

    kits::testing::LogCapture capture;
    // x%2520y becomes x%20y in the first decoding and "x y" in the second. "c" has no value, so it
    // is missing from the result and logged instead.
    EXPECT_EQ(vsa_parameters(url), (JsonValue{{"a", "2"}, {"b", "x y"}}));
    EXPECT_EQ(capture.texts(kits::LogFlag::Warning), std::vector<std::string>{"c = (null)"});
    EXPECT_EQ(vsa_parameters("http://h/p"), JsonValue::object());
    EXPECT_EQ(vsa_parameters("not a url"), JsonValue::object());
}

TEST_F(VSAURLTest, AppendingParamsMergesAndEscapes) {
    auto out =
        vsa_urlStringByAppendingParams("http://h/p?a=1&b=2#top", JsonValue{{"b", "new"}, {"n", 5}});
    ASSERT_TRUE(out);
    // "b" is replaced where it stood, "n" is added after the existing parameters, and the fragment
    // stays last.
    EXPECT_EQ(*out, "http://h/p?a=1&b=new&n=5#top");
    // Numbers come back as text: a query carries no types, so 5 returns as "5".
    EXPECT_EQ(vsa_parameters(*out), (JsonValue{{"a", "1"}, {"b", "new"}, {"n", "5"}}));

    // A value cannot smuggle in a parameter of its own.
    auto tricky = vsa_urlStringByAppendingParams("http://h", JsonValue{{"q", "x&admin=1 +中"}});
    ASSERT_TRUE(tricky);
    // "&" and "=" are escaped inside the value, so they cannot end it. The space becomes %20 and
    // the plus %2B, which keeps the two apart when decoded.
    EXPECT_EQ(*tricky, "http://h?q=x%26admin%3D1%20%2B%E4%B8%AD");
    EXPECT_EQ(vsa_valueForQuery(*tricky, "q"), "x&admin=1 +中");
    EXPECT_EQ(vsa_valueForQuery(*tricky, "admin"), std::nullopt);

    // The raw space is not repaired here, unlike in vsa_URLWithString: the call returns nullopt.
    EXPECT_EQ(vsa_urlStringByAppendingParams("http://h/a b", JsonValue{{"a", 1}}), std::nullopt);
}

TEST_F(VSAURLTest, QueryItemsAndDictionaries) {
    kits::testing::LogCapture capture;
    const std::vector<VSAURLQueryItem> items = {
        {"a", "1"}, {"b%20c", "d%26"}, {std::nullopt, "v"}, {"a", "3"}, {"bad", "%zz"}};
    // Names and values are each decoded once, and the later "a" wins. The item without a name is
    // dropped with a warning; the one with a malformed escape is dropped without one.
    EXPECT_EQ(vsa_mapQueryItemsToDictionary(items), (JsonValue{{"a", "3"}, {"b c", "d&"}}));
    EXPECT_EQ(capture.texts(kits::LogFlag::Warning), std::vector<std::string>{"(null) = v"});

    const auto back = vsa_mapDictionaryToQueryItems(JsonValue{{"s", "t"}, {"n", 12}, {"f", 1.5}});
    const std::vector<VSAURLQueryItem> expected = {{"s", "t"}, {"n", "12"}, {"f", "1.5"}};
    // Vectors compare element by element, so the items must also come in the order of the
    // dictionary's keys.
    EXPECT_EQ(back, expected);
}

}  // namespace
