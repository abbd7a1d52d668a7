// The rich-text label under a real finger: a highlight takes the touches
// on its glyphs, shows its pressed background while held and runs its tap
// action when lifted inside; every other touch goes on to the superview.
// And a chat bubble drawn with emoji and a link, to look at.
#include "Kits/RichText/RichTextLabel.h"
#include "Render/Snapshot.h"
#include "RichTextTestSupport.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIImageView.h"

using namespace richtexttest;

namespace {

// Counts the touches that reach it through the responder chain.
class TouchCountingView : public UIView {
    PF_CLASS(TouchCountingView, UIView)
  public:
    int began = 0, ended = 0;
    // Neither override calls the base class, so a touch that gets this far stops here. The
    // counters grow until a test sets them back to zero.
    void touchesBegan(const std::vector<Ref<UITouch>>&, UIEvent*) override { ++began; }
    void touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) override { ++ended; }
};

// The label sits at (20, 20) in a white container at (0, 80), so whatever the label passes on
// lands in the container's counters. Fixed lines of 26 with top alignment put the first row at
// label y 0 to 26, which is why the tests aim at y 13.
class RichTextLabelTouches : public RichTextTest {
  protected:
    void SetUp() override {
        container = makeView<TouchCountingView>(CGRectMake(0, 80, 375, 200));
        container->setBackgroundColor(UIColor(1, 1, 1, 1));
        window->addSubview(container);
        label = makeView<RichTextLabel>(CGRectMake(20, 20, 300, 80));
        label->setBackgroundColor(UIColor(1, 1, 1, 1));
        label->setNumberOfLines(0);
        label->setTextVerticalAlignment(RichTextVerticalAlignment::Top);
        label->setLinePositionModifier(
            RichTextLinePositionModifier::modifierWithFixedLineHeight(26));
        // The parser has to be in place before setText, because it is what turns the address into
        // a highlight and the code into an image.
        parser = makeParser();
        parser->onLink = [this](const std::string& link) { links.push_back(link); };
        label->setTextParser(parser);
        label->setFont(UIFont::systemFontOfSize(16));
        label->setText("打开 https://example.com/x 看看[微笑]");
        container->addSubview(label);
        // "打开 " is three characters and the address 21. The emoji code comes after the address, so
        // its shrinking from four characters to one does not move this range.
        linkRange = NSMakeRange(3, 21);
        // A fatal failure in SetUp keeps the test body from running, so no test goes looking for a
        // link that was not recognised.
        ASSERT_TRUE(RichTextHighlightAtIndex(label->attributedText(), 3));
    }
    // The link's first glyph box, in window coordinates.
    CGRect linkBox() {
        // The layout answers in its own coordinates. Adding textOrigin gives label coordinates,
        // and the conversion gives window coordinates, which the finger's points use.
        const auto rects = label->textLayout()->rectsForRange(linkRange);
        EXPECT_FALSE(rects.empty());
        const CGPoint o = label->textOrigin();
        return label->convertRectToView(CGRectOffset(rects.front(), o.x, o.y), window);
    }
    CGPoint inWindow(CGPoint inLabel) { return label->convertPointToView(inLabel, window); }
    // The label's pixel at a window point.
    RGBA labelPixelAt(CGPoint p) {
        // The label is drawn alone at scale 1, so one pixel is one point and a label coordinate,
        // with its fraction dropped, serves directly as the pixel index.
        RenderOptions options;
        options.scale = 1;
        auto surface = Renderer::renderView(label, options);
        const CGPoint local = label->convertPointFromView(p, window);
        return pixel(surface.get(), static_cast<int>(local.x), static_cast<int>(local.y));
    }

    Ref<TouchCountingView> container;
    Ref<RichTextLabel> label;
    std::shared_ptr<ChatLikeParser> parser;
    std::vector<std::string> links;
    NSRange linkRange{};
};

