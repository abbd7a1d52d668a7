/*
 * Tests the regular expression wrapper on UTF-8 input whose match ranges count UTF-16 units. A
 * pattern is compiled once, and the resulting object then serves counting, listing, first-match
 * and callback searches, while fullMatch takes the pattern text directly. A bad pattern shows up
 * as a null object with an error, or as a false fullMatch.
 */
#include <gtest/gtest.h>

#include "Foundation/NSError.h"
#include "Foundation/NSRegularExpression.h"

namespace {
std::vector<std::string> matchedTexts(const NSRegularExpression& re, const std::string& s) {
    std::vector<std::string> out;
    for (const auto& m : re.matchesInString(s))
        out.push_back(utf16Substring(s, m.range.location, m.range.length));
    return out;
}

TEST(NSRegularExpressionMatching, PasswordRuleWithLookAhead) {
    // The look-aheads consume nothing: they scan from the start for a digit and for a letter, then
    // the class checks all 6 to 16 characters. The 17-character password fails on length alone.
    const char* rule = "^(?=.*[0-9])(?=.*[a-zA-Z])[0-9A-Za-z]{6,16}$";
    struct Case {
        std::string password;
        bool ok;
    } cases[] = {
        {"abc123", true},   {"A1b2C3d4E5f6G7h8", true}, {"abcdef", false},
        {"123456", false},  {"abc12", false},           {"abc123abc123abc12", false},
        {"abc 123", false}, {"abc123!", false},         {"密码abc123", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSRegularExpression::fullMatch(rule, c.password), c.ok) << c.password;
    }
    auto re = NSRegularExpression::regularExpressionWithPattern(rule);
    ASSERT_TRUE(re);
    EXPECT_EQ(re->numberOfMatchesInString("abc123"), 1u);
}

TEST(NSRegularExpressionMatching, MentionPatternOverMixedTextWithUTF16Ranges) {
    // The trailing space is part of the match, so @no-space at the end of the text is left out.
    auto re = NSRegularExpression::regularExpressionWithPattern("@[\\u4e00-\\u9fa5\\w\\-\\_]+ ");
    ASSERT_TRUE(re);
    const std::string text = "😀@小明 hi @bob_x-1 and @Ünïcode @no-space";
    const auto matches = re->matchesInString(text);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].range, NSMakeRange(2, 4));  // after a two-unit emoji
    EXPECT_EQ(matchedTexts(*re, text),
              (std::vector<std::string>{"@小明 ", "@bob_x-1 ", "@Ünïcode "}));
    // A search range limits where matches may lie.
    const auto limited = re->matchesInString(text, 0, NSMakeRange(6, 30));
    ASSERT_EQ(limited.size(), 2u);
    EXPECT_EQ(limited[0].range, NSMakeRange(9, 9));
}

TEST(NSRegularExpressionMatching, UnicodeWordGroupsAndOptions) {
    auto word = NSRegularExpression::regularExpressionWithPattern("\\w+");
    ASSERT_TRUE(word);
    EXPECT_EQ(matchedTexts(*word, "héllo, 世界! x_1"),
              (std::vector<std::string>{"héllo", "世界", "x_1"}));

    auto groups = NSRegularExpression::regularExpressionWithPattern("(\\d+)-(x)?(\\d+)");
    ASSERT_TRUE(groups);
    auto m = groups->firstMatchInString("🎉 12-34");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->numberOfRanges(), 4u);
    EXPECT_EQ(m->range, NSMakeRange(3, 5));
    EXPECT_EQ(m->rangeAtIndex(1), NSMakeRange(3, 2));
    // A group that took no part in the match has location NSNotFound, and so does an index past
    // the last group.
    EXPECT_EQ(m->rangeAtIndex(2).location, NSNotFound);
    EXPECT_EQ(m->rangeAtIndex(3), NSMakeRange(6, 2));
    EXPECT_EQ(m->rangeAtIndex(9).location, NSNotFound);

    auto ci = NSRegularExpression::regularExpressionWithPattern("https?://",
                                                                NSRegularExpressionCaseInsensitive);
    ASSERT_TRUE(ci);
    EXPECT_EQ(ci->rangeOfFirstMatchInString("see HTTP://x"), NSMakeRange(4, 7));
    EXPECT_EQ(ci->rangeOfFirstMatchInString("none").location, NSNotFound);

    // Enumeration stops when asked.
    int seen = 0;
    // NSNotFound as the length means up to the end. Without the stop, four matches would be seen.
    word->enumerateMatchesInString(
        "a b c d", 0, NSMakeRange(0, NSNotFound),
        [&](const NSTextCheckingResult&, bool* stop) { *stop = ++seen == 2; });
    EXPECT_EQ(seen, 2);
    // Empty matches do not loop forever.
    auto empty = NSRegularExpression::regularExpressionWithPattern("x*");
    ASSERT_TRUE(empty);
    // One empty match lies before a, one before b and one at the end, so the search must step
    // forward after each.
    EXPECT_EQ(empty->numberOfMatchesInString("ab"), 3u);
}

TEST(NSRegularExpressionMatching, BadPatternGivesNullAndError) {
    // Unclosed group, unclosed class, minimum above maximum, look-behind without a length limit,
    // and a lone backslash.
    for (const char* bad : {"(", "[a-", "a{2,1}", "(?<=a+)b", "\\"}) {
        NSError error;
        EXPECT_EQ(NSRegularExpression::regularExpressionWithPattern(bad, 0, &error), nullptr)
            << bad;
        EXPECT_EQ(error.domain, NSCocoaErrorDomain) << bad;
        EXPECT_FALSE(error.localizedDescription.empty());
        EXPECT_FALSE(NSRegularExpression::fullMatch(bad, "a"));
    }
}
}  // namespace
