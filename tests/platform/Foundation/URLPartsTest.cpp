/*
 * Checks how a URL text is cut into parts under two levels of checking. A table runs the same text
 * through splitURL() twice, and describe() flattens the result into one line to compare. Strict
 * refuses bad characters, escapes, ports and addresses, while Structure still splits many of those
 * texts. A last test checks the offsets into the text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Foundation/URLParts.h"

namespace {

using platform::detail::splitURL;
using platform::detail::URLCheck;

// The parts joined into one line, so a table can show them at a glance:
// scheme|user|password|host|port|path|query|fragment, "-" for an absent part.
std::string describe(std::string_view text, URLCheck check) {
    const auto p = splitURL(text, check);
    if (!p) return "invalid";
    auto opt = [](const std::optional<std::string_view>& v) {
        return v ? std::string(*v) : std::string("-");
    };
    return std::string(p->scheme) + "|" + opt(p->user) + "|" + opt(p->password) + "|" +
           (p->hasAuthority ? std::string(p->host) : "-") + "|" + opt(p->port) + "|" +
           std::string(p->path) + "|" + opt(p->query) + "|" + opt(p->fragment);
}

TEST(URLParts, SplitsStrictlyAndByStructure) {
    struct Case {
        std::string text;
        std::string strict;
        std::string structure;
    };
    // Where the two results differ, the text can be split but breaks a rule. Port 65536 is one
    // above the largest port, so Strict refuses it and Structure returns it as text.
    const Case cases[] = {
        {"", "invalid", "invalid"},
        {"HTTP://u:p@Example.com:8080/a/b?x=1+2#f", "HTTP|u|p|Example.com|8080|/a/b|x=1+2|f",
         "HTTP|u|p|Example.com|8080|/a/b|x=1+2|f"},
        {"ws://[::1]:9000/p", "ws|-|-|[::1]|9000|/p|-|-", "ws|-|-|[::1]|9000|/p|-|-"},
        {"ws://[::1/p", "invalid", "invalid"},                           // unclosed IPv6 literal
        {"ws://[::1]x/p", "invalid", "invalid"},                         // junk after the literal
        {"ws://[zz]/p", "invalid", "ws|-|-|[zz]|-|/p|-|-"},              // not an address
        {"http://host:", "http|-|-|host|||-|-", "http|-|-|host|||-|-"},  // empty port
        {"http://host:8x", "invalid", "http|-|-|host|8x||-|-"},
        {"http://host:65536", "invalid", "http|-|-|host|65536||-|-"},
        {"http://a@b@c/", "invalid", "http|a@b|-|c|-|/|-|-"},
        {"tel:10086", "tel|-|-|-|-|10086|-|-", "tel|-|-|-|-|10086|-|-"},
        {"a/b?q", "|-|-|-|-|a/b|q|-", "|-|-|-|-|a/b|q|-"},
        {"1ab:x", "invalid", "invalid"},  // ':' in a relative first segment
        {"://x", "invalid", "invalid"},
        {"http://h/a b", "invalid", "http|-|-|h|-|/a b|-|-"},
        {"http://h/\xE4\xB8\xAD", "invalid", "http|-|-|h|-|/\xE4\xB8\xAD|-|-"},
        {"http://h/\xFF", "invalid", "http|-|-|h|-|/\xFF|-|-"},  // invalid UTF-8
        {"http://h/100%", "invalid", "http|-|-|h|-|/100%|-|-"},  // '%' at the end
        {"http://h/%4", "invalid", "http|-|-|h|-|/%4|-|-"},
        {"http://h/%41", "http|-|-|h|-|/%41|-|-", "http|-|-|h|-|/%41|-|-"},
        {"http://h?a#b#c", "invalid", "http|-|-|h|-||a|b#c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.text, URLCheck::Strict), c.strict) << c.text;
        EXPECT_EQ(describe(c.text, URLCheck::Structure), c.structure) << c.text;
    }
}

TEST(URLParts, OffsetsPointIntoTheText) {
    const std::string text = "https://api.example.org:443/base?x=1";
    const auto p = splitURL(text, URLCheck::Strict);
    ASSERT_TRUE(p);
    EXPECT_EQ(text.substr(p->authorityOffset), "api.example.org:443/base?x=1");
    // pathEnd is one past the path, here 32, the index of the '?'.
    EXPECT_EQ(text.substr(0, p->pathEnd), "https://api.example.org:443/base");
}

}  // namespace