TEST_F(RichTextLabelTouches, OnlyTheHighlightGlyphsTakeTheTap) {
    // The points below come from measured glyph boxes, so without the pinned fonts the test is
    // skipped instead of failing.
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    const CGRect link = linkBox();
    const CGRect firstLine = label->textLayout()->lines()[0].rect;
    struct Case {
        const char* where;
        CGPoint point;
        bool runsLink;
    };
    // The points go around the link's box: two inside it, then before it, just left of it, past
    // the row's end and below the rows. The min with 298 keeps the past-the-end point inside the
    // label, which is 300 wide, so the label itself still gets that touch.
    const Case cases[] = {
        {"middle of the link", CGPointMake(CGRectGetMidX(link), CGRectGetMidY(link)), true},
        {"the link's first pixel", CGPointMake(link.origin.x + 0.5, link.origin.y + 0.5), true},
        {"the text before it", inWindow(CGPointMake(5, 13)), false},
        {"just left of it", CGPointMake(link.origin.x - 3, CGRectGetMidY(link)), false},
        {"past the end of the first line",
         inWindow(CGPointMake(std::min<CGFloat>(CGRectGetMaxX(firstLine) + 4, 298), 13)), false},
        {"below the text", inWindow(CGPointMake(50, 78)), false},
    };
    for (const Case& c : cases) {
        links.clear();
        // Links and counters are carried over between cases, so they are cleared before each tap
        // for the exact counts below to hold.
        container->began = container->ended = 0;
        finger.tap(c.point);
        if (c.runsLink) {
            EXPECT_EQ(links, std::vector<std::string>{"https://example.com/x"}) << c.where;
            // The lift must not reach the container as well, or one tap would be handled twice.
            EXPECT_EQ(container->ended, 0) << c.where;
        } else {
            EXPECT_TRUE(links.empty()) << c.where;
            // Exactly one of each: the label hands on both the start and the end of the touch, and
            // neither of them twice.
            EXPECT_EQ(container->began, 1) << c.where;
            EXPECT_EQ(container->ended, 1) << c.where;
        }
        EXPECT_FALSE(label->pressedHighlight()) << c.where;
    }
}

TEST_F(RichTextLabelTouches, PressedBackgroundFollowsTheFinger) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    const CGRect link = linkBox();
    const CGPoint on = CGPointMake(CGRectGetMidX(link), CGRectGetMidY(link));
    // 60 down is beyond two rows of 26. For a link on the first row that is label y 60, still
    // inside the label's 80, so the drag leaves the highlight without leaving the label.
    const CGPoint off = CGPointMake(on.x, link.origin.y + 60);
    // The line's top row of pixels, above the glyphs: only a background shows.
    const CGPoint probe = CGPointMake(link.origin.x + 4, link.origin.y + 1);
    const RGBA pressed{191, 191, 191, 255};
    // White at rest shows that no glyph covers the probe. Otherwise a dark pixel later on could be
    // ink and not the pressed background.
    ASSERT_TRUE(near(labelPixelAt(probe), kWhite, 2));

    struct Case {
        const char* name;
        std::vector<CGPoint> moves;  // after the finger goes down on the link
        CGPoint up;
        // The state after the moves and before the lift. It decides the outcome: a highlight still
        // pressed at the lift runs its action, one that was dropped does not.
        bool pressedBeforeUp;
        bool runsLink;
    };
    const Case cases[] = {
        {"held still", {}, on, true, true},
        {"dragged off", {off}, off, false, false},
        {"dragged off and back", {off, on}, on, true, true},
    };
    for (const Case& c : cases) {
        links.clear();
        finger.touchDown(on);
        EXPECT_TRUE(label->pressedHighlight()) << c.name;
        // The finger is on one glyph, yet the pressed range is the whole link.
        EXPECT_EQ(label->pressedRange(), linkRange) << c.name;
        EXPECT_TRUE(near(labelPixelAt(probe), pressed, 2)) << c.name << " " << labelPixelAt(probe);
        // In the third case the finger goes off and returns without a new touch down, so the label
        // has to remember the highlight it let go of to press it again.
        for (const CGPoint& p : c.moves) finger.touchMove(p);
        EXPECT_EQ(static_cast<bool>(label->pressedHighlight()), c.pressedBeforeUp) << c.name;
        EXPECT_TRUE(near(labelPixelAt(probe), c.pressedBeforeUp ? pressed : kWhite, 2)) << c.name;
        finger.touchUp(c.up);
        EXPECT_EQ(links.size(), c.runsLink ? 1u : 0u) << c.name;
        // The lift clears the pressed state whether or not the action ran, and the next case
        // relies on starting from there.
        EXPECT_FALSE(label->pressedHighlight()) << c.name;
        EXPECT_TRUE(near(labelPixelAt(probe), kWhite, 2)) << c.name;
    }
}

