/*
 * Checks text layout from wrapping and truncation through hit testing to drawn pixels. A test
 * typically builds a TextLayout from text, attributes and options, then reads its lines, boxes or
 * frames. Widths mostly come from laying out a probe string on one unbounded line, so the expected
 * breaks follow the font's real metrics. Line ranges count UTF-16 units while the strings are
 * UTF-8, which is why text is cut and measured with the utf16 helpers. Drawing tests render into a
 * Canvas and compare the ink found there with the box the layout reported.
 */
#include "CoreText/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/NSStringUtil.h"
#include "UIKit/Text/NSTextAttachment.h"
#include "platform/CoreText/TextTestSupport.h"

namespace {
using texttest::Canvas;
using texttest::TextTest;

// The default size matters to tests with literal positions: an ideograph at 17 is 17 points wide,
// so the third one on a line starts at 34.
NSAttributes fontAttrs(CGFloat size = 17) {
    return {{NSFontAttributeName, UIFont::systemFontOfSize(size)}};
}

// Zero lines means no cap, and an empty mode leaves the choice to the layout. The height is
// unbounded, so only the width and the line cap limit the result unless a test changes the options
// afterwards.
TextLayoutOptions within(CGFloat width, int64_t lines = 0,
                         std::optional<NSLineBreakMode> mode = std::nullopt) {
    TextLayoutOptions o;
    o.size = CGSizeMake(width, CGFLOAT_MAX);
    o.numberOfLines = lines;
    o.lineBreakMode = mode;
    return o;
}

// The text of each visible line.
std::vector<std::string> lineTexts(const TextLayout& layout, std::string_view text) {
    std::vector<std::string> out;
    // Ranges are in UTF-16 units, so byte offsets into the string would cut CJK text in the wrong
    // place. A line's range keeps its trailing space but leaves out the newline that ended it.
    for (const auto& line : layout.lines())
        out.push_back(utf16Substring(text, line.range.location, line.range.length));
    return out;
}

// With no width limit nothing wraps, so a text without newlines gives its full advance width. The
// size must match that of the layout it is compared with.
CGFloat oneLineWidth(std::string_view text, CGFloat size = 17) {
    return TextLayout(text, fontAttrs(size), within(CGFLOAT_MAX)).usedSize().width;
}

// --- Wrapping ---------------------------------------------------------------

struct WrapCase {
    // Becomes the test's name suffix, so it has to be unique within the suite and made of letters
    // and digits.
    const char* name;
    const char* text;
    // The line width, in widths of the probe text on one line.
    const char* probe;
    // Empty means the layout's default, which these cases expect to break at words.
    std::optional<NSLineBreakMode> mode;
    std::vector<std::string> lines;
};

// TextTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WrapTest : public TextTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, BreaksWhereExpected) {
    const WrapCase& c = GetParam();
    // Half a point of slack lets the probe itself fit despite rounding, while being too little for
    // another character. With the probe "hello worl" the word "world" just misses and moves down
    // whole.
    const CGFloat width = oneLineWidth(c.probe) + 0.5;
    TextLayout layout(c.text, fontAttrs(), within(width, 0, c.mode));
    EXPECT_EQ(lineTexts(layout, c.text), c.lines);
    // The line "one two " must fit a width made for "one two", so the space hanging at the break
    // counts in the range but not in the box.
    for (const auto& line : layout.lines()) EXPECT_LE(line.rect.size.width, width + 0.01);
}

