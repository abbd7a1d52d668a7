#include <gtest/gtest.h>

#include <unistd.h>

#include "Foundation/NSURL.h"

namespace {

TEST(NSURLParse, InvalidStringsGiveNoURL) {
    const char* cases[] = {
        "",
        " http://example.com",
        "http://example.com/a b",
        "http://example.com/\t",
        "http://exa mple.com/",
        "http://example.com/中文",
        "http://例子.com/",
        "http://example.com/?q=é",
        "http://example.com:80a/",
        "http://example.com:-1/",
        "http://example.com:65536/",
        "http://example.com:99999999999999999999/",
        "http://example.com:8080:90/",
        "http://[::1/",
        "http://[::1]x/",
        "http://[not-ipv6]/",
        "http://a@b@c/",
        "http://example.com/%zz",
        "http://example.com/%4",
        "http://example.com/?a=%",
        "http://example.com/#a#b",
        "http://example.com/<tag>",
        "http://example.com/{x}",
        "http://example.com/a|b",
        "http://example.com/\"q\"",
        "http://example.com/a\\b",
        "http://exa^mple.com/",
        "1a:b",
        "a/b:c:d/../x:y",  // fine: ':' only after the first segment
    };
    for (const char* s : cases) {
        const bool expectValid = std::string_view(s) == "a/b:c:d/../x:y";
        EXPECT_EQ(NSURL::URLWithString(s).has_value(), expectValid) << s;
    }
}

TEST(NSURLParse, PartsOfValidURLs) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<int> port;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const Case cases[] = {
        {"https://example.com", "https", "example.com", {}, "", {}, {}},
        {"HTTP://Example.com:8080/a/b/?x=1&y=%20#frag", "http", "Example.com", 8080, "/a/b",
         "x=1&y=%20", "frag"},
        {"http://127.0.0.1:0/", "http", "127.0.0.1", 0, "/", {}, {}},
        {"http://[::1]:443/p", "http", "::1", 443, "/p", {}, {}},
        {"http://host:/p", "http", "host", {}, "/p", {}, {}},
        {"http://host/a%20b/c%2Fd?", "http", "host", {}, "/a b/c/d", "", {}},
        {"http://host/?", "http", "host", {}, "/", "", {}},
        {"http://host#", "http", "host", {}, "", {}, ""},
        {"mailto:someone@example.com", "mailto", "", {}, "someone@example.com", {}, {}},
        {"file:///tmp/x.txt", "file", "", {}, "/tmp/x.txt", {}, {}},
        {"/api/v1?a=1", "", "", {}, "/api/v1", "a=1", {}},
        {"relative/path", "", "", {}, "relative/path", {}, {}},
        {"//cdn.example.com/x", "", "cdn.example.com", {}, "/x", {}, {}},
        {"?q", "", "", {}, "", "q", {}},
        {"#top", "", "", {}, "", {}, "top"},
    };
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
    }
}

TEST(NSURLParse, UserAndPassword) {
    auto url = NSURL::URLWithString("ftp://me%40home:p%3Ass@host/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "me@home");
    EXPECT_EQ(url->password(), "p:ss");
    auto noPassword = NSURL::URLWithString("ftp://me@host/");
    ASSERT_TRUE(noPassword);
    EXPECT_EQ(noPassword->user(), "me");
    EXPECT_EQ(noPassword->password(), std::nullopt);
    EXPECT_EQ(NSURL::URLWithString("ftp://host/")->user(), std::nullopt);
}

TEST(NSURLPathOps, ComponentsExtensionsAndFileURLs) {
    struct Case {
        const char* text;
        const char* last;
        const char* ext;
        bool file;
    };
    const Case cases[] = {
        {"http://h/dir/photo.JPG?x=1", "photo.JPG", "JPG", false},
        {"http://h/dir/archive.tar.gz", "archive.tar.gz", "gz", false},
        {"http://h/dir/", "dir", "", false},
        {"http://h/.hidden", ".hidden", "", false},
        {"http://h/", "/", "", false},
        {"http://h", "", "", false},
        {"file:///var/a%20b.txt", "a b.txt", "txt", true},
        {"FILE:///x", "x", "", true},
    };
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.text;
        EXPECT_EQ(url->pathExtension(), c.ext) << c.text;
        EXPECT_EQ(url->isFileURL(), c.file) << c.text;
    }
}

