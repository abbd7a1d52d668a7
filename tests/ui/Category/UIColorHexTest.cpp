// The three hex parsers side by side on the same inputs, so a change that
// merges their grammars (trimming, prefixes, pairs against one number,
// precision, alpha handling) shows as a table row that differs; plus the
// integer forms, HEXString and colorComponentFrom.
#include "ui/Category/UIColorHex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct RGBA {
    double r, g, b, a;
};

// Channels exactly as each parser computes them.
RGBA d(int r, int g, int b, double a = 1) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
}
RGBA f(int r, int g, int b, double a = 1) {
    return {double(float(r) / 255.0f), double(float(g) / 255.0f), double(float(b) / 255.0f), a};
}

void expectColor(const UIColor& c, const RGBA& want, const std::string& row) {
    CGFloat r, g, b, a;
    c.getRed(&r, &g, &b, &a);
    EXPECT_DOUBLE_EQ(r, want.r) << row;
    EXPECT_DOUBLE_EQ(g, want.g) << row;
    EXPECT_DOUBLE_EQ(b, want.b) << row;
    if (std::isnan(want.a))
        EXPECT_TRUE(std::isnan(a)) << row;
    else
        EXPECT_DOUBLE_EQ(a, want.a) << row;
}

// Console lines parser A wrote while `fn` ran.
template <class F>
std::vector<std::string> consoleLines(F&& fn) {
    ::testing::internal::CaptureStderr();
    fn();
    const std::string out = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = out.find("] ", at)) != std::string::npos) {
        at += 2;
        const size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end;
    }
    return lines;
}

const std::string kFormat = kUIColorHexFormatLine;
const std::string kAlpha = kUIColorHexAlphaLine;

TEST(UIColorHexTest, TheThreeParsersOnTheSameStrings) {
    struct Row {
        std::string input;
        RGBA a;                             // ColorWithHexString
        std::vector<std::string> aConsole;  // what A writes
        RGBA b;                             // colorWithHexString
        RGBA c;                             // colorWithHTMLPattern
    };
    const RGBA black = d(0, 0, 0);
    const std::vector<Row> rows = {
        {"#F5F5F9", d(245, 245, 249), {}, f(245, 245, 249), f(245, 245, 249)},
        {"F06701", d(0xF0, 0x67, 0x01), {}, f(0xF0, 0x67, 0x01), f(0xF0, 0x67, 0x01)},
        {"0XF06701", d(0xF0, 0x67, 0x01), {}, f(0xF0, 0x67, 0x01), f(0xF0, 0x67, 0x01)},
        {"0xf06701", d(0xF0, 0x67, 0x01), {}, f(0xF0, 0x67, 0x01), f(0xF0, 0x67, 0x01)},
        {"#FFF", black, {kFormat}, black, black},
        {"#FFFFFFFF", black, {kFormat}, black, black},
        {"", black, {kFormat}, black, black},
        // Only B trims.
        {" #FFFFFF\n", black, {kFormat}, f(255, 255, 255), black},
        // A reads one number up to the G; B and C read pairs, "5G" as 5.
        {"#12345G", d(0x01, 0x23, 0x45), {}, f(0x12, 0x34, 0x05), f(0x12, 0x34, 0x05)},
        // B drops "0X" and then "#"; A and C drop one prefix only.
        {"0X#123456", black, {kFormat}, f(0x12, 0x34, 0x56), black},
        // Six digits that do not read leave A's channels at 0, silently.
        {"#zzzzzz", black, {}, black, black},
        // Lengths count UTF-16 units: five characters is too short for all.
        {"#中文中文", black, {kFormat}, black, black},
    };
    for (const Row& row : rows) {
        UIColor a;
        EXPECT_EQ(consoleLines([&] { a = ColorWithHexString(row.input); }), row.aConsole)
            << row.input;
        expectColor(a, row.a, "A " + row.input);
        expectColor(colorWithHexString(row.input), row.b, "B " + row.input);
        expectColor(colorWithHTMLPattern(row.input), row.c, "C " + row.input);
    }
}

