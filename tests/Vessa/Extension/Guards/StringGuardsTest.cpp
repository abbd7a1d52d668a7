/*
 * Runs the guarded string and attributed string functions against tables of edge cases: absent
 * text, ranges that reach past the end, and indexes in text with a surrogate pair. In the tables
 * with a log column, the loop builds a new receiver for a row, makes the call, then compares the
 * result and the exact error texts. takeErrors hands back what was logged since its last call, so
 * those loops call it once per row; otherwise one row's error would show up in the next. The two
 * kinds of mutable text differ on deletion past the end: a plain string refuses it, an attributed
 * string cuts it back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Vessa/Extension/Guards/AttributedStringGuards.h"
#include "Vessa/Extension/Guards/GuardTestSupport.h"
#include "Vessa/Extension/Guards/StringGuards.h"

namespace g = vsa::guarded;
using guardtest::GuardTest;
using guardtest::Texts;

namespace {

using StringGuardTest = GuardTest;

// Lengths and indexes count UTF-16 units: "a😀b" is four units long.
TEST_F(StringGuardTest, SubstringsAnswerPerTheirRule) {
    struct Case {
        std::string text;
        const char* op;
        NSRange range;  // index in location for the index forms
        std::optional<std::string> expected;
    };
    // A start beyond the end gives nullopt. A start exactly at the end gives empty text, but a
    // range there must also have length 0: {6, 0} is "" while {6, 1} is absent. An oversized
    // length is cut to what is left. For {3, UINT64_MAX} the sum of location and length would wrap
    // round to 2, so the cut has to come from the 3 units left and not from that sum.
    const Case cases[] = {
        {"abc", "from", {3, 0}, ""},
        {"abc", "from", {4, 0}, std::nullopt},
        {"abc", "from", {1, 0}, "bc"},
        {"abc", "to", {4, 0}, "abc"},  // the receiver itself
        {"abc", "to", {2, 0}, "ab"},
        {"abcdef", "range", {4, 10}, "ef"},
        {"abcdef", "range", {6, 1}, std::nullopt},
        {"abcdef", "range", {6, 0}, ""},
        {"abcdef", "range", {1, 2}, "bc"},
        {"abcdef", "range", {3, UINT64_MAX}, "def"},
        {"a😀b", "from", {1, 0}, "😀b"},
        {"a😀b", "from", {5, 0}, std::nullopt},
        {"a😀b", "to", {3, 0}, "a😀"},
        {"a😀b", "range", {1, 9}, "😀b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + c.op + " " + g::detail::describeRange(c.range));
        std::optional<std::string> got;
        // op is a const char*, so it is wrapped in std::string to compare the characters and not
        // the pointers.
        if (std::string(c.op) == "from") {
            got = g::substringFromIndex(c.text, c.range.location);
        } else if (std::string(c.op) == "to") {
            got = g::substringToIndex(c.text, c.range.location);
        } else {
            got = g::substringWithRange(c.text, c.range);
        }
        EXPECT_EQ(got, c.expected);
    }
    // Checked once for the whole table: a refused index or range yields nullopt here without
    // logging an error.
    EXPECT_EQ(takeErrors(), Texts{});
}

TEST_F(StringGuardTest, AbsentTextMakesNothingAndAppendsNothing) {
    // A typed null, so the calls below resolve as they would for a C string that happens to be
    // null.
    const char* none = nullptr;
    EXPECT_EQ(g::initWithCString(none), std::nullopt);
    EXPECT_EQ(g::initWithCString("张三"), "张三");
    // Appending nothing is not a failure: a null pointer and an empty optional both give the
    // receiver's text back.
    EXPECT_EQ(g::stringByAppendingString("ab", none), "ab");
    EXPECT_EQ(g::stringByAppendingString("ab", std::optional<std::string>()), "ab");
    EXPECT_EQ(g::stringByAppendingString("ab", std::string("c")), "abc");
    // One entry for the whole test: making a string from null logs, the two appends of nothing do
    // not.
    EXPECT_EQ(takeErrors(), Texts{"Invalid args initWithCString nil cstring"});
}

// Each edit reports whether it changed the string. A refused edit must leave the text as it was
// and log its arguments, with one exception: a null format is refused silently.
TEST_F(StringGuardTest, MutableStringEditsRefuseBadArguments) {
    using Op = std::function<bool(std::string&)>;
    const char* none = nullptr;
    struct Case {
        const char* name;
        Op op;
        bool changed;
        std::string after;
        Texts log;
    };
    // The receiver "a😀bc" is five units long: a is 0, the emoji 1 and 2, b 3, c 4. Insertion
    // accepts an index equal to the length, so 5 appends and 6 is refused.
    const Case cases[] = {
        {"append", [](auto& s) { return g::appendString(s, "!"); }, true, "a😀bc!", {}},
        {"append nil",
         [&](auto& s) { return g::appendString(s, none); },
         false,
         "a😀bc",
         {"Invalid args appendString:[(null)]"}},
        {"format",
         [](auto& s) { return g::appendFormat(s, "%d-%s", 7, "x"); },
         true,
         "a😀bc7-x",
         {}},
        {"format nil", [&](auto& s) { return g::appendFormat(s, none); }, false, "a😀bc", {}},
        {"insert at length appends",
         [](auto& s) { return g::insertString(s, "Z", 5); },
         true,
         "a😀bcZ",
         {}},
        {"insert after the pair",
         [](auto& s) { return g::insertString(s, "Z", 3); },
         true,
         "a😀Zbc",
         {}},
        {"insert past length",
         [](auto& s) { return g::insertString(s, "Z", 6); },
         false,
         "a😀bc",
         {"Invalid args insertString:[Z] atIndex:[6]"}},
        {"insert nil",
         [&](auto& s) { return g::insertString(s, none, 0); },
         false,
         "a😀bc",
         {"Invalid args insertString:[(null)] atIndex:[0]"}},
        {"delete",
         [](auto& s) {
             // Units 1 and 2 are the two halves of the emoji, so the whole character goes and
             // "abc" remains.
             return g::deleteCharactersInRange(s, {1, 2});
         },
         true,
         "abc",
         {}},
        {"delete to the end",
         [](auto& s) {
             // 3 + 2 = 5 is exactly the length, the furthest end a deletion may have.
             return g::deleteCharactersInRange(s, {3, 2});
         },
         true,
         "a😀",
         {}},
        {"delete past the end",
         [](auto& s) {
             // 3 + 5 = 8 is beyond the length 5. The deletion is refused whole; the two units that
             // do exist are not removed.
             return g::deleteCharactersInRange(s, {3, 5});
         },
         false,
         "a😀bc",
         {"Invalid args deleteCharactersInRange:[{3, 5}]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new string for each row, since the operations edit it in place.
        std::string s = "a😀bc";
        EXPECT_EQ(c.op(s), c.changed);
        EXPECT_EQ(s, c.after);
        EXPECT_EQ(takeErrors(), c.log);
    }
}

using AttributedStringGuardTest = GuardTest;

// Reads the colour as text. A std::any without a value means no colour at that index. The any_cast
// throws std::bad_any_cast for another held type, so colours in these tests must be stored as
// std::string and not as a bare literal.
std::string colorAt(const NSAttributedString& s, uint64_t index) {
    std::any v = s.attributeAtIndex(NSForegroundColorAttributeName, index);
    return v.has_value() ? std::any_cast<std::string>(v) : std::string("-");
}

// The colour of every character, "-" where there is none.
std::string colors(const NSAttributedString& s) {
    std::string out;
    // One letter per UTF-16 unit, so the result lines up with the text as long as colours are
    // single letters and the text is ASCII.
    for (uint64_t i = 0; i < s.length(); ++i) out += colorAt(s, i);
    return out;
}

TEST_F(AttributedStringGuardTest, MakingAndReadingCutBack) {
    const char* none = nullptr;
    EXPECT_EQ(g::initWithString(none), std::nullopt);
    EXPECT_EQ(g::initMutableWithString(std::optional<std::string>()), std::nullopt);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(g::initWithString("abc"));
    EXPECT_EQ(g::initWithString("abc")->string(), "abc");
    auto m = g::initMutableWithString("abcde");  // absent attributes: none
    ASSERT_TRUE(m);
    EXPECT_EQ(colors(*m), "-----");

    NSAttributedString s("abcdef");
    struct Case {
        NSRange range;
        std::optional<std::string> expected;
    };
    // The same rule as for plain strings: {4, 10} is cut to the two characters left, {6, 0} is
    // empty, and {6, 1} starts at the end and asks for more, so nothing comes back.
    const Case cases[] = {{{4, 10}, "ef"}, {{6, 1}, std::nullopt}, {{6, 0}, ""}, {{0, 2}, "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(g::detail::describeRange(c.range));
        auto sub = g::attributedSubstringFromRange(s, c.range);
        // Presence is compared first and ends the test on a mismatch, so *c.expected below is read
        // only when it holds a value.
        ASSERT_EQ(sub.has_value(), c.expected.has_value());
        if (sub) {
            EXPECT_EQ(sub->string(), *c.expected);
        }
    }
    EXPECT_EQ(takeErrors(), Texts{});
}

// Covers adding, setting and removing attributes. A missing value, dictionary or name is logged
// and changes nothing; a range past the end is cut back silently. What the operations return is
// not looked at, only the colours and the log.
TEST_F(AttributedStringGuardTest, AttributeOperationsCheckValueThenRange) {
    using Op = std::function<bool(NSMutableAttributedString&)>;
    const NSAttributes blue{{NSForegroundColorAttributeName, std::string("b")}};
    struct Case {
        const char* name;
        Op op;
        std::string after;  // colours per character, from "rrrrr"
        Texts log;
    };
    const Case cases[] = {
        {"add nil value",
         [](auto& s) {
             return g::addAttribute(s, NSForegroundColorAttributeName, std::any(), {1, 2});
         },
         "rrrrr",
         {"vsa_addAttribute:value:range: value is nil"}},
        {"add past the end",
         [](auto& s) {
             // Only two characters are left from index 3, so the length 9 shrinks to 2 and "rrrrr"
             // becomes "rrrbb".
             return g::addAttribute(s, NSForegroundColorAttributeName, std::string("b"), {3, 9});
         },
         "rrrbb",
         {}},
        {"add from the end",
         [](auto& s) {
             // Starting at the end leaves nothing to colour, which is neither a change nor an
             // error.
             return g::addAttribute(s, NSForegroundColorAttributeName, std::string("b"), {5, 1});
         },
         "rrrrr",
         {}},
        {"add nil value, empty range",
         [](auto& s) {
             // The value is missing here too, yet nothing is logged: the empty range ends the call
             // quietly, while the same missing value with {1, 2} is reported.
             return g::addAttribute(s, NSForegroundColorAttributeName, std::any(), {1, 0});
         },
         "rrrrr",
         {}},
        {"add dictionary nil",
         [](auto& s) {
             return g::addAttributes(s, nullptr, {0, 5});
         },
         "rrrrr",
         {"vsa_addAttributes:range: attrs is nil"}},
        {"add dictionary past the end",
         [&](auto& s) {
             return g::addAttributes(s, &blue, {4, 3});
         },
         "rrrrb",
         {}},
        {"set nil",
         [](auto& s) {
             // The expected message has two spaces before "attrs", where the one for adding has a
             // single space. Logs are compared exactly, so the spacing counts.
             return g::setAttributes(s, nullptr, {0, 2});
         },
         "rrrrr",
         {"vsa_setAttributes:range:  attrs is nil"}},
        {"set",
         [&](auto& s) {
             return g::setAttributes(s, &blue, {0, 2});
         },
         "bbrrr",
         {}},
        {"remove nil name",
         [](auto& s) {
             return g::removeAttribute(s, nullptr, {0, 5});
         },
         "rrrrr",
         {"vsa_removeAttribute:range:  name is nil"}},
        {"remove past the end",
         [](auto& s) {
             // From index 2 the length 100 is cut to 3, leaving "rr---".
             return g::removeAttribute(s, NSForegroundColorAttributeName, {2, 100});
         },
         "rr---",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All five characters start out red as "r", so any letter that differs afterwards is the
        // operation's doing.
        NSMutableAttributedString s("abcde", {{NSForegroundColorAttributeName, std::string("r")}});
        c.op(s);
        EXPECT_EQ(s.string(), "abcde");
        EXPECT_EQ(colors(s), c.after);
        EXPECT_EQ(takeErrors(), c.log);
    }
}

TEST_F(AttributedStringGuardTest, TextEditsCutBackAndRefuseAbsentReplacements) {
    const char* none = nullptr;
    const NSAttributedString* noAttributed = nullptr;
    const NSAttributedString xy("XY", {{NSForegroundColorAttributeName, std::string("x")}});
    using Op = std::function<bool(NSMutableAttributedString&)>;
    struct Case {
        const char* name;
        Op op;
        bool changed;
        std::string after;
        Texts log;
    };
    const Case cases[] = {
        // Unlike a mutable string, a range past the end is cut back.
        {"delete past the end",
         [](auto& s) {
             // 3 + 5 passes the length 5, so the range is cut to {3, 2} and "abc" remains. The
             // same range on a mutable string is refused and logged.
             return g::deleteCharactersInRange(s, {3, 5});
         },
         true,
         "abc",
         {}},
        {"delete from the end",
         [](auto& s) {
             // Nothing is left to delete from the end, so the call reports no change but logs no
             // error.
             return g::deleteCharactersInRange(s, {5, 1});
         },
         false,
         "abcde",
         {}},
        {"replace past the end",
         [](auto& s) {
             // Cut to {2, 3}: "cde" is replaced and "ab" stays in front.
             return g::replaceCharactersInRange(s, {2, 10}, "XY");
         },
         true,
         "abXY",
         {}},
        {"replace nil",
         [&](auto& s) {
             return g::replaceCharactersInRange(s, {0, 1}, none);
         },
         false,
         "abcde",
         {"vsa_replaceCharactersInRange:withString:  str is nil"}},
        {"replace nil, bad range too",
         [&](auto& s) {
             // The start 9 is out of range as well, but the missing replacement is what gets
             // reported.
             return g::replaceCharactersInRange(s, {9, 1}, none);
         },
         false,
         "abcde",
         {"vsa_replaceCharactersInRange:withString:  str is nil"}},
        {"insert at the end",
         [](auto& s) {
             // An empty range at the length is a valid place to insert, so this appends.
             return g::replaceCharactersInRange(s, {5, 0}, "!");
         },
         true,
         "abcde!",
         {}},
        {"replace attributed past the end",
         [&](auto& s) {
             return g::replaceCharactersInRange(s, {3, 7}, xy);
         },
         true,
         "abcXY",
         {}},
        {"replace attributed nil",
         [&](auto& s) {
             // The attributed form is expected to log the same "withString:" text as the plain
             // one.
             return g::replaceCharactersInRange(s, {0, 1}, noAttributed);
         },
         false,
         "abcde",
         {"vsa_replaceCharactersInRange:withString:  str is nil"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSMutableAttributedString s("abcde");
        EXPECT_EQ(c.op(s), c.changed);
        EXPECT_EQ(s.string(), c.after);
        EXPECT_EQ(takeErrors(), c.log);
    }
    // The attributed replacement keeps its own attributes.
    NSMutableAttributedString s("abcde");
    // The cut range {3, 2} takes "de" away. The first three characters stay without colour and the
    // inserted X and Y bring their own "x".
    g::replaceCharactersInRange(s, {3, 7}, &xy);
    EXPECT_EQ(colors(s), "---xx");
}

}  // namespace