// In the Newlines case the probe is wider than any paragraph, so only the newlines break; the two
// in a row leave an empty line between "cd" and "ef".
INSTANTIATE_TEST_SUITE_P(
    Text, WrapTest,
    ::testing::Values(
        // Latin words stay whole: the break is at the space before the word
        // that does not fit.
        WrapCase{
            "LatinWords", "hello world again", "hello worl", {}, {"hello ", "world ", "again"}},
        WrapCase{
            "LatinTwoPerLine", "one two three four", "one two", {}, {"one two ", "three ", "four"}},
        // A word longer than the line is broken between characters.
        WrapCase{"LongWord", "1234567890", "1234", {}, {"1234", "5678", "90"}},
        // CJK breaks between any two ideographs.
        WrapCase{"CJK", "一二三四五六七八九十", "一二三四", {}, {"一二三四", "五六七八", "九十"}},
        WrapCase{"CJKPunctuation", "你好，世界。再见", "你好，世", {}, {"你好，世", "界。再见"}},
        // Mixed: a Latin word after CJK moves whole to the next line.
        WrapCase{"Mixed", "你好hello世界", "你好hel", {}, {"你好", "hello世", "界"}},
        // Hard line breaks always end a line.
        WrapCase{"Newlines", "ab\ncd\n\nef", "abcdefgh", {}, {"ab", "cd", "", "ef"}},
        // Char wrapping breaks inside words.
        WrapCase{"CharWrap",
                 "hello world",
                 "hello w",
                 NSLineBreakMode::ByCharWrapping,
                 {"hello w", "orld"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A word far longer than a line, alone or after other words, wraps by
// characters into full lines; nothing is cut or lost and every line fits.
struct LongRunCase {
    const char* name;
    std::string prefix;  // words before the run, on a line of their own
    std::string piece;   // repeated to make the run
    size_t repeat;
};

class LongRunTest : public TextTest, public ::testing::WithParamInterface<LongRunCase> {};

TEST_P(LongRunTest, WrapsByCharacterIntoFullLines) {
    const LongRunCase& c = GetParam();
    std::string run;
    for (size_t i = 0; i < c.repeat; ++i) run += c.piece;
    // The prefix ends in a space, so the run can start on a fresh line and the prefix is left
    // alone on the first one.
    const std::string text = c.prefix + run;
    const CGFloat width = 226;
    TextLayout layout(text, fontAttrs(16), within(width));
    const auto& lines = layout.lines();
    // At least three lines are needed for the fullness check below to have a full line to look at,
    // even when the prefix takes the first.
    ASSERT_GT(lines.size(), 2u);
    // The lines follow each other over the whole text.
    uint64_t next = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.range.location, next);
        // The end of one line is the required start of the next, which rules out gaps and
        // overlaps. This holds because the text has no newline; a newline would lie between two
        // ranges.
        next = line.range.max();
        EXPECT_LE(line.rect.size.width, width + 0.01);
    }
    EXPECT_EQ(next, utf16Length(text));
    // Index of the first line that belongs to the run; the prefix line is shorter and would fail
    // the fullness check.
    const size_t first = c.prefix.empty() ? 0 : 1;
    if (first) {
        EXPECT_EQ(utf16Substring(text, 0, lines[0].range.length), c.prefix);
    }
    // Lines of the run are full: their next character would not have fitted
    // (looked at on a spread of lines, each measured on its own).
    const size_t step = std::max<size_t>(1, lines.size() / 16);
    // The last line is left out, as it holds whatever remains and need not be full.
    for (size_t i = first; i + 1 < lines.size(); i += step) {
        const std::string next = utf16Substring(text, lines[i + 1].range.location, 1);
        const std::string line =
            utf16Substring(text, lines[i].range.location, lines[i].range.length);
        // Size 16 has to match the layout above, or the two widths would not be comparable.
        EXPECT_GT(oneLineWidth(line + next, 16), width) << "line " << i;
    }
}

// The accented piece is a letter plus a combining mark, two UTF-16 units, so 3 * 1024 pieces make
// 6144 units and the run has places where a break would split a cluster.
INSTANTIATE_TEST_SUITE_P(TextLayout, LongRunTest,
                         ::testing::Values(LongRunCase{"Latin64KiB", "", "x", 64 * 1024},
                                           LongRunCase{"AfterWords", "hi there ", "x", 8 * 1024},
                                           LongRunCase{"AccentedLetters", "", "e\u0301", 3 * 1024},
                                           LongRunCase{"Digits", "", "0123456789", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, EmojiSequencesStayWholeUnderCharWrapping) {
    // A family (four people joined by ZWJ, 11 UTF-16 units), a thumb with a
    // skin tone (4 units) and a flag (4 units), on lines narrower than one emoji.
    const std::string text = "👨‍👩‍👧‍👦👍🏽🇨🇳";
    // Nothing fits in 5 points, yet each line must still take one whole cluster; otherwise the
    // layout could not advance or would split a sequence.
    TextLayout layout(text, fontAttrs(), within(5, 0, NSLineBreakMode::ByCharWrapping));
    ASSERT_EQ(layout.lineCount(), 3u);
    // Four people of two units each plus three joiners make 11. The thumb and its tone take 2 + 2,
    // and so do the two halves of the flag, so the next ranges start at 11 and 15.
    EXPECT_EQ(layout.lines()[0].range, NSMakeRange(0, 11));
    EXPECT_EQ(layout.lines()[1].range, NSMakeRange(11, 4));
    EXPECT_EQ(layout.lines()[2].range, NSMakeRange(15, 4));
    // Each is drawn with the colour face, as one glyph about an em wide.
    EXPECT_EQ(platform::testing::fontFamiliesUsed(layout),
              std::vector<std::string>{"Noto Color Emoji"});
    // The accepted widths run from about 12.8 to 28 points. A family drawn as four separate people
    // would be far wider and fail.
    for (const auto& line : layout.lines()) EXPECT_NEAR(line.rect.size.width, 17 * 1.2, 17 * 0.45);
}

TEST_F(TextTest, FallsBackPerClusterToThePinnedFaces) {
    // Latin and CJK from the CJK face, emoji from the colour face, Armenian
    // (which only DejaVu has) from the last fallback.
    TextLayout layout("abc中文😀Աբ", fontAttrs(), within(CGFLOAT_MAX));
    // The Latin and the CJK text share a face, so the two runs give a single entry.
    EXPECT_EQ(platform::testing::fontFamiliesUsed(layout),
              (std::vector<std::string>{"Noto Sans CJK SC", "Noto Color Emoji", "DejaVu Sans"}));
}

TEST_F(TextTest, LineRangesCoverTheTextAndRoundTripAstralCharacters) {
    const std::string text = "a😀b𠀀c 中文 x😀";
    const uint64_t length = utf16Length(text);
    // The probe is the start of the text itself, so at least one break falls after characters that
    // take two UTF-16 units.
    TextLayout layout(text, fontAttrs(), within(oneLineWidth("a😀b𠀀") + 0.5));
    ASSERT_GE(layout.lineCount(), 2u);
    uint64_t next = 0;
    for (const auto& line : layout.lines()) {
        // Spaces at a break stay inside a line's range, so the ranges join without gaps here.
        EXPECT_EQ(line.range.location, next);
        next = line.range.max();
    }
    EXPECT_EQ(next, length);

    // Every character's box leads back to its own index, and a box never
    // starts inside a surrogate pair.
    for (uint64_t i = 0; i < length; ++i) {
        const char16_t unit = utf16CharacterAt(text, i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // second half of a pair
        // A high surrogate asks for both its units, so the range never covers half a character.
        const uint64_t len = (unit >= 0xD800 && unit <= 0xDBFF) ? 2 : 1;
        auto rects = layout.rectsForRange(NSMakeRange(i, len));
        // A character cannot straddle two lines, so exactly one box is expected.
        ASSERT_EQ(rects.size(), 1u) << "index " << i;
        const CGRect r = rects[0];
        if (r.size.width <= 0) continue;  // a space swallowed at a break
        // The middle stays clear of the edges that neighbouring boxes share, where either index
        // could be the answer.
        const CGPoint middle{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
        EXPECT_EQ(layout.characterIndexAtPoint(middle), i) << "index " << i;
    }
}

TEST_F(TextTest, CharacterIndexAtPointClampsToTheVisibleText) {
    const std::string text = "ab\ncd";
    TextLayout layout(text, fontAttrs(), within(CGFLOAT_MAX));
    ASSERT_EQ(layout.lineCount(), 2u);
    EXPECT_EQ(layout.characterIndexAtPoint({-50, -50}), 0u);
    // The clamp goes to the last character, 'd' at index 4, and not to the text length of 5.
    EXPECT_EQ(layout.characterIndexAtPoint({1000, 1000}), 4u);
    const CGRect second = layout.lines()[1].rect;
    // The newline holds index 2 and belongs to neither line, so the second line begins at 3.
    EXPECT_EQ(layout.characterIndexAtPoint({0.5, second.origin.y + 1}), 3u);

    TextLayout empty("", fontAttrs(), within(100));
    // With no characters there is no index to clamp to, so the result is NSNotFound and not 0.
    EXPECT_EQ(empty.characterIndexAtPoint({0, 0}), NSNotFound);
    EXPECT_EQ(empty.lineCount(), 0u);
    EXPECT_EQ(empty.usedRect(), CGRectZero);
}

TEST_F(TextTest, RectsForRangeSpanLines) {
    const std::string text = "一二三四五六";
    // Three ideographs fit on a line, so the range of two starting at index 2 crosses the break
    // and needs one box per line.
    TextLayout layout(text, fontAttrs(), within(oneLineWidth("一二三") + 0.5));
    ASSERT_EQ(layout.lineCount(), 2u);
    auto rects = layout.rectsForRange(NSMakeRange(2, 2));  // "三" and "四"
    ASSERT_EQ(rects.size(), 2u);
    // Two ideographs of 17 points come before this one: 2 * 17 = 34.
    EXPECT_NEAR(rects[0].origin.x, 34, 0.5);
    EXPECT_NEAR(rects[0].size.width, 17, 0.5);
    EXPECT_EQ(rects[0].origin.y, layout.lines()[0].rect.origin.y);
    EXPECT_NEAR(rects[1].origin.x, 0, 0.01);
    EXPECT_EQ(rects[1].origin.y, layout.lines()[1].rect.origin.y);
    // An empty range gives no boxes at all, not one of zero width.
    EXPECT_TRUE(layout.rectsForRange(NSMakeRange(1, 0)).empty());
}

// --- Line limits, truncation and clipping -------------------------------------

TEST_F(TextTest, NumberOfLinesCapsWrappedText) {
    const std::string text = "one two three four five six seven";
    const CGFloat width = oneLineWidth("one two") + 0.5;
    TextLayout all(text, fontAttrs(), within(width));
    TextLayout two(text, fontAttrs(), within(width, 2));
    ASSERT_GT(all.lineCount(), 2u);
    ASSERT_EQ(two.lineCount(), 2u);
    // A line cap alone drops the remaining lines without marking anything as truncated; an
    // ellipsis needs a truncating mode or option.
    EXPECT_FALSE(two.isTruncated());
    // The cap must not move the breaks, so the second line matches the one from the uncapped
    // layout.
    EXPECT_EQ(two.lines()[1].range, all.lines()[1].range);
    // The used height ends at the bottom of the last visible line and leaves out the hidden ones.
    EXPECT_DOUBLE_EQ(two.usedSize().height,
                     all.lines()[1].rect.origin.y + all.lines()[1].rect.size.height);
}

struct TruncationCase {
    const char* name;
    NSLineBreakMode mode;
    // Added to the default options, not put in their place.
    NSStringDrawingOptions options;
    int64_t lines;
    size_t expectLines;
};

class TruncationTest : public TextTest, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(TruncationTest, LastVisibleLineGetsAnEllipsis) {
    const TruncationCase& c = GetParam();
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    // Three words of the sentence fit per line at most, so the text overflows even the three-line
    // case.
    TextLayoutOptions o = within(oneLineWidth("The quick brown") + 0.5, c.lines, c.mode);
    o.options |= c.options;
    TextLayout layout(text, fontAttrs(), o);
    ASSERT_EQ(layout.lineCount(), c.expectLines);
    // Lines before the last visible one wrap normally and carry no ellipsis.
    for (size_t i = 0; i + 1 < layout.lineCount(); ++i) EXPECT_FALSE(layout.lines()[i].truncated);
    EXPECT_TRUE(layout.lines().back().truncated);
    EXPECT_LE(layout.usedSize().width, o.size.width + 0.01);
    // The truncated line stands for the rest of the text.
    EXPECT_EQ(layout.lines().back().range.max(), utf16Length(text));

    // Text that fits is left alone.
    TextLayout fits("The quick", fontAttrs(), o);
    EXPECT_FALSE(fits.isTruncated());
}

// The word-wrapping case gets its ellipsis from the drawing option, while the others get it from
// the mode.
INSTANTIATE_TEST_SUITE_P(
    Text, TruncationTest,
    ::testing::Values(TruncationCase{"TailOneLine", NSLineBreakMode::ByTruncatingTail, 0, 1, 1},
                      TruncationCase{"HeadOneLine", NSLineBreakMode::ByTruncatingHead, 0, 1, 1},
                      TruncationCase{"MiddleOneLine", NSLineBreakMode::ByTruncatingMiddle, 0, 1, 1},
                      TruncationCase{"TailTwoLines", NSLineBreakMode::ByTruncatingTail, 0, 2, 2},
                      TruncationCase{"WordWrapTruncatesLastVisibleLine",
                                     NSLineBreakMode::ByWordWrapping,
                                     NSStringDrawingUsesLineFragmentOrigin |
                                         NSStringDrawingTruncatesLastVisibleLine,
                                     3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, TruncationCountsLinesAcrossParagraphs) {
    // The second line runs on into the paragraphs after it, then ends in "…".
    const std::string text = "first\nsecond\nthird\nfourth";
    TextLayout layout(text, fontAttrs(),
                      within(oneLineWidth("second thi"), 2, NSLineBreakMode::ByTruncatingTail));
    ASSERT_EQ(layout.lineCount(), 2u);
    EXPECT_EQ(lineTexts(layout, text)[0], "first");
    EXPECT_FALSE(layout.lines()[0].truncated);
    EXPECT_TRUE(layout.lines()[1].truncated);
    // "first" and its newline take indices 0 to 5, so the second line starts at 6. Its range then
    // covers the remaining 19 units, newlines included.
    EXPECT_EQ(layout.lines()[1].range, NSMakeRange(6, utf16Length(text) - 6));

    // When what follows fits, the line shows all of it.
    TextLayout fits(text, fontAttrs(), within(400, 2, NSLineBreakMode::ByTruncatingTail));
    ASSERT_EQ(fits.lineCount(), 2u);
    EXPECT_FALSE(fits.isTruncated());
    EXPECT_EQ(fits.lines()[1].range, NSMakeRange(6, utf16Length(text) - 6));
}

TEST_F(TextTest, TailTruncationDrawsAnEllipsisAtTheEnd) {
    // The same line with and without the last word: truncation keeps the
    // start and draws "…" where the cut text was.
    const std::string text = "一二三四五六七八九十";
    TextLayout cut(text, fontAttrs(),
                   within(oneLineWidth("一二三四") + 0.5, 1, NSLineBreakMode::ByTruncatingTail));
    ASSERT_TRUE(cut.isTruncated());
    auto shown = cut.rectsForRange(NSMakeRange(0, 1));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0].origin.x, 0, 0.01);
    // The canvas is much wider than the box of about 68 points, so ink running past the box would
    // show up.
    Canvas canvas(200, 40);
    cut.draw(canvas.cr, {0, 0});
    auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    // One extra point allows for antialiasing at the right edge.
    EXPECT_LE(ink->origin.x + ink->size.width, cut.usedSize().width + 1);
}

TEST_F(TextTest, HeightCapsVisibleLinesWhenTruncatingTheLastOne) {
    const std::string text = "one two three four five six";
    const CGFloat lineHeight = TextLayout("one", fontAttrs(), within(100)).usedSize().height;
    TextLayoutOptions o = within(oneLineWidth("one two") + 0.5);
    // Two whole lines fit and the third only by half, so the layout must stop at two; the height
    // then used is two lines, not 2.5.
    o.size.height = lineHeight * 2.5;
    o.options |= NSStringDrawingTruncatesLastVisibleLine;
    TextLayout layout(text, fontAttrs(), o);
    ASSERT_EQ(layout.lineCount(), 2u);
    EXPECT_TRUE(layout.lines()[1].truncated);
    EXPECT_NEAR(layout.usedSize().height, lineHeight * 2, 0.01);

    // Less than one line high: the first line still shows.
    o.size.height = 3;
    EXPECT_EQ(TextLayout(text, fontAttrs(), o).lineCount(), 1u);
}

TEST_F(TextTest, ClippingKeepsOneLineAndCutsItAtTheWidth) {
    const std::string text = "a line much wider than its box";
    TextLayout layout(text, fontAttrs(), within(60, 1, NSLineBreakMode::ByClipping));
    ASSERT_EQ(layout.lineCount(), 1u);
    EXPECT_FALSE(layout.isTruncated());
    // Clipping only affects what is shown: the line still covers the whole text and does not count
    // as truncated.
    EXPECT_EQ(layout.lines()[0].range, NSMakeRange(0, utf16Length(text)));
    // The reported width is the clipped 60 points, not the natural width of the text.
    EXPECT_DOUBLE_EQ(layout.usedSize().width, 60);

    Canvas canvas(400, 40);
    layout.draw(canvas.cr, {10, 5});
    auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    // The layout is drawn at x = 10 and is 60 wide, so the cut is at 70. Ink reaching 68 shows
    // that the glyph at the edge is cut through and not dropped whole.
    EXPECT_LE(ink->origin.x + ink->size.width, 70);
    EXPECT_GE(ink->origin.x + ink->size.width, 68);  // drawn right up to the edge
}

TEST_F(TextTest, WithoutLineFragmentOriginTextIsOneLine) {
    TextLayoutOptions o = within(30);
    // Clearing the options removes line-fragment layout, so the 30 point width no longer wraps and
    // the text after the newline is left out.
    o.options = 0;
    const std::string text = "a long first line\nsecond";
    TextLayout layout(text, fontAttrs(), o);
    ASSERT_EQ(layout.lineCount(), 1u);
    EXPECT_EQ(lineTexts(layout, text)[0], "a long first line");
    EXPECT_NEAR(layout.usedSize().width, oneLineWidth("a long first line"), 0.01);
}

// --- Line heights ---------------------------------------------------------------

TEST_F(TextTest, LineSpacingGoesBetweenLinesOnly) {
    NSParagraphStyle style;
    style.lineSpacing = 10;
    NSAttributes attrs = fontAttrs();
    attrs[NSParagraphStyleAttributeName] = style;
    const CGFloat plainOne = TextLayout("a", fontAttrs(), within(100)).usedSize().height;

    TextLayout one("a", attrs, within(100));
    TextLayout three("a\nb\nc", attrs, within(100));
    EXPECT_DOUBLE_EQ(one.usedSize().height, plainOne);
    // Three lines have two gaps, so 20 points are added and none after the last line.
    EXPECT_NEAR(three.usedSize().height, 3 * plainOne + 2 * 10, 0.01);
    EXPECT_NEAR(three.lines()[1].rect.origin.y, plainOne + 10, 0.01);
}

struct LineHeightCase {
    const char* name;
    // Empty leaves the height to the paragraph style's limits.
    std::optional<CGFloat> fixed;
    // Zero means no limit: the case with minimum 40 and maximum 0 still gives 40.
    CGFloat minimum, maximum;
    CGFloat expected;  // < 0: the natural height
};

class LineHeightTest : public TextTest, public ::testing::WithParamInterface<LineHeightCase> {};

TEST_P(LineHeightTest, EveryLineTakesTheHeight) {
    const LineHeightCase& c = GetParam();
    NSParagraphStyle style;
    style.minimumLineHeight = c.minimum;
    style.maximumLineHeight = c.maximum;
    NSAttributes attrs = fontAttrs();
    attrs[NSParagraphStyleAttributeName] = style;
    TextLayoutOptions o = within(100);
    o.fixedLineHeight = c.fixed;
    const std::string text = "一\n二\n三";
    TextLayout layout(text, attrs, o);
    const CGFloat natural = TextLayout("一", fontAttrs(), within(100)).usedSize().height;
    const CGFloat expected = c.expected < 0 ? natural : c.expected;
    ASSERT_EQ(layout.lineCount(), 3u);
    // The descent stays at the bottom of the line; extra height goes above.
    TextLayout plain("一", fontAttrs(), within(100));
    // The distance from the baseline down to the line's bottom, taken from a line with no height
    // settings as the reference.
    const CGFloat descent = natural - plain.lines()[0].baseline;
    for (const auto& line : layout.lines()) {
        EXPECT_NEAR(line.rect.size.height, expected, 0.01);
        // This also holds for lines lower than natural, such as 14 or 12: the height is taken from
        // above the baseline and the descent is kept.
        EXPECT_NEAR(line.rect.origin.y + line.rect.size.height - line.baseline, descent, 0.01);
    }
    EXPECT_NEAR(layout.usedSize().height, 3 * expected, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Text, LineHeightTest,
                         ::testing::Values(LineHeightCase{"Fixed26", 26.0, 0, 0, 26},
                                           LineHeightCase{"Fixed14", 14.0, 0, 0, 14},
                                           LineHeightCase{"MinimumRaises", {}, 40, 0, 40},
                                           LineHeightCase{"MinimumBelowNatural", {}, 5, 0, -1},
                                           LineHeightCase{"MaximumLowers", {}, 0, 12, 12},
                                           LineHeightCase{"MaximumAboveNatural", {}, 0, 90, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Attachments ------------------------------------------------------------------

TEST_F(TextTest, AttachmentsTakeTheirBoxAndReportTheirFrames) {
    auto attachment = alloc<NSTextAttachment>();
    // The origin is relative to the baseline with y pointing up, so the box reaches 5 points below
    // the baseline and 25 above it.
    attachment->setBounds(CGRectMake(0, -5, 30, 30));
    NSMutableAttributedString text("ab", fontAttrs());
    text.appendAttributedString(NSAttributedStringWithAttachment(attachment));
    text.appendAttributedString(NSAttributedString("cd", fontAttrs()));

    TextLayout layout(text, within(CGFLOAT_MAX));
    ASSERT_EQ(layout.lineCount(), 1u);
    auto frames = layout.attachmentFrames();
    ASSERT_EQ(frames.size(), 1u);
    // The attachment takes one character of the text, right after "ab" at 0 and 1.
    EXPECT_EQ(frames[0].index, 2u);
    EXPECT_EQ(frames[0].attachment, attachment);
    const CGFloat ab = oneLineWidth("ab");
    const CGFloat baseline = layout.lines()[0].baseline;
    EXPECT_NEAR(frames[0].frame.origin.x, ab, 0.01);
    // Layout coordinates grow downwards, so the top of the box is the baseline minus (30 - 5).
    EXPECT_NEAR(frames[0].frame.origin.y, baseline - 25, 0.01);
    EXPECT_EQ(frames[0].frame.size, CGSizeMake(30, 30));
    EXPECT_NEAR(layout.usedSize().width, ab + 30 + oneLineWidth("cd"), 0.05);
    // The box reaches 5 points below the baseline, under the font's descent
    // of about 4.9: the line grows to hold it.
    EXPECT_GE(layout.usedSize().height, 30);

    // Wrapped to the next line, the frame follows it.
    TextLayout wrapped(text, within(ab + 10));
    auto moved = wrapped.attachmentFrames();
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_GE(wrapped.lineCount(), 2u);
    EXPECT_NEAR(moved[0].frame.origin.x, 0, 0.01);
    EXPECT_NEAR(moved[0].frame.origin.y, wrapped.lines()[1].baseline - 25, 0.01);
}

TEST_F(TextTest, AttachmentCutByTruncationHasNoFrame) {
    auto attachment = alloc<NSTextAttachment>();
    attachment->setBounds(CGRectMake(0, 0, 20, 20));
    NSMutableAttributedString text("一二三四五六七八九十", fontAttrs());
    text.appendAttributedString(NSAttributedStringWithAttachment(attachment));
    // Ten ideographs need 170 points and only 80 are available, so the attachment behind them
    // falls in the cut part.
    TextLayout layout(text, within(80, 1, NSLineBreakMode::ByTruncatingTail));
    ASSERT_TRUE(layout.isTruncated());
    EXPECT_TRUE(layout.attachmentFrames().empty());
}

// --- Alignment, padding, attributes -------------------------------------------------

TEST_F(TextTest, AlignmentAndPaddingPlaceLines) {
    const CGFloat w = oneLineWidth("abc");
    struct Case {
        NSTextAlignment alignment;
        int64_t lines;
        CGFloat x;
    };
    // Padding of 5 on both sides leaves 110 - 10 = 100 points to align in, and every x starts from
    // the left padding. The last case repeats centring with a one-line cap.
    for (const Case& c :
         {Case{NSTextAlignment::Left, 0, 5}, Case{NSTextAlignment::Center, 0, 5 + (100 - w) / 2},
          Case{NSTextAlignment::Right, 0, 5 + 100 - w},
          Case{NSTextAlignment::Center, 1, 5 + (100 - w) / 2}}) {
        TextLayoutOptions o = within(110, c.lines, NSLineBreakMode::ByTruncatingTail);
        o.lineFragmentPadding = 5;
        o.alignment = c.alignment;
        TextLayout layout("abc", fontAttrs(), o);
        ASSERT_EQ(layout.lineCount(), 1u);
        EXPECT_NEAR(layout.lines()[0].rect.origin.x, c.x, 0.01)
            << int(c.alignment) << "/" << c.lines;
        // The used width counts the padding on both sides.
        EXPECT_NEAR(layout.usedSize().width, w + 10, 0.01);
    }
}

TEST_F(TextTest, KernWidensAndFontsMix) {
    NSAttributes kerned = fontAttrs();
    kerned[NSKernAttributeName] = 2.0;
    const CGFloat plain = oneLineWidth("abcd");
    const CGFloat wide = TextLayout("abcd", kerned, within(CGFLOAT_MAX)).usedSize().width;
    // The tolerance accepts 6 as well as 8 points, so the kern after the last character may count
    // or not.
    EXPECT_NEAR(wide - plain, 4 * 2.0, 2.01);

    NSMutableAttributedString mixed("small", fontAttrs(10));
    mixed.appendAttributedString(NSAttributedString("BIG", fontAttrs(40)));
    TextLayout layout(mixed, within(CGFLOAT_MAX));
    // The tallest font on the line sets its height; the small run adds nothing.
    EXPECT_NEAR(layout.usedSize().height, UIFont::systemFontOfSize(40).lineHeight(), 0.5);
    EXPECT_NEAR(layout.usedSize().width, oneLineWidth("small", 10) + oneLineWidth("BIG", 40), 0.05);
}

TEST_F(TextTest, BrokenUTF16StillLaysOutOneUnitPerUnit) {
    // A lone surrogate (from a cut string) stands as one replacement character.
    NSMutableAttributedString text("ab", fontAttrs());
    // A zero-length range at 1 inserts between 'a' and 'b' without removing either.
    text.replaceCharactersInRange(NSMakeRange(1, 0),
                                  std::string("\xED\xA0\x80"));  // U+D800 as UTF-8
    TextLayout layout(text, within(CGFLOAT_MAX));
    ASSERT_EQ(layout.lineCount(), 1u);
    // The lone surrogate must keep its own place in the range, or indices after it would shift
    // against the string.
    EXPECT_EQ(layout.lines()[0].range, NSMakeRange(0, text.length()));
}

// --- Drawing ------------------------------------------------------------------------

TEST_F(TextTest, DrawnInkMatchesTheMeasuredBox) {
    struct Case {
        const char* text;
        CGFloat size;
    };
    for (const Case& c : {Case{"HHHH", 40}, Case{"中文字", 40}, Case{"Hi 中文 😀", 30}}) {
        TextLayout layout(c.text, fontAttrs(c.size), within(CGFLOAT_MAX));
        const CGSize used = layout.usedSize();
        Canvas canvas(600, 200);
        layout.draw(canvas.cr, {20, 30});
        auto ink = canvas.inkBounds();
        ASSERT_TRUE(ink) << c.text;
        // Glyphs sit inside their advances, with side bearings of a few
        // percent of the size.
        EXPECT_NEAR(ink->origin.x, 20, c.size * 0.12) << c.text;
        EXPECT_NEAR(ink->origin.x + ink->size.width, 20 + used.width, c.size * 0.12) << c.text;
        // One point is allowed above and below for antialiasing.
        EXPECT_GE(ink->origin.y, 30 - 1) << c.text;
        EXPECT_LE(ink->origin.y + ink->size.height, 30 + used.height + 1) << c.text;
    }
}

TEST_F(TextTest, DrawsOnlyVisibleLinesInTheirColour) {
    NSAttributes attrs = fontAttrs(20);
    attrs[NSForegroundColorAttributeName] = UIColor{1, 0, 0, 1};
    const std::string text = "一二三四五六";
    // Three of the six ideographs fit and the cap is one line, so any ink below the first line
    // would come from a hidden one.
    TextLayout layout(text, attrs,
                      within(oneLineWidth("一二三", 20) + 0.5, 1, NSLineBreakMode::ByWordWrapping));
    ASSERT_EQ(layout.lineCount(), 1u);
    Canvas canvas(200, 100);
    layout.draw(canvas.cr, {0, 0});
    auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_LE(ink->origin.y + ink->size.height, layout.usedSize().height + 1);
    auto rgba = canvas.strongestInk(*ink);
    // The strongest pixel is fully covered by a glyph, so it shows the text colour without
    // antialiasing blend.
    EXPECT_EQ(rgba, (std::array<int, 4>{255, 0, 0, 255}));

    layout.draw(nullptr, {0, 0});  // no context: nothing happens
}

TEST_F(TextTest, PaintsBackgroundAndTranslucentText) {
    NSAttributes attrs = fontAttrs(20);
    attrs[NSForegroundColorAttributeName] = UIColor{0, 0, 0, 0.5};
    attrs[NSBackgroundColorAttributeName] = UIColor{0, 0, 1, 1};
    TextLayout layout("一 二", attrs, within(CGFLOAT_MAX));
    Canvas canvas(200, 60);
    layout.draw(canvas.cr, {0, 0});
    auto ink = canvas.inkBounds();
    ASSERT_TRUE(ink);
    // The background fills the line's box, under the glyphs and the space.
    EXPECT_NEAR(ink->size.width, layout.usedSize().width, 1.01);
    const CGRect space = layout.rectsForRange(NSMakeRange(1, 1))[0];
    // No glyph inks the space, so this patch shows the background alone; the small offsets keep it
    // off the blended edges.
    auto rgba = canvas.strongestInk(CGRectMake(space.origin.x + 1, space.origin.y + 2, 2, 2));
    EXPECT_EQ(rgba, (std::array<int, 4>{0, 0, 255, 255}));
    // Half-transparent black text darkens the blue by about half.
    const CGRect glyph = layout.rectsForRange(NSMakeRange(0, 1))[0];
    // Blue is the channel to watch: the background has it at 255 and black text can only lower it.
    // The loops look for the minimum inside the first glyph's box.
    int darkest = 255;
    for (int y = int(glyph.origin.y); y < int(glyph.origin.y + glyph.size.height); ++y)
        for (int x = int(glyph.origin.x); x < int(glyph.origin.x + glyph.size.width); ++x)
            darkest = std::min(darkest, canvas.pixel(x, y)[2]);
    // Black at alpha 0.5 over 255 leaves about 128.
    EXPECT_NEAR(darkest, 128, 10);
}

// --- Odd input ------------------------------------------------------------------------

TEST_F(TextTest, OddNumbersNeverBreakTheLayout) {
    const double nan = std::nan("");
    auto huge = alloc<NSTextAttachment>();
    // An enormous width and a NaN height, to be met while sizing the line.
    huge->setBounds(CGRectMake(0, 0, 1e30, nan));
    struct Case {
        const char* name;
        TextLayoutOptions options;
        NSAttributes attributes;
    };
    TextLayoutOptions negative = within(-20, -3);
    negative.lineFragmentPadding = -4;
    TextLayoutOptions notANumber = within(nan);
    notANumber.size.height = nan;
    notANumber.fixedLineHeight = nan;
    // With this option the height decides how many lines show, so the NaN height is used and not
    // just carried along.
    notANumber.options |= NSStringDrawingTruncatesLastVisibleLine;
    NSAttributes hugeKern = fontAttrs();
    hugeKern[NSKernAttributeName] = 1e300;
    NSAttributes badFont{{NSFontAttributeName, UIFont::systemFontOfSize(nan)}};
    NSAttributes zeroFont{{NSFontAttributeName, UIFont::systemFontOfSize(0)}};
    NSAttributes hugeAttachment{{NSAttachmentAttributeName, huge}};
    // Attribute values can hold any type, so a key may come with one the layout does not expect;
    // it must still lay the text out.
    NSAttributes wrongTypes{{NSFontAttributeName, std::string("Arial")},
                            {NSForegroundColorAttributeName, 42},
                            {NSParagraphStyleAttributeName, 1.5}};
    for (const Case& c :
         {Case{"negative", negative, fontAttrs()}, Case{"nan", notANumber, fontAttrs()},
          Case{"kern", within(100), hugeKern}, Case{"nanFont", within(100), badFont},
          Case{"zeroFont", within(100), zeroFont}, Case{"attachment", within(100), hugeAttachment},
          Case{"wrongTypes", within(100), wrongTypes}}) {
        TextLayout layout("abc 一二三", c.attributes, c.options);
        const CGRect used = layout.usedRect();
        EXPECT_GE(layout.lineCount(), 1u) << c.name;
        EXPECT_FALSE(std::isnan(used.size.width) || std::isnan(used.size.height)) << c.name;
        Canvas canvas(50, 50);
        // Nothing is checked after this call; the case passes if drawing returns at all.
        layout.draw(canvas.cr, {0, 0});
    }

    // A moved-from layout answers as an empty one.
    TextLayout from("abc", fontAttrs(), within(100));
    TextLayout to(std::move(from));
    EXPECT_EQ(to.lineCount(), 1u);
    EXPECT_EQ(from.usedRect(), CGRectZero);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(from.rectsForRange(NSMakeRange(0, 1)).empty());
}

}  // namespace
