/*
 * Pins down string helpers that hold UTF-8 but take and return positions in UTF-16 units, plus
 * character sets, case mapping, trimming, number parsing and comparison. Much of it loops over
 * tables of cases and prints the input that fails. The shared constant kMixed has one-, three- and
 * four-byte characters, so byte and unit positions part after its emoji. Its literal is split
 * before the b because the hex escape would take that letter as another digit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSStringUtil.h"

namespace {
// "a😀中b": 'a' (1 unit), U+1F600 (2 units, 4 bytes), U+4E2D (1 unit, 3 bytes), 'b'.
const std::string kMixed =
    "a\xF0\x9F\x98\x80\xE4\xB8\xAD"
    "b";

TEST(UTF16Views, LengthsCountUTF16Units) {
    struct Case {
        std::string s;
        uint64_t length;
    } cases[] = {
        {"", 0},          {"hello", 5}, {"中文", 2},
        {"😀", 2},         {kMixed, 5},  {"👍🏽", 4},  // emoji + skin tone: two pairs
        {"e\xCC\x81", 2},                                 // e + combining acute
    };
    for (const auto& c : cases) EXPECT_EQ(utf16Length(c.s), c.length) << c.s;
}

TEST(UTF16Views, SubstringsNeverSplitASurrogatePair) {
    struct Case {
        uint64_t loc, len;
        std::string expected;
    } cases[] = {
        {0, 1, "a"},
        {0, 3, "a😀"},
        {0, 2, "a"},   // cut inside the pair: the dangling high half is dropped
        {2, 2, "中"},  // starts on the low half: it is dropped
        {1, 2, "😀"},
        {3, 1, "中"},
        {3, 100, "中b"},  // clamped
        {5, 1, ""},
        {99, 1, ""},
        {0, NSNotFound, kMixed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Substring(kMixed, c.loc, c.len), c.expected) << c.loc << "," << c.len;
    }
    // Unit 2 falls inside the emoji, so neither the head nor the tail contains it: joining a and
    // 中b does not give the whole text back.
    EXPECT_EQ(utf16SubstringToIndex(kMixed, 2), "a");
    EXPECT_EQ(utf16SubstringToIndex(kMixed, 4), "a😀中");
    EXPECT_EQ(utf16SubstringFromIndex(kMixed, 3), "中b");
    EXPECT_EQ(utf16SubstringFromIndex(kMixed, 2), "中b");
}

TEST(UTF16Views, CharacterAtAndOffsetConversions) {
    EXPECT_EQ(utf16CharacterAt(kMixed, 0), u'a');
    // U+1F600 less 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten bits 0xDE00.
    EXPECT_EQ(utf16CharacterAt(kMixed, 1), char16_t(0xD83D));
    EXPECT_EQ(utf16CharacterAt(kMixed, 2), char16_t(0xDE00));
    EXPECT_EQ(utf16CharacterAt(kMixed, 3), u'中');
    EXPECT_EQ(utf16CharacterAt(kMixed, 5), 0);

    // byte offsets of kMixed: a=0, 😀=1..4, 中=5..7, b=8, end=9
    struct Case {
        uint64_t byte, unit;
    } toUnit[] = {{0, 0}, {1, 1}, {3, 1}, {5, 3}, {6, 3}, {8, 4}, {9, 5}, {50, 5}};
    // An offset inside a character goes back to its start: byte 3 gives unit 1, byte 6 gives unit
    // 3. Past the end it stops at 5.
    for (const auto& c : toUnit) EXPECT_EQ(utf16OffsetFromUTF8(kMixed, c.byte), c.unit) << c.byte;
    Case toByte[] = {{0, 0}, {1, 1}, {1, 2}, {5, 3}, {8, 4}, {9, 5}, {9, 40}};
    // Here the unit is the input and the byte the result. Unit 2, the low half of the emoji, maps
    // to byte 1, where the character starts.
    for (const auto& c : toByte) EXPECT_EQ(utf8OffsetFromUTF16(kMixed, c.unit), c.byte) << c.unit;
}

TEST(StringSearch, RangesAreInUTF16Units) {
    EXPECT_EQ(rangeOfString(kMixed, "中"), NSMakeRange(3, 1));
    EXPECT_EQ(rangeOfString(kMixed, "b"), NSMakeRange(4, 1));
    EXPECT_EQ(rangeOfString("abcABC", "B", NSCaseInsensitiveSearch), NSMakeRange(1, 1));
    EXPECT_EQ(rangeOfString("abcABC", "B", NSCaseInsensitiveSearch | NSBackwardsSearch),
              NSMakeRange(4, 1));
    EXPECT_EQ(rangeOfString("abc", "x").location, NSNotFound);
    // An empty search string counts as not found, rather than matching at 0.
    EXPECT_EQ(rangeOfString("abc", "").location, NSNotFound);
}

TEST(StringEdit, SplitReplacePrefixAndTrim) {
    using V = std::vector<std::string>;
    EXPECT_EQ(componentsSeparatedByString("a,b,,c", ","), (V{"a", "b", "", "c"}));
    EXPECT_EQ(componentsSeparatedByString("", ","), (V{""}));
    EXPECT_EQ(componentsSeparatedByString("中,文", ","), (V{"中", "文"}));
    EXPECT_EQ(componentsSeparatedByString("abc", ""), (V{"abc"}));

    // Replaced text is not scanned again, which would never end when the replacement contains the
    // target.
    EXPECT_EQ(stringByReplacingOccurrencesOfString("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("aaa", "aa", "b"), "ba");
    EXPECT_EQ(stringByReplacingOccurrencesOfString("abc", "", "x"), "abc");

    EXPECT_EQ(stringByReplacingCharactersInRange(kMixed, NSMakeRange(1, 2), "X"), "aX中b");
    // Location 5 equals the length and may append, and a range from 4 is shortened to fit, but 6
    // lies past the end and leaves the text unchanged.
    EXPECT_EQ(stringByReplacingCharactersInRange(kMixed, NSMakeRange(5, 0), "!"), kMixed + "!");
    EXPECT_EQ(stringByReplacingCharactersInRange(kMixed, NSMakeRange(4, 9), "!"), "a😀中!");
    EXPECT_EQ(stringByReplacingCharactersInRange(kMixed, NSMakeRange(6, 0), "!"), kMixed);

    EXPECT_TRUE(hasPrefix("http://x", "http"));
    EXPECT_FALSE(hasPrefix("ab", "abc"));
    EXPECT_FALSE(hasPrefix("abc", ""));  // as the platform: an empty prefix never matches
    EXPECT_TRUE(hasSuffix("photo.JPG", ".JPG"));
    EXPECT_FALSE(hasSuffix("abc", ""));

    const auto ws = NSCharacterSet::whitespaceCharacterSet();
    const auto wsnl = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    EXPECT_EQ(stringByTrimmingCharactersInSet(" \t中 文\u3000 ", ws), "中 文");
    // The newlines at both ends are not in this set and stop the trim at once, so the spaces
    // inside them stay.
    EXPECT_EQ(stringByTrimmingCharactersInSet("\n x \r\n", ws), "\n x \r\n");
    EXPECT_EQ(stringByTrimmingCharactersInSet("\n x \r\n", wsnl), "x");
    EXPECT_EQ(stringByTrimmingCharactersInSet("   ", wsnl), "");
    EXPECT_EQ(stringByTrimmingCharactersInSet(
                  "--a-b--", NSCharacterSet::characterSetWithCharactersInString("-")),
              "a-b");
}

TEST(CharacterSets, MembershipAndInversion) {
    const auto query = NSCharacterSet::URLQueryAllowedCharacterSet();
    for (char32_t c : {U'a', U'Z', U'7', U'?', U'=', U'&', U'/'})
        EXPECT_TRUE(query.characterIsMember(c));
    for (char32_t c : {U' ', U'#', U'"', U'中'}) EXPECT_FALSE(query.characterIsMember(c));
    EXPECT_FALSE(NSCharacterSet::URLHostAllowedCharacterSet().characterIsMember(U'/'));
    EXPECT_FALSE(NSCharacterSet::URLPathAllowedCharacterSet().characterIsMember(U'?'));

    // Membership goes by whole code points, so an emoji counts as one member and not as two
    // surrogates.
    const auto set = NSCharacterSet::characterSetWithCharactersInString("a😀");
    EXPECT_TRUE(set.characterIsMember(U'😀'));
    EXPECT_FALSE(set.characterIsMember(U'b'));
    EXPECT_TRUE(set.invertedSet().characterIsMember(U'b'));
    EXPECT_FALSE(set.invertedSet().characterIsMember(U'a'));
}

TEST(StringCase, AsciiAndUnicode) {
    // The first two functions change ASCII letters only. The String variants follow Unicode rules,
    // where the last sigma of a word takes its final form and ß grows to SS.
    EXPECT_EQ(lowercase("ÄBC xY"), "Äbc xy");
    EXPECT_EQ(uppercase("äbc xy"), "äBC XY");
    EXPECT_EQ(lowercaseString("ÄBC ΣΑΣ"), "äbc σας");
    EXPECT_EQ(uppercaseString("straße"), "STRASSE");
}

TEST(StringCase, AsciiComparisonLeavesOtherBytesAlone) {
    EXPECT_TRUE(equalsIgnoringASCIICase("Content-Type", "content-TYPE"));
    EXPECT_TRUE(equalsIgnoringASCIICase("", ""));
    // Ä is C3 84 and ä is C3 A4, also 32 apart in the last byte, so folding must be limited to the
    // letters A to Z.
    EXPECT_FALSE(equalsIgnoringASCIICase("Ä", "ä"));  // not ASCII: compared as bytes
    EXPECT_FALSE(equalsIgnoringASCIICase("ab", "abc"));
    EXPECT_FALSE(equalsIgnoringASCIICase("[", "{"));  // 0x5B and 0x7B differ by 32 too
}

TEST(StringTrim, AsciiTrimKeepsUnicodeSpaceAndInnerText) {
    struct Case {
        std::string_view in;
        std::string_view characters;
        std::string_view out;
    };
    const Case cases[] = {
        {"", kASCIIWhitespace, ""},
        {" \t\r\n", kASCIIWhitespace, ""},
        {"\r\n a b \t", kASCIIWhitespace, "a b"},
        {"\u3000x\u3000", kASCIIWhitespace, "\u3000x\u3000"},
        {" text/html\r\n", " \t", "text/html\r\n"},
        {"--a-b--", "-", "a-b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimASCII(c.in, c.characters), c.out) << testing::PrintToString(c.in);
}

TEST(NumberReading, IntegerValue) {
    struct Case {
        std::string s;
        int64_t v;
    } cases[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+8", 8},
        {"\t\n 12 34", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"3.99", 3},
        {"0x1A", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"99999999999999999999999", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-99999999999999999999999", INT64_MIN},
        {"\u3000"
         "5",
         5},  // Unicode white space
    };
    // Parsing skips leading white space, takes a sign and digits, and stops at the first other
    // character, so 0x1A gives 0. Values out of range stick at the nearest limit.
    for (const auto& c : cases) EXPECT_EQ(integerValue(c.s), c.v) << "'" << c.s << "'";

    // Clamped, not truncated: keeping the low 32 bits of 2147483648 would give INT32_MIN.
    EXPECT_EQ(intValue("2147483648"), INT32_MAX);
    EXPECT_EQ(intValue("-2147483649"), INT32_MIN);
    EXPECT_EQ(intValue(" -12x"), -12);
}

TEST(NumberReading, DoubleAndFloatValue) {
    struct Case {
        std::string s;
        double v;
    } cases[] = {
        {"3.25", 3.25}, {" -0.5kg", -0.5}, {"1e3", 1000}, {"1.5E-2x", 0.015}, {"2e", 2},
        {"2e+", 2},     {".5", 0.5},       {"5.", 5},     {"abc", 0},         {"", 0},
        {"+7", 7},      {"1,5", 1},        {"-.", 0},     {"12abc3", 12},
    };
    // An exponent counts only when a digit follows, so 2e+ reads as 2. A comma ends the number.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(doubleValue(c.s), c.v) << "'" << c.s << "'";
    EXPECT_TRUE(std::isinf(doubleValue("1e400")));
    // Single precision: the nearest float, not the nearest double.
    EXPECT_EQ(floatValue("0.1"), 0.1f);
    EXPECT_NE(static_cast<double>(floatValue("0.1")), 0.1);
    EXPECT_EQ(floatValue(" 2.5e1"), 25.0f);
}

TEST(NumberReading, BoolValue) {
    struct Case {
        std::string s;
        bool v;
    } cases[] = {
        {"YES", true}, {"yes", true}, {"Y", true},    {"true", true}, {"T", true},
        {"1", true},   {"7", true},   {"007", true},  {" +1", true},  {"-5", true},
        {"NO", false}, {"no", false}, {"0", false},   {"000", false}, {"false", false},
        {"", false},   {" ", false},  {"abc", false}, {"0.5", false}, {"  Yup", true},
    };
    // White space, a sign and leading zeros are skipped, then the next character decides: Y or T
    // in either case, or 1 to 9, means true. Thus 007 is true and 0.5 is false, since a point
    // follows the zero.
    for (const auto& c : cases) EXPECT_EQ(boolValue(c.s), c.v) << "'" << c.s << "'";
}

TEST(StringCompare, NumericSearchOrdersDigitRunsByValue) {
    using R = NSComparisonResult;
    struct Case {
        std::string a, b;
        unsigned options;
        R expected;
    } cases[] = {
        {"a9", "a10", NSNumericSearch, R::Ascending},
        {"a9", "a10", 0, R::Descending},
        {"1.2.10", "1.2.9", NSNumericSearch, R::Descending},
        {"2.0.1", "2.0.1", NSNumericSearch, R::Same},
        {"2.0", "2.0.1", NSNumericSearch, R::Ascending},
        {"v007", "v7", NSNumericSearch, R::Same},
        {"abc", "ABD", NSCaseInsensitiveSearch, R::Ascending},
        {"abc", "ABC", NSCaseInsensitiveSearch, R::Same},
        {"abc", "ABC", 0, R::Descending},
        {"", "a", 0, R::Ascending},
    };
    // Literal order puts a9 after a10 because the character 9 is above 1; numeric order compares
    // the runs as 9 and 10. Leading zeros carry no weight, so v007 equals v7.
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.a, c.b, c.options), c.expected) << c.a << " vs " << c.b;
    }
}
}  // namespace
