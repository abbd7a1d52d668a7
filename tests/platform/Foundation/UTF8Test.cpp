/*
 * Checks the UTF-8 helpers for strict validation, for stepping through a string by code point and
 * for appending. One table of byte strings runs through both overloads of the validator, and
 * appended text is read back with the stepping function, so writer and reader must agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "Foundation/UTF8.h"

namespace {

using platform::detail::appendUTF8;
using platform::detail::isValidUTF8;
using platform::detail::nextCodePoint;

TEST(UTF8, ValidatesStrictly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"中文 and 😀", true},
        {"\xC2\x80", true},               // smallest two-byte form
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\xC0\x80", false},              // overlong NUL
        {"\xE0\x80\x80", false},          // overlong three-byte form
        {"\xF0\x80\x80\x80", false},      // overlong four-byte form
        {"\xED\xA0\x80", false},          // a surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},  // five-byte form
        {"\x80", false},                  // stray continuation byte
        {"\xE4\xB8", false},              // cut at the end
        {"a\xE4\xB8z", false},            // cut in the middle
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the bytes, so that invalid ones stay readable in a failure
        // message.
        EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(isValidUTF8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.valid);
    }
}

TEST(UTF8, NextCodePointStepsAndStopsAtBadBytes) {
    // The parts take 1, 3, 4 and 2 bytes, so the good code points end at 1, 4 and 8 and the
    // overlong pair sits at 8 and 9.
    const std::string s = "a中\xF0\x9F\x98\x80\xC0\x80";
    size_t i = 0;
    char32_t cp = 0;
    ASSERT_TRUE(nextCodePoint(s, i, cp));
    EXPECT_EQ(cp, U'a');
    EXPECT_EQ(i, 1u);
    ASSERT_TRUE(nextCodePoint(s, i, cp));
    EXPECT_EQ(cp, U'中');
    EXPECT_EQ(i, 4u);
    ASSERT_TRUE(nextCodePoint(s, i, cp));
    EXPECT_EQ(cp, U'😀');
    EXPECT_EQ(i, 8u);
    // The overlong pair is refused and the position stays where it was.
    EXPECT_FALSE(nextCodePoint(s, i, cp));
    EXPECT_EQ(i, 8u);
    // Standing at the end gives false just as bad bytes do; comparing the position with the size
    // tells the two apart.
    size_t end = s.size();
    EXPECT_FALSE(nextCodePoint(s, end, cp));
}

TEST(UTF8, AppendWritesEachLengthAndReadsBack) {
    // Covers one byte (NUL and A), two, three and four, up to the highest code point. NUL must be
    // written as a real byte, or the read back would find an empty string.
    for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'}) {
        std::string out;
        appendUTF8(out, cp);
        size_t i = 0;
        char32_t back = 0;
        ASSERT_TRUE(nextCodePoint(out, i, back)) << uint32_t(cp);
        EXPECT_EQ(back, cp);
        EXPECT_EQ(i, out.size());
    }
}

}  // namespace