TEST(UIColorHexTest, AlphaIsCheckedLoggedClampedOrPassedOnByParser) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::string input;
        double alpha;
        RGBA a;
        std::vector<std::string> aConsole;
        RGBA b;
        RGBA c;
    };
    const std::vector<Row> rows = {
        {"#FF0000", 1.5, d(255, 0, 0, 1), {kAlpha}, f(255, 0, 0, 1.5), f(255, 0, 0, 1)},
        {"#FF0000", 0.0, d(255, 0, 0, 0), {}, f(255, 0, 0, 0), f(255, 0, 0, 0)},
        {"#FF0000", -0.5, d(255, 0, 0, 1), {kAlpha}, f(255, 0, 0, -0.5), f(255, 0, 0, 0)},
        {"#000000", 2.0, d(0, 0, 0, 1), {kAlpha}, f(0, 0, 0, 2.0), f(0, 0, 0, 1)},
        {"#FF0000", nan, d(255, 0, 0, 1), {kAlpha}, f(255, 0, 0, nan), f(255, 0, 0, 0)},
        // A bad string keeps A's resolved alpha; B and C are opaque black.
        {"#FFF", 0.5, d(0, 0, 0, 0.5), {kFormat}, d(0, 0, 0, 1), d(0, 0, 0, 1)},
        {"#FFF", 3.0, d(0, 0, 0, 1), {kFormat, kAlpha}, d(0, 0, 0, 1), d(0, 0, 0, 1)},
    };
    for (const Row& row : rows) {
        const std::string name = row.input + " alpha " + std::to_string(row.alpha);
        UIColor a;
        EXPECT_EQ(consoleLines([&] { a = ColorWithHexString(row.input, row.alpha); }), row.aConsole)
            << name;
        expectColor(a, row.a, "A " + name);
        expectColor(colorWithHexString(row.input, float(row.alpha)), row.b, "B " + name);
        expectColor(colorWithHTMLPattern(row.input, row.alpha), row.c, "C " + name);
    }
}

TEST(UIColorHexTest, IntegerAndChannelForms) {
    expectColor(colorWithHex(0xAB123456), d(0x12, 0x34, 0x56), "top byte ignored");
    expectColor(colorWithHex(0x00FF00, 0.25), d(0, 255, 0, 0.25), "alpha as given");
    expectColor(colorWithWholeRed(255, 127.5, 0), {1, 0.5, 0, 1}, "whole channels");
    expectColor(colorWithWholeRed(0, 0, 0, 7), {0, 0, 0, 7}, "alpha unchecked");
}

TEST(UIColorHexTest, HEXStringTruncatesChannelsAndSpreadsGrey) {
    struct Row {
        UIColor color;
        std::string hex;
    };
    const std::vector<Row> rows = {
        {UIColor(1.0, 0.5, 0.0, 1), "#FF7F00"},
        {UIColor::colorWithWhite(1.0, 1), "#FFFFFF"},
        {UIColor::colorWithWhite(0.0, 0.0), "#000000"},
        {UIColor(0.999, 0.0, 1.0, 0.3), "#FE00FF"},
        {ColorWithHexString("#F5F5F9"), "#F5F5F9"},
    };
    for (const Row& row : rows) EXPECT_EQ(HEXString(row.color), row.hex);
}

TEST(UIColorHexTest, ComponentFromDoublesAnyPieceThatIsNotTwoLong) {
    struct Row {
        std::string text;
        uint64_t start, length;
        double value;
    };
    const std::vector<Row> rows = {
        {"#abc", 1, 1, 0xaa / 255.0},
        {"#abcdef", 3, 2, 0xcd / 255.0},
        {"#abc", 1, 3, 0xabcabc / 255.0},
        {"#xyz", 1, 1, 0},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(colorComponentFrom(row.text, row.start, row.length), row.value)
            << row.text << " " << row.start << "+" << row.length;
}

}  // namespace