TEST_F(RichTextLabelTouches, LabelActionServesHighlightsWithoutTheirOwn) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    NSMutableAttributedString text("tap here please",
                                   {{NSFontAttributeName, UIFont::systemFontOfSize(16)}});
    // The highlight covers "here", characters 4 to 7, and is given no tap action, so the label's
    // own action has to answer for it.
    RichTextSetHighlight(text, NSMakeRange(4, 4), std::nullopt, UIColor(0, 0, 0, 0.22));
    // The parser is removed first so that the attributed text goes in exactly as built above.
    label->setTextParser(nullptr);
    label->setAttributedText(text);
    std::vector<std::string> heard;
    label->setHighlightTapAction(
        [&](UIView& view, const NSAttributedString& t, NSRange range, CGRect rect) {
            EXPECT_EQ(&view, label.get());
            EXPECT_GT(rect.size.width, 10);
            heard.push_back(plainTextForRange(t, range));
        });
    const CGPoint o = label->textOrigin();
    const CGRect r = label->textLayout()->rectsForRange(NSMakeRange(4, 4)).front();
    finger.tap(inWindow(CGPointMake(o.x + CGRectGetMidX(r), o.y + CGRectGetMidY(r))));
    // This tap lands 2 points into the row, on "tap" and outside the highlight. It must add
    // nothing, so one entry is expected from two taps.
    finger.tap(inWindow(CGPointMake(o.x + 2, o.y + CGRectGetMidY(r))));
    EXPECT_EQ(heard, std::vector<std::string>{"here"});
}

TEST_F(RichTextLabelTouches, GivenLayoutIsShownAsItIs) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    NSMutableAttributedString text("[微笑]很好[大哭]");
    // The text is parsed by hand because the layout is built outside the label, whose parser has
    // no part in it.
    parser->parseText(text, nullptr);
    // This local hides the fixture's container view of the same name for the rest of the test.
    RichTextContainer container;
    container.size = CGSizeMake(226.5, CGFLOAT_MAX);
    container.linePositionModifier = RichTextLinePositionModifier::modifierWithFixedLineHeight(26);
    auto layout = RichTextLayout::layoutWithContainer(container, text);
    label->setTextLayout(layout);
    // The label must give back the very layout it was handed, not one it built again from the
    // text.
    EXPECT_EQ(label->textLayout(), layout);
    EXPECT_EQ(shown(label->attributedText()), "□很好□");
    // A new text drops it.
    label->setText("x");
    EXPECT_NE(label->textLayout(), layout);
}

TEST_F(RichTextLabelTouches, ViewContentIsPlacedAtItsAttachment) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    // An animated emoji is a view of its own standing in the text.
    auto face = makeView<UIView>(CGRectMake(0, 0, 24, 24));
    NSMutableAttributedString text("ab", {{NSFontAttributeName, UIFont::systemFontOfSize(16)}});
    text.appendAttributedString(attachmentStringWithContent(
        face, UIViewContentMode::ScaleToFill, CGSizeMake(24, 24), UIFont::systemFontOfSize(16),
        RichTextVerticalAlignment::Center));
    label->setTextParser(nullptr);
    label->setAttributedText(text);
    // The attachment's view is added and placed during layout, so its superview and frame are read
    // after this call.
    label->layoutIfNeeded();
    ASSERT_EQ(face->superview(), label);
    const CGPoint o = label->textOrigin();
    const CGRect expected = CGRectOffset(label->textLayout()->attachmentRects()[0], o.x, o.y);
    EXPECT_TRUE(CGRectEqualToRect(face->frame(), expected));
    // "ab" stands before the view, so its x must be well past zero. This rules out two rectangles
    // that agree because both were left at the origin.
    EXPECT_GT(face->frame().origin.x, 10);
    // Gone with the text that held it.
    label->setText("plain");
    label->layoutIfNeeded();
    EXPECT_FALSE(face->superview());
}

