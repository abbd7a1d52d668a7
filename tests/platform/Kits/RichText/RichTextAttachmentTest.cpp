// Inline objects: their run metrics by alignment against a font, and where
// the layout puts them against the baseline.
#include "Kits/RichText/RichTextLayout.h"
#include "RichTextTestSupport.h"

using namespace richtexttest;

namespace {

class RichTextAttachmentMetrics : public RichTextTest {};

TEST_F(RichTextAttachmentMetrics, AscentAndDescentFollowTheAlignment) {
    // The expected values come from the real font's metrics, so without the pinned fonts there is
    // nothing to compare.
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    const UIFont font = UIFont::systemFontOfSize(16);
    const CGFloat asc = font.ascender(), desc = font.descender();
    // The small cases below rely on these bounds: a height of 4 must stay under the ascender, and
    // a height of 2 must not reach the descender line.
    ASSERT_GT(asc, 10);
    ASSERT_LT(desc, -2);
    using A = RichTextVerticalAlignment;
    struct Case {
        const char* name;
        A alignment;
        CGSize size;
        CGFloat ascent, descent;
    };
    // With an ascender of 15 and a descender of -4, for example, a 24 point object at the top has
    // 15 above the baseline and 9 below. Centred, it shares the middle of the font's box, 5.5
    // above the baseline, giving 17.5 and 6.5. At the bottom, an 18 point object gets 14 and 4.
    const Case cases[] = {
        // The message view: the font's ascender above, the rest hangs below.
        {"top 24", A::Top, {24, 24}, asc, 24 - asc},
        {"centre 24",
         A::Center,
         {24, 24},
         12 + asc - (asc - desc) / 2,
         12 - asc + (asc - desc) / 2},
        // The input bar: standing on the font's descender line.
        {"bottom 18", A::Bottom, {18, 18}, 18 + desc, -desc},
        {"baseline 20", static_cast<A>(7), {20, 20}, 20, 0},
        // Too small to reach the usual place: all above, or all below.
        {"top 4", A::Top, {4, 4}, 4, 0},
        {"bottom 2", A::Bottom, {6, 2}, 0, 2},
    };
    for (const Case& c : cases) {
        const RichTextRunDelegate d = RichTextRunDelegateForSize(c.size, font, c.alignment);
        EXPECT_NEAR(d.ascent, c.ascent, 1e-9) << c.name;
        EXPECT_NEAR(d.descent, c.descent, 1e-9) << c.name;
        EXPECT_EQ(d.width, c.size.width) << c.name;
        // Whatever the alignment, the two parts must add up to the height, also where one of them
        // is cut to 0.
        EXPECT_NEAR(d.ascent + d.descent, c.size.height, 1e-9) << c.name;

        // Laid out, the object rises `ascent` above the baseline of its line.
        NSMutableAttributedString text("x", {{NSFontAttributeName, font}});
        text.appendAttributedString(attachmentStringWithContent(
            faceImage(kSmileYellow), UIViewContentMode::ScaleAspectFit, c.size, font, c.alignment));
        auto layout = RichTextLayout::layoutWithContainerSize(CGSizeMake(300, CGFLOAT_MAX), text);
        ASSERT_EQ(layout->attachments().size(), 1u) << c.name;
        ASSERT_EQ(layout->rowCount(), 1u) << c.name;
        const CGRect r = layout->attachmentRects()[0];
        EXPECT_NEAR(r.size.width, c.size.width, 0.01) << c.name;
        EXPECT_NEAR(r.size.height, c.size.height, 0.01) << c.name;
        // y grows downwards, so the distance from the object's top edge to the baseline is its
        // ascent.
        EXPECT_NEAR(layout->lines()[0].baseline - r.origin.y, d.ascent, 0.01) << c.name;
        EXPECT_EQ(layout->attachmentRanges()[0], NSMakeRange(1, 1)) << c.name;
    }
}

// No content gives an empty string, which callers such as ChatLikeParser test by length. With
// content, the string is the single attachment character, and the attachment found at index 0
// holds the same view and mode.
TEST(RichTextAttachmentString, NeedsContent) {
    const UIFont font = UIFont::systemFontOfSize(16);
    EXPECT_EQ(attachmentStringWithContent(std::monostate{}, UIViewContentMode::ScaleAspectFit,
                                          CGSizeMake(24, 24), font, RichTextVerticalAlignment::Top)
                  .length(),
              0u);
    auto view = alloc<UIView>();
    view->initWithFrame(CGRectMake(0, 0, 10, 10));
    const NSMutableAttributedString s =
        attachmentStringWithContent(view, UIViewContentMode::Center, CGSizeMake(30, 12), font,
                                    RichTextVerticalAlignment::Center);
    ASSERT_EQ(s.string(), NSAttachmentCharacterString);
    auto a = RichTextAttachmentAtIndex(s, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::get<Ref<UIView>>(a->content()), view);
    EXPECT_EQ(a->contentMode(), UIViewContentMode::Center);
}

TEST(RichTextAttachmentContent, FitsTheImageInsideTheInsets) {
    auto a = RichTextAttachment::attachmentWithContent(faceImage(kSmileYellow, 20));  // 20 × 20 pt
    struct Case {
        UIViewContentMode mode;
        UIEdgeInsets insets;
        CGRect frame;
        CGRect expected;
    };
    // In a 40 × 20 frame the 20 × 20 image fits at scale 1 and is centred at x = 10. Filling takes
    // scale 2, so it becomes 40 × 40 and sticks out by 10 above and below. Insets of 2 shrink a 24
    // × 24 frame to 20 × 20 at (2, 2). Centring keeps the image's own size.
    const Case cases[] = {
        {UIViewContentMode::ScaleAspectFit, {}, {0, 0, 40, 20}, {10, 0, 20, 20}},
        {UIViewContentMode::ScaleAspectFit, {2, 2, 2, 2}, {0, 0, 24, 24}, {2, 2, 20, 20}},
        {UIViewContentMode::ScaleAspectFill, {}, {0, 0, 40, 20}, {0, -10, 40, 40}},
        {UIViewContentMode::ScaleToFill, {}, {5, 5, 40, 20}, {5, 5, 40, 20}},
        {UIViewContentMode::Center, {}, {0, 0, 40, 40}, {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        // One attachment serves all cases, so mode and insets are both set each time and nothing
        // carries over.
        a->setContentMode(c.mode);
        a->setContentInsets(c.insets);
        const CGRect r = a->contentFrameInRect(c.frame);
        // Compared without tolerance, which works because every expected value is a whole number.
        EXPECT_TRUE(CGRectEqualToRect(r, c.expected))
            << static_cast<int>(c.mode) << ": " << r.origin.x << "," << r.origin.y << " "
            << r.size.width << "x" << r.size.height;
    }
}

}  // namespace
