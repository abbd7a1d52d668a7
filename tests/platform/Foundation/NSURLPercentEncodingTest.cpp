/*
 * Tests percent-encoding by allowed character set, its reversal, and a legacy escaping function
 * with other rules. The first pair works on UTF-8 bytes and gives no result for broken text in
 * either direction. The legacy function takes characters to leave and characters to escape, and
 * returns text even for broken input.
 */
#include <gtest/gtest.h>

#include "Foundation/CFURL.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSURLPercentEncoding.h"

namespace {

TEST(NSURLPercentEncoding, AddingWithEachURLSet) {
    struct Case {
        NSCharacterSet set;
        const char* in;
        const char* out;
    };
    // Escaping depends on the set given: with only abc allowed, even d becomes %64. The percent
    // sign is escaped too, so 100% turns into 100%25 and decodes back.
    const Case cases[] = {
        {NSCharacterSet::URLQueryAllowedCharacterSet(), "a b&c=d/?#", "a%20b&c=d/?%23"},
        {NSCharacterSet::URLQueryAllowedCharacterSet(), "中文", "%E4%B8%AD%E6%96%87"},
        {NSCharacterSet::URLQueryAllowedCharacterSet(), "100%", "100%25"},
        {NSCharacterSet::URLPathAllowedCharacterSet(), "/a b/c?d;e", "/a%20b/c%3Fd%3Be"},
        {NSCharacterSet::URLHostAllowedCharacterSet(), "a b.com", "a%20b.com"},
        {NSCharacterSet::URLFragmentAllowedCharacterSet(), "x y#z", "x%20y%23z"},
        {NSCharacterSet::URLUserAllowedCharacterSet(), "me@home:1", "me%40home%3A1"},
        {NSCharacterSet::URLPasswordAllowedCharacterSet(), "p@ss/w:rd", "p%40ss%2Fw%3Ard"},
        {NSCharacterSet::characterSetWithCharactersInString("abc"), "abcd😀", "abc%64%F0%9F%98%80"},
        {NSCharacterSet::URLQueryAllowedCharacterSet(), "", ""},
    };
    for (const auto& c : cases) {
        auto out = stringByAddingPercentEncodingWithAllowedCharacters(c.in, c.set);
        ASSERT_TRUE(out) << c.in;
        EXPECT_EQ(*out, c.out) << c.in;
        EXPECT_EQ(stringByRemovingPercentEncoding(*out), c.in) << c.in;
    }
    // A byte that is not UTF-8 gives an empty result and no partial string.
    EXPECT_FALSE(stringByAddingPercentEncodingWithAllowedCharacters(
        "bad\xff", NSCharacterSet::URLQueryAllowedCharacterSet()));
}

TEST(NSURLPercentEncoding, RemovingRejectsMalformedInput) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    };
    // Decoding runs once, so %2525 gives %25, and a plus sign does not become a space. The decoded
    // bytes must form valid UTF-8. An escaped NUL is valid, and the expected string needs its
    // explicit length of 6 to hold it.
    const Case cases[] = {
        {"a%20b", "a b"},
        {"%e4%b8%ad", "中"},
        {"plus+stays", "plus+stays"},
        {"%2525", "%25"},
        {"no escapes", "no escapes"},
        {"%", std::nullopt},
        {"%2", std::nullopt},
        {"%zz", std::nullopt},
        {"%G0", std::nullopt},
        {"%FF", std::nullopt},           // not UTF-8
        {"%E4%B8", std::nullopt},        // cut-off sequence
        {"%C0%AF", std::nullopt},        // overlong '/'
        {"%ED%A0%80", std::nullopt},     // surrogate
        {"%F4%90%80%80", std::nullopt},  // past U+10FFFF
        {"ok%00nul", std::string("ok\0nul", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(stringByRemovingPercentEncoding(c.in), c.out) << c.in;
}

TEST(CFURLEscapes, LegacyRules) {
    struct Case {
        const char* in;
        const char* leave;
        const char* escape;
        const char* out;
    };
    // The percent sign passes unless listed for escaping, so text already encoded is not encoded
    // twice. The byte FF is escaped as it stands instead of causing a failure.
    const Case cases[] = {
        // Illegal characters are always escaped; '%', '#', '&' and the like are not.
        {"a b<>\"{}|\\^`", "", "", "a%20b%3C%3E%22%7B%7D%7C%5C%5E%60"},
        {"100%#&=+?/", "", "", "100%#&=+?/"},
        {"中", "", "", "%E4%B8%AD"},
        // The common query-value call.
        {"a+b=c&d/e?f#g%h", "", "!*'();:@&=+$,/?%#[]", "a%2Bb%3Dc%26d%2Fe%3Ff%23g%25h"},
        // Characters to leave unescaped win over both other rules.
        {"a b/c", " /", "/", "a b/c"},
        {"\n\x7f", "", "", "%0A%7F"},
        {"bad\xff", "", "", "bad%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFURLCreateStringByAddingPercentEscapes(c.in, c.leave, c.escape), c.out) << c.in;
}

}  // namespace