// A received text message as the chat shows it: a bubble 0.7 of the screen
// wide at most, the text 18 in from its sides, lines 26 high, emoji of 24
// points and a link, once at rest and once with the link held down.
TEST_F(RichTextLabelTouches, ChatBubblePicture) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    NSMutableAttributedString text(
        "今天天气真好[微笑]，一起去看看吧 https://example.com/trip 下雨就算了[大哭][微笑]");
    parser->parseText(text, nullptr);
    // The font goes on after parsing, over the length the text has by then, so the characters
    // standing for emoji get it too.
    text.addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(16),
                      NSMakeRange(0, text.length()));
    text.addAttribute(NSForegroundColorAttributeName, UIColor(0.2, 0.2, 0.2, 1),
                      NSMakeRange(0, text.length()));
    RichTextContainer box;
    // 0.7 × 375 is 262.5, and less the 18 on each side that leaves 226.5 for the text.
    box.size = CGSizeMake(0.7 * 375 - 36, CGFLOAT_MAX);
    box.linePositionModifier = RichTextLinePositionModifier::modifierWithFixedLineHeight(26);
    auto layout = RichTextLayout::layoutWithContainer(box, text);
    // The bubble is the text plus both side margins, capped at 262.5. A text 100 wide would get a
    // bubble of 136.
    const CGFloat width = std::min<CGFloat>(layout->textBoundingSize().width + 36, 0.7 * 375);
    const CGFloat height = layout->rowCount() * 26;
    EXPECT_GE(layout->rowCount(), 3u);

    auto screen = makeView<UIView>(CGRectMake(0, 0, 375, height + 40));
    screen->setBackgroundColor(UIColor(0.93, 0.93, 0.93, 1));
    // The bubble has 8 above and below the text, and the screen 12 above and below the bubble.
    // Three rows make 78 of text, a bubble of 94 and a screen of 118.
    auto bubble = makeView<UIView>(CGRectMake(16, 12, width, height + 16));
    bubble->setBackgroundColor(UIColor(1, 1, 1, 1));
    bubble->layer()->setCornerRadius(8);
    screen->addSubview(bubble);
    auto bubbleLabel = makeView<RichTextLabel>(CGRectMake(18, 8, width - 36, height));
    bubbleLabel->setNumberOfLines(0);
    bubbleLabel->setTextVerticalAlignment(RichTextVerticalAlignment::Top);
    bubbleLabel->setTextLayout(layout);
    bubble->addSubview(bubbleLabel);
    // The screen is added last and so lies over the fixture's container, and the finger below
    // reaches the bubble and not the view under it.
    window->addSubview(screen);
    window->layoutIfNeeded();

    ASSERT_TRUE(platform::render::snapshotPNG(screen, outputPath("richtext_chat_bubble.png")));
    // Hold the link down and draw it again.
    NSRange link{NSNotFound, 0};
    // The lookup fills in link when it finds a highlight, which ends the loop. Until then the
    // location stays NSNotFound.
    for (uint64_t i = 0; i < text.length() && link.location == NSNotFound; ++i)
        RichTextHighlightAtIndex(text, i, &link);
    ASSERT_EQ(plainTextForRange(text, link), "https://example.com/trip");
    const CGRect first = layout->rectsForRange(link).front();
    finger.touchDown(bubbleLabel->convertPointToView(
        CGPointMake(CGRectGetMidX(first), CGRectGetMidY(first)), window));
    // Checked before drawing, so the second picture cannot turn out to be the resting bubble
    // again.
    ASSERT_TRUE(bubbleLabel->pressedHighlight());
    ASSERT_TRUE(
        platform::render::snapshotPNG(screen, outputPath("richtext_chat_bubble_pressed.png")));
    finger.touchUp();
}

}  // namespace
