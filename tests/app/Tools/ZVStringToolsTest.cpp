/*
 * Checks the string helpers: password, phone and name rules, null handling, encoding, query
 * parsing, and the measuring of text. Measuring is tested twice, first with a recording measurer
 * in place of the text engine, which shows the arguments the helpers pass on, then with the engine
 * and its fonts, which shows how heights and widths relate.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Testing/Harness.h"
#include "platform/CoreText/TextTestSupport.h"
#include "app/Tools/ZVStringTools.h"

namespace {

class ZVStringToolsTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

TEST_F(ZVStringToolsTest, PasswordRule) {
    struct Case {
        const char* password;
        bool legal;
    };
    // A legal password has 8 to 16 characters and mixes at least two of three kinds: letters,
    // digits, and everything else. abc1234 has two kinds but 7 characters; abcdefgh12345678 passes
    // at 16, and one more digit fails.
    const Case cases[] = {
        {"abcdefgh", false},           // letters only
        {"12345678", false},           // digits only
        {"!@#$%^&*", false},           // others only
        {"(((())))", false},           // brackets are others too
        {"abcd1234", true},            // letters and digits
        {"abcd!@#$", true},            // letters and others
        {"1234(())", true},            // digits and brackets
        {"1234    ", true},            // digits and spaces
        {"1234中文字符", true},        // digits and Chinese
        {"abc1234", false},            // 7
        {"abcdefgh123456789", false},  // 17
        {"abcdefgh12345678", true},    // 16
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judgePassWordLegal(c.password), c.legal) << c.password;
    }
}

TEST_F(ZVStringToolsTest, SmallTextChecks) {
    struct Case {
        const char* text;
        bool phone, shouldAlpha;
    };
    // A phone number is exactly 11 ASCII digits, so the fullwidth digits fail although there are
    // 11 of them. shouldAlpha is false for letters alone and for empty text; a single digit after
    // the letters makes it true.
    const Case cases[] = {
        {"13800138000", true, true},   {"1380013800", false, true},
        {"138001380000", false, true}, {"1380013800a", false, true},
        {"abcXYZ", false, false},      {"", false, false},
        {"abc1", false, true},         {"１３８００１３８０００", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPhoneNumber(c.text), c.phone) << c.text;
        EXPECT_EQ(deptPassInputShouldAlpha(c.text), c.shouldAlpha) << c.text;
    }

    // In spite of its name, the function returns true for a string with content and false for
    // null, empty or a value that is not a string. A single space counts as content.
    EXPECT_FALSE(handleStringIsNull(JsonValue(5)));
    EXPECT_FALSE(handleStringIsNull(JsonValue("")));
    EXPECT_FALSE(handleStringIsNull(JsonValue(nullptr)));
    EXPECT_TRUE(handleStringIsNull(JsonValue(" ")));
    EXPECT_FALSE(handleStringIsNull(std::optional<std::string>()));
    EXPECT_FALSE(handleStringIsNull(std::optional<std::string>("")));
    EXPECT_TRUE(handleStringIsNull(std::optional<std::string>(" ")));
    EXPECT_EQ(ensureNotNullWithString(JsonValue(5)), "");
    EXPECT_EQ(ensureNotNullWithString(JsonValue("x")), "x");
    EXPECT_EQ(ensureNotNullWithString(std::optional<std::string>()), "");
}

TEST_F(ZVStringToolsTest, NameFormsAndConversions) {
    struct Case {
        const char* in;
        const char* shortName;
    };
    // Lengths count UTF-16 units: an emoji is two.
    const Case names[] = {{"张三", "张三"},
                          {"欧阳娜娜", "欧阳"},
                          {"Al", "Al"},
                          {"Alice", "Al"},
                          {"👍", "👍"},
                          {"👍x", "👍"},
                          {"", ""},
                          {"A", "A"},
                          // a cut inside a surrogate pair keeps the pair
                          {"a👍b", "a👍"}};
    // The cut falls after two units. For a👍b that is between the halves of the emoji, so three
    // units are kept.
    for (const auto& c : names) EXPECT_EQ(relaodUserName(c.in), c.shortName) << c.in;

    struct Letter {
        std::optional<std::string> in;
        const char* first;
    };
    // The result is the first letter of the romanised text, in upper case, with its tone mark if
    // that letter carries one: 欧 gives Ō, while 张 gives a plain Z. Nil and empty text both give #.
    const Letter letters[] = {{"张三", "Z"}, {"alice", "A"}, {"", "#"},    {std::nullopt, "#"},
                              {"123", "1"},  {"欧阳", "Ō"},  {"安然", "Ā"}};
    for (const auto& c : letters) {
        EXPECT_EQ(stringFristCharWithString(c.in), c.first) << c.in.value_or("(nil)");
    }

    EXPECT_EQ(stringToLower("AbC-É"), "abc-É");
    EXPECT_EQ(base64EncodeString("M123456789"), "TTEyMzQ1Njc4OQ==");
    EXPECT_EQ(base64EncodeString(""), "");
    // One trailing comma is dropped, except when the comma is the whole text.
    EXPECT_EQ(deleteStringWith("a,b,"), "a,b");
    EXPECT_EQ(deleteStringWith(","), ",");
    EXPECT_EQ(deleteStringWith("a,b"), "a,b");
}

TEST_F(ZVStringToolsTest, QueryTextToDictionary) {
    struct Case {
        const char* in;
        std::optional<JsonValue> out;
    };
    // A repeated name turns its value into an array in order of arrival. A bare name on its own
    // gives no result, but next to another pair it becomes its own value, as in a&b=2. With two
    // equals signs the last piece wins. A pair whose percent code cannot be decoded is left out,
    // and if no pair remains the result is nullopt.
    const Case cases[] = {
        {"x?a=1&a=2&b=3", JsonValue{{"a", {"1", "2"}}, {"b", "3"}}},
        {"x?a=1&a=2&a=3", JsonValue{{"a", {"1", "2", "3"}}}},
        {"x?a", std::nullopt},
        {"x", std::nullopt},
        {"x?a=1", JsonValue{{"a", "1"}}},
        {"x?a&b=2", JsonValue{{"a", "a"}, {"b", "2"}}},
        {"x?a=b=c", JsonValue{{"a", "c"}}},
        {"x?n%20m=%E4%B8%AD&bad=%zz", JsonValue{{"n m", "中"}}},
        {"x?bad=%zz", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getURLParameters(c.in), c.out) << c.in;
    }
}

// Stands in for the text engine: it keeps the arguments of each call in order and answers with a
// made-up size, 10.5 per byte wide and 17.25 high. The two numbers are unlike enough to show which
// side of the size a helper returns.
class RecordingMeasurer : public ZVTextMeasurer {
  public:
    struct Call {
        std::string text;
        double fontSize, maxWidth, maxHeight;
    };
    std::vector<Call> calls;
    ZVTextSize boundingSize(const std::string& text, double fontSize, double maxWidth,
                            double maxHeight) override {
        calls.push_back({text, fontSize, maxWidth, maxHeight});
        return {10.5 * static_cast<double>(text.size()), 17.25};
    }
};

TEST_F(ZVStringToolsTest, MeasurementGoesThroughTheTextEngineWithItsDefaults) {
    auto measurer = std::make_shared<RecordingMeasurer>();
    setZVTextMeasurer(measurer);

    // Zero for the font size and the limit asks for the defaults, 14 and 20. The third argument
    // limits the width when measuring height and the height when measuring width; the other side
    // is left unlimited.
    EXPECT_DOUBLE_EQ(stringWithStirng(std::string("abc"), 0, 0), 17.25);
    EXPECT_DOUBLE_EQ(textWidthWithStirng(std::nullopt, 16, 0), 0);
    EXPECT_DOUBLE_EQ(textWidthWithStirng(std::string("ab"), 16, 30), 21);
    ASSERT_EQ(measurer->calls.size(), 3u);
    const auto& h = measurer->calls[0];
    EXPECT_EQ(h.text, "abc");
    EXPECT_EQ(h.fontSize, 14);
    EXPECT_EQ(h.maxWidth, 20);
    EXPECT_EQ(h.maxHeight, kZVUnlimitedExtent);
    const auto& w = measurer->calls[1];
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.fontSize, 16);
    EXPECT_EQ(w.maxWidth, kZVUnlimitedExtent);
    EXPECT_EQ(w.maxHeight, 20);
    EXPECT_EQ(measurer->calls[2].maxHeight, 30);
}

// The text engine with the pinned fonts of the repository's resources.
class ZVStringMeasureTest : public texttest::TextTest {};

TEST_F(ZVStringMeasureTest, HeightsGrowAsTheWidthNarrows) {
    const std::string texts[] = {
        "群公告：今晚八点在会议室开会，请大家准时参加，不要迟到。",
        "Please remember to bring the quarterly report to the meeting tonight.",
        "混合 mixed 文本 with emoji 😀👍🏽 and numbers 1234567890",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const double oneLine = stringWithStirng(text, 14, 10000);
        EXPECT_GT(oneLine, 14);
        EXPECT_LT(oneLine, 14 * 2);
        // A wider box never needs more height; a narrow one wraps onto more lines.
        double previous = 0;
        // The widths must run from wide to narrow, since each height is compared with the one
        // before.
        for (double width : {10000.0, 400.0, 200.0, 120.0, 60.0}) {
            const double h = stringWithStirng(text, 14, width);
            EXPECT_GE(h, previous) << width;
            previous = h;
        }
        // At width 60 the text takes at least three lines; the 1 leaves a little room for
        // rounding.
        EXPECT_GE(stringWithStirng(text, 14, 60), 3 * oneLine - 1);
        // The same text in a bigger font needs more room both ways.
        EXPECT_GT(stringWithStirng(text, 20, 120), stringWithStirng(text, 14, 120));
        EXPECT_GT(textWidthWithStirng(text, 20, 30), textWidthWithStirng(text, 14, 30));
    }
}

TEST_F(ZVStringMeasureTest, WidthsOfOneLine) {
    const double one = textWidthWithStirng(std::string("中"), 16, 30);
    const double four = textWidthWithStirng(std::string("中文测试"), 16, 30);
    EXPECT_NEAR(one, 16, 1);  // an ideograph is about one em
    EXPECT_NEAR(four, 4 * one, 0.5);
    // The width measure is one line: its width is what a wide box's height
    // measure fits on one line.
    const std::string sentence = "A sentence that stays on one line";
    const double width = textWidthWithStirng(sentence, 14, 20);
    EXPECT_GT(width, 100);
    // Rounding up keeps the box from being a fraction narrower than the line, which could force a
    // wrap.
    EXPECT_NEAR(stringWithStirng(sentence, 14, std::ceil(width)),
                stringWithStirng(sentence, 14, 10000), 0.01);
    EXPECT_GT(stringWithStirng(sentence, 14, width / 2), stringWithStirng(sentence, 14, 10000));
    // Defaults: font size 0 is 14, a missing text is empty.
    EXPECT_DOUBLE_EQ(textWidthWithStirng(sentence, 0, 20), width);
    EXPECT_EQ(textWidthWithStirng(std::nullopt, 14, 20), 0);
}

}  // namespace