TEST(NSURLPathOps, AppendAndDeleteComponents) {
    struct Case {
        const char* base;
        const char* component;
        const char* appended;
        const char* deleted;  // of the base
    };
    const Case cases[] = {
        {"http://h/api", "login", "http://h/api/login", "http://h/"},
        {"http://h/api/", "login", "http://h/api/login", "http://h/"},
        {"http://h", "a b", "http://h/a%20b", "http://h/"},
        {"http://h/a/b?x=1#f", "c", "http://h/a/b/c?x=1#f", "http://h/a/?x=1#f"},
        {"http://h/a", "中?#", "http://h/a/%E4%B8%AD%3F%23", "http://h/"},
        {"http://h/a", "x/y", "http://h/a/x/y", "http://h/"},
        {"file:///tmp/dir", "f.txt", "file:///tmp/dir/f.txt", "file:///tmp/"},
    };
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.base);
        ASSERT_TRUE(url) << c.base;
        NSURL appended = url->URLByAppendingPathComponent(c.component);
        EXPECT_EQ(appended.absoluteString(), c.appended) << c.base;
        // What we build must parse back to itself.
        EXPECT_EQ(NSURL::URLWithString(appended.absoluteString()), appended) << c.base;
        EXPECT_EQ(url->URLByDeletingLastPathComponent().absoluteString(), c.deleted) << c.base;
    }
}

TEST(NSURLFile, PathsAreEscapedAndAbsolute) {
    NSURL url = NSURL::fileURLWithPath("/tmp/My Files/照片#1.png");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20Files/%E7%85%A7%E7%89%87%231.png");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/tmp/My Files/照片#1.png");
    EXPECT_EQ(url.pathExtension(), "png");
    EXPECT_TRUE(NSURL::URLWithString(url.absoluteString()));

    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(NSURL::fileURLWithPath("rel.txt").path(), std::string(buf) + "/rel.txt");

    // Bytes that are not UTF-8 are escaped, never passed through raw.
    NSURL odd = NSURL::fileURLWithPath("/tmp/\xff\xfe");
    EXPECT_EQ(odd.absoluteString(), "file:///tmp/%FF%FE");
    EXPECT_TRUE(NSURL::URLWithString(odd.absoluteString()));
}

// The examples of RFC 3986 section 5.4.
TEST(NSURLResolve, RelativeReferencesAgainstABase) {
    auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    };
    for (const auto& [ref, expected] : cases) {
        auto url = NSURL::URLWithString(ref, *base);
        ASSERT_TRUE(url) << ref;
        EXPECT_EQ(url->absoluteString(), expected) << ref;
    }
    EXPECT_FALSE(NSURL::URLWithString("a b", *base));
    EXPECT_EQ(
        NSURL::URLWithString("api/login", *NSURL::URLWithString("http://h"))->absoluteString(),
        "http://h/api/login");
}

TEST(NSURLResolve, StandardizedRemovesDotSegments) {
    EXPECT_EQ(NSURL::URLWithString("http://h/a/./b/../c?x#y")->standardizedURL().absoluteString(),
              "http://h/a/c?x#y");
    EXPECT_EQ(NSURL::URLWithString("http://h/a/b")->standardizedURL().absoluteString(),
              "http://h/a/b");
}

// Edits that would otherwise write text reading back as different parts.
TEST(NSURLResolve, EditsNeverChangeHowTheTextReads) {
    struct Case {
        NSURL url;
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        // ".." steps above a "//": without care the result reads "h://u:p1".
        {NSURL::URLWithString("h:/..//u:p1")->standardizedURL(), "h:/.//u:p1", "/.//u:p1"},
        // A ':' in the first segment of a relative URL would read as a scheme.
        {NSURL::URLWithString("#f")->URLByAppendingPathComponent("tp:es"), "tp%3Aes#f", "tp:es"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.url.absoluteString(), c.text);
        EXPECT_EQ(c.url.path(), c.path);
        auto back = NSURL::URLWithString(c.url.absoluteString());
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->host(), c.url.host()) << c.text;
        EXPECT_EQ(back->scheme(), c.url.scheme()) << c.text;
        EXPECT_EQ(back->path(), c.path) << c.text;
    }
}

}  // namespace
