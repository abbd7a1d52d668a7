/*
 * Tests taking URLs apart, editing them and joining them again. A component object offers parts
 * both as decoded and as percent-encoded text, and string or URL puts them back together. A
 * refused scheme, port or query leaves the earlier value in place, and the tests go on with the
 * same object. Query items are read from the query and written back into it.
 */
#include <gtest/gtest.h>

#include "Foundation/NSURLComponents.h"

namespace {

using Items = std::vector<NSURLQueryItem>;

TEST(NSURLComponentsParts, TakenApartAndPutBack) {
    const char* cases[] = {
        "https://user:pw@example.com:8443/a%20b/c?x=1&y=%E4%B8%AD#frag",
        "http://[::1]:8080/",
        "file:///tmp/a.txt",
        "/relative/path?q",
        "mailto:a@b.c",
    };
    // Text must come back unchanged, so absent parts stay absent and existing escapes are not
    // rewritten.
    for (const char* text : cases) {
        auto c = NSURLComponents::componentsWithString(text);
        ASSERT_TRUE(c) << text;
        EXPECT_EQ(c->string(), text);
        ASSERT_TRUE(c->URL()) << text;
        EXPECT_EQ(c->URL()->absoluteString(), text);
    }
    auto c = NSURLComponents::componentsWithString(cases[0]);
    EXPECT_EQ(c->scheme(), "https");
    EXPECT_EQ(c->user(), "user");
    EXPECT_EQ(c->password(), "pw");
    EXPECT_EQ(c->host(), "example.com");
    EXPECT_EQ(c->port(), 8443);
    EXPECT_EQ(c->path(), "/a b/c");
    EXPECT_EQ(c->percentEncodedPath(), "/a%20b/c");
    EXPECT_EQ(c->query(), "x=1&y=中");
    EXPECT_EQ(c->percentEncodedQuery(), "x=1&y=%E4%B8%AD");
    EXPECT_EQ(c->fragment(), "frag");

    EXPECT_FALSE(NSURLComponents::componentsWithString("http://bad host/"));
}

TEST(NSURLComponentsParts, SettersEscapeAndBuild) {
    NSURLComponents c;
    ASSERT_TRUE(c.setScheme("https"));
    EXPECT_FALSE(c.setScheme("1http"));
    EXPECT_EQ(c.scheme(), "https");
    c.setHost("例子.com");
    EXPECT_EQ(c.percentEncodedHost(), "%E4%BE%8B%E5%AD%90.com");
    EXPECT_EQ(c.host(), "例子.com");
    // A bare colon in a host would read as the start of a port, so an IPv6 address gets brackets
    // in the encoded form.
    c.setHost("::1");
    EXPECT_EQ(c.percentEncodedHost(), "[::1]");
    c.setHost("api.example.com");
    EXPECT_TRUE(c.setPort(8080));
    EXPECT_FALSE(c.setPort(70000));
    EXPECT_EQ(c.port(), 8080);
    // Left bare, the # in the path would start the fragment; as %23 it stays in the path and reads
    // back decoded.
    c.setPath("/files/my doc#1.txt");
    c.setQuery("q=a b&lang=中");
    c.setFragment("sec 2");
    EXPECT_EQ(c.string(),
              "https://api.example.com:8080/files/my%20doc%231.txt?q=a%20b&lang=%E4%B8%AD#sec%202");
    ASSERT_TRUE(c.URL());
    EXPECT_EQ(c.URL()->path(), "/files/my doc#1.txt");

    // Encoded setters take only text that is already valid: a bare space or a % without two hex
    // digits is refused.
    EXPECT_FALSE(c.setPercentEncodedQuery("a b"));
    EXPECT_FALSE(c.setPercentEncodedQuery("a=%G1"));
    EXPECT_EQ(c.percentEncodedQuery(), "q=a%20b&lang=%E4%B8%AD");
    EXPECT_TRUE(c.setPercentEncodedQuery("a=%20"));
    EXPECT_EQ(c.query(), "a= ");
    EXPECT_FALSE(c.setPercentEncodedPath("/a b"));
}

// The scheme swap: only the scheme changes, the rest is kept byte for byte.
TEST(NSURLComponentsParts, SchemeSwapKeepsTheRest) {
    auto c = NSURLComponents::componentsWithURL(
        *NSURL::URLWithString("https://h.example.com:9/p%2Fq?a=%26#f"), false);
    // Decoding and encoding again could turn %2F into a plain slash and %26 into an item
    // separator.
    ASSERT_TRUE(c.setScheme("wss"));
    EXPECT_EQ(c.URL()->absoluteString(), "wss://h.example.com:9/p%2Fq?a=%26#f");
}

TEST(NSURLComponentsParts, PartsThatCannotFormAURL) {
    NSURLComponents c;
    c.setHost("h");
    c.setPath("relative");  // a path after a host must start with '/'
    EXPECT_FALSE(c.URL());
    NSURLComponents d;
    d.setPath("//looks/like/host");  // without a host it would read as one
    EXPECT_FALSE(d.URL());
}

TEST(NSURLQueryItems, ReadFromAQuery) {
    // An item without = has no value, which differs from the empty value of b=.
    struct Case {
        std::optional<std::string> query;
        std::optional<Items> items;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", Items{}},
        {"a=1", Items{{"a", "1"}}},
        {"a=1&b=&c", Items{{"a", "1"}, {"b", ""}, {"c", std::nullopt}}},
        {"x=a%3Db%26c&y=%E4%B8%AD+z", Items{{"x", "a=b&c"}, {"y", "中+z"}}},
        {"k=v=w", Items{{"k", "v=w"}}},
        {"a&&b", Items{{"a", std::nullopt}, {"", std::nullopt}, {"b", std::nullopt}}},
    };
    // No query gives no list, while an empty query gives an empty list. Items are split at &
    // first, then at their first =, and only then decoded, so a%3Db%26c reads as a=b&c.
    for (const auto& c : cases) {
        NSURLComponents comps;
        ASSERT_TRUE(comps.setPercentEncodedQuery(c.query));
        EXPECT_EQ(comps.queryItems(), c.items) << c.query.value_or("(none)");
    }
}

TEST(NSURLQueryItems, WrittenSoTheyReadBackTheSame) {
    struct Case {
        Items items;
        const char* encoded;
    };
    // A name must have its = escaped, since the first = ends it; a value may keep its own. Thus
    // the value x&y=z becomes x%26y=z, with only the & escaped.
    const Case cases[] = {
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {{{"q", "a b"}}, "q=a%20b"},
        {{{"q", "x&y=z"}}, "q=x%26y=z"},
        {{{"k=1", "v"}}, "k%3D1=v"},
        {{{"tag", "#hash"}}, "tag=%23hash"},
        {{{"name", "张三"}}, "name=%E5%BC%A0%E4%B8%89"},
        {{{"plus", "1+1"}}, "plus=1+1"},
        {{{"path", "/a/b?c"}}, "path=/a/b?c"},
        {{{"flag", std::nullopt}, {"empty", ""}}, "flag&empty="},
        {{{"pct", "100%"}}, "pct=100%25"},
    };
    for (const auto& c : cases) {
        NSURLComponents comps;
        comps.setScheme("https");
        comps.setHost("h");
        comps.setPath("/p");
        comps.setQueryItems(c.items);
        EXPECT_EQ(comps.percentEncodedQuery(), c.encoded);
        EXPECT_EQ(comps.queryItems(), c.items) << c.encoded;
        auto url = comps.URL();
        ASSERT_TRUE(url) << c.encoded;
        auto back = NSURLComponents::componentsWithURL(*url);
        EXPECT_EQ(back.queryItems(), c.items) << c.encoded;
    }
    NSURLComponents comps;
    comps.setQueryItems(Items{{"a", "1"}});
    // Null items remove the query instead of leaving it empty.
    comps.setQueryItems(std::nullopt);
    EXPECT_EQ(comps.percentEncodedQuery(), std::nullopt);
}

}  // namespace
