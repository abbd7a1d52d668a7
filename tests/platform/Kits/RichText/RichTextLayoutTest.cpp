// Measuring chat messages: rows at a fixed line height, bounding widths,
// attachments placed on the rows.
#include "Kits/RichText/RichTextLayout.h"
#include "RichTextTestSupport.h"

using namespace richtexttest;

namespace {

class RichTextLayoutTest : public RichTextTest {
  protected:
    // A message as the chat's text bubble lays it out: parsed, system 16,
    // in a box 226.5 wide with lines 26 high.
    Ref<RichTextLayout> message(const std::string& content, CGFloat width = 226.5,
                                CGFloat lineHeight = 26) {
        NSMutableAttributedString text(content);
        parser->parseText(text, nullptr);
        text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(16),
                          NSMakeRange(0, text.length()));
        RichTextContainer container;
        container.size = CGSizeMake(width, CGFLOAT_MAX);
        container.linePositionModifier =
            RichTextLinePositionModifier::modifierWithFixedLineHeight(lineHeight);
        return RichTextLayout::layoutWithContainer(container, text);
    }
    std::shared_ptr<ChatLikeParser> parser = makeParser();
};

TEST_F(RichTextLayoutTest, EveryRowIsTheFixedHeight) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    struct Case {
        const char* content;
        CGFloat lineHeight;
        size_t minRows, maxRows;  // exact where the font cannot change it
    };
    const std::string longText(120, 'w');
    const Case cases[] = {
        {"你好", 26, 1, 1},
        {"a\nb\nc", 26, 3, 3},
        {"[微笑][微笑][微笑]", 26, 1, 1},
        {"第一行\n[大哭]\n\n最后", 26, 4, 4},
        // Nine emoji of 24 points fill 216 of 226.5: one row; ten need two.
        {"[微笑][微笑][微笑][微笑][微笑][微笑][微笑][微笑][微笑]", 26, 1, 1},
        {"[微笑][微笑][微笑][微笑][微笑][微笑][微笑][微笑][微笑][大哭]", 26, 2, 2},
        {"这是一条很长的消息，它会在气泡里换行好几次，因为每一行只有两百多点宽。[微笑]", 26, 3, 4},
        {"see https://example.com/a/very/long/path/that/wraps?x=1&y=2 ok", 20, 2, 4},
        {"note", 14, 1, 1},
    };
    for (const Case& c : cases) {
        auto layout = message(c.content, 226.5, c.lineHeight);
        const size_t rows = layout->rowCount();
        EXPECT_GE(rows, c.minRows) << c.content;
        EXPECT_LE(rows, c.maxRows) << c.content;
        // Whatever the fonts and images, the block is rows × the line height.
        EXPECT_DOUBLE_EQ(layout->textBoundingRect().size.height, rows * c.lineHeight) << c.content;
        for (size_t i = 0; i < rows; ++i) {
            EXPECT_DOUBLE_EQ(layout->lines()[i].rect.origin.y, i * c.lineHeight) << c.content;
            EXPECT_DOUBLE_EQ(layout->lines()[i].rect.size.height, c.lineHeight) << c.content;
            EXPECT_EQ(layout->lines()[i].row, i);
        }
        // Inline images stay on their rows (Pango's line box may end a
        // fraction of a point above a hanging image, hence the tolerance).
        for (const CGRect& r : layout->attachmentRects()) {
            const size_t row = static_cast<size_t>(r.origin.y / c.lineHeight);
            EXPECT_LE(CGRectGetMaxY(r), (row + 1) * c.lineHeight + 1) << c.content;
        }
    }
}

TEST_F(RichTextLayoutTest, BoundingWidthIsTheWidestRow) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    struct Case {
        const char* content;
        CGFloat minWidth, maxWidth;
    };
    const Case cases[] = {
        // Images alone: exactly their widths.
        {"[微笑]", 24, 24},
        {"[微笑][大哭][微笑]", 72, 72},
        // Two CJK characters at 16 points are a full em each.
        {"你好", 31.5, 32.5},
        {"你好[微笑]", 55.5, 56.5},
        // A wrapped message fills the box but never passes it.
        {"这是一条很长的消息，它会在气泡里换行好几次，因为每一行只有两百多点宽。", 200, 226.5},
        {"a\nwwwwwwww", 80, 226.5},
    };
    for (const Case& c : cases) {
        auto layout = message(c.content);
        const CGFloat width = layout->textBoundingRect().size.width;
        EXPECT_GE(width, c.minWidth) << c.content;
        EXPECT_LE(width, c.maxWidth) << c.content;
        EXPECT_GE(layout->textBoundingSize().width, width) << c.content;
        EXPECT_LT(layout->textBoundingSize().width, width + 1) << c.content;
        // The bubble's width rule: bounding + 36, at most 0.7 of the screen.
        const CGFloat bubble = std::min<CGFloat>(layout->textBoundingSize().width + 36, 262.5);
        EXPECT_LE(bubble, 262.5) << c.content;
    }
}

TEST_F(RichTextLayoutTest, AttachmentsAreListedInTextOrder) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    auto layout = message("a[微笑]b\n[大哭]");
    ASSERT_EQ(layout->attachments().size(), 2u);
    EXPECT_EQ(layout->attachmentRanges()[0], NSMakeRange(1, 1));
    EXPECT_EQ(layout->attachmentRanges()[1], NSMakeRange(4, 1));
    EXPECT_LT(layout->attachmentRects()[0].origin.y, 26);
    EXPECT_GE(layout->attachmentRects()[1].origin.y, 26);
    EXPECT_DOUBLE_EQ(layout->attachmentRects()[1].origin.x, 0);
}

TEST_F(RichTextLayoutTest, InsetsMoveTheTextAndGrowTheSize) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    NSMutableAttributedString text("[微笑][微笑]");
    parser->parseText(text, nullptr);
    RichTextContainer container;
    container.size = CGSizeMake(200, CGFLOAT_MAX);
    container.insets = UIEdgeInsetsMake(4, 6, 8, 10);
    container.linePositionModifier = RichTextLinePositionModifier::modifierWithFixedLineHeight(26);
    auto layout = RichTextLayout::layoutWithContainer(container, text);
    EXPECT_TRUE(CGRectEqualToRect(layout->textBoundingRect(), CGRectMake(6, 4, 48, 26)));
    EXPECT_EQ(layout->textBoundingSize().width, 6 + 48 + 10);
    EXPECT_EQ(layout->textBoundingSize().height, 4 + 26 + 8);
    EXPECT_DOUBLE_EQ(layout->attachmentRects()[0].origin.x, 6);
}

TEST_F(RichTextLayoutTest, EmptyTextHasNoRows) {
    auto layout =
        RichTextLayout::layoutWithContainerSize(CGSizeMake(100, 100), NSAttributedString());
    EXPECT_EQ(layout->rowCount(), 0u);
    EXPECT_TRUE(CGSizeEqualToSize(layout->textBoundingSize(), CGSizeZero));
    EXPECT_FALSE(layout->highlightAtPoint(CGPointMake(1, 1)));
}

}  // namespace
