// Label sizing through the text engine, its place in auto layout, and what
// the renderer draws of it.
#include <thread>

#include "Core/NSAssertionHandler.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UILabel.h"
#include "ViewsTestSupport.h"

using namespace viewstest;

namespace {

// Long enough to need more than two lines at a width of 120, and still more than one at 340, the
// widest the layout test gives it.
constexpr const char* kLong =
    "The quick brown fox jumps over the lazy dog while the cat watches from the warm windowsill";

// The text engine's own measure of `text` in the label's default font.
CGSize engineSize(const char* text, CGFloat width = CGFLOAT_MAX, int64_t lines = 0) {
    // The options repeat the label's defaults, font size 17 and tail truncation, so a label left
    // at them must measure the same. The result is not rounded; callers round it to the pixel grid
    // where they need to.
    TextLayoutOptions o;
    o.size = CGSizeMake(width, CGFLOAT_MAX);
    o.numberOfLines = lines;
    o.defaultFont = UIFont::systemFontOfSize(17);
    o.lineBreakMode = NSLineBreakMode::ByTruncatingTail;
    return TextLayout(text, NSAttributes{}, o).usedSize();
}

CGFloat oneLineHeight() {
    return engineSize("Hg").height;
}

}  // namespace

class LabelSizing : public TextViewsTest {};

// Each row sets the label up and says what its fitting size must be.
TEST_F(LabelSizing, FollowsTheTextEngineRoundedUpToThePixelGrid) {
    // expectedLines of -1 stands for more than two lines, for text whose exact line count the row
    // does not fix.
    struct Case {
        const char* name;
        const char* text;
        int64_t lines;
        CGFloat width;  // offered to sizeThatFits; 0: unlimited
        int expectedLines;
    };
    const Case cases[] = {
        {"one line, unlimited", "Hello, world", 1, 0, 1},
        {"one line keeps to one line under a narrow width", kLong, 1, 120, 1},
        {"no limit wraps at the width", kLong, 0, 120, -1},
        {"limit of two caps the wrapped lines", kLong, 2, 120, 2},
        {"limit above the need changes nothing", "Short", 3, 200, 1},
    };
    for (const platform::ScreenPreset* preset :
         {&platform::Screen375x667, &platform::Screen375x812}) {
        // Set before the label is made, because the grid its sizes are rounded to depends on the
        // screen's scale.
        platform::testing::setScreen(*preset);
        const CGFloat scale = preset->scale;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(int(scale)) + "x");
            auto label = makeView<UILabel>(CGRectZero);
            label->setText(c.text);
            label->setNumberOfLines(c.lines);
            // A height of 0 sets no limit either: the result must match the engine's measure with
            // unlimited height.
            const CGSize fit = label->sizeThatFits(CGSizeMake(c.width, 0));
            EXPECT_TRUE(onGrid(fit.width, scale)) << fit.width;
            EXPECT_TRUE(onGrid(fit.height, scale)) << fit.height;

            // The engine is given CGFLOAT_MAX where the label takes 0 as unlimited.
            const CGSize raw = engineSize(c.text, c.width > 0 ? c.width : CGFLOAT_MAX, c.lines);
            // Rounded up, never to the nearest, so the text still fits: 20.3 points at scale 2 are
            // 40.6 pixels, which become 41, or 20.5 points.
            EXPECT_DOUBLE_EQ(fit.width, ceilTo(raw.width, scale));
            EXPECT_DOUBLE_EQ(fit.height, ceilTo(raw.height, scale));
            if (c.width > 0) {
                EXPECT_LE(raw.width, c.width);
            }
            const CGFloat lineH = oneLineHeight();
            if (c.expectedLines > 0) {
                EXPECT_NEAR(raw.height, c.expectedLines * lineH, 0.5);
            } else {
                EXPECT_GT(raw.height, 2.5 * lineH);  // the long text needs more than two
            }
        }
    }
}

TEST_F(LabelSizing, EmptyTextHasNoSizeAndAFontChangeResizes) {
    auto label = makeView<UILabel>(CGRectZero);
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeZero);
    EXPECT_EQ(label->sizeThatFits(CGSizeMake(100, 100)), CGSizeZero);
    label->setText("Hello");
    const CGSize small = label->intrinsicContentSize();
    EXPECT_GT(small.width, 0);
    // 34 is twice the default 17, so both sides should about double; 1.8 leaves room for metrics
    // that do not scale exactly.
    label->setFont(UIFont::systemFontOfSize(34));
    const CGSize big = label->intrinsicContentSize();
    EXPECT_GT(big.width, 1.8 * small.width);
    EXPECT_GT(big.height, 1.8 * small.height);
    // Going back to empty must also drop the size measured for the earlier text.
    label->setText("");
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeZero);
}

TEST_F(LabelSizing, AttributedTextMeasuresWithItsOwnFonts) {
    auto plain = makeView<UILabel>(CGRectZero);
    plain->setText("Hello");
    auto attributed = makeView<UILabel>(CGRectZero);
    attributed->setAttributedText(NSAttributedString(
        "Hello", NSAttributes{{NSFontAttributeName, UIFont::systemFontOfSize(34)}}));
    EXPECT_GT(attributed->intrinsicContentSize().height,
              1.8 * plain->intrinsicContentSize().height);
    // Without a font of its own the attributed text takes the label's.
    auto bare = makeView<UILabel>(CGRectZero);
    bare->setAttributedText(NSAttributedString("Hello"));
    EXPECT_EQ(bare->intrinsicContentSize(), plain->intrinsicContentSize());
}

TEST_F(LabelSizing, TextAndAttributedTextReplaceEachOther) {
    auto label = makeView<UILabel>(CGRectZero);
    label->setText("plain");
    // Plain text can be read as an attributed string as well, and the ASSERT guards the
    // dereference that follows.
    ASSERT_TRUE(label->attributedText());
    EXPECT_EQ(label->attributedText()->string(), "plain");

    label->setAttributedText(NSAttributedString(
        "rich", NSAttributes{{NSFontAttributeName, UIFont::systemFontOfSize(30)}}));
    EXPECT_EQ(label->text(), "rich");
    const CGFloat richHeight = label->intrinsicContentSize().height;

    // Plain text drops the attributed string's font with it.
    label->setText("rich");
    // The same word is set again, so the lower height can come only from the font going back from
    // 30 to the label's 17.
    EXPECT_LT(label->intrinsicContentSize().height, richHeight);
    NSRange range;
    auto attrs = label->attributedText()->attributesAtIndex(0, &range);
    // at() throws on a missing key, so the test stops here if the label's font was not filled into
    // the attributes.
    ASSERT_TRUE(attrs.count(NSFontAttributeName));
    EXPECT_EQ(std::any_cast<UIFont>(attrs.at(NSFontAttributeName)).pointSize(), 17);

    // Clearing the attributed text clears the plain text too: the two are views of one content.
    label->setAttributedText(std::nullopt);
    EXPECT_EQ(label->text(), "");
    EXPECT_FALSE(label->attributedText());
}

TEST_F(LabelSizing, DefaultsAreThoseOfTheDevice) {
    auto label = makeView<UILabel>(CGRectZero);
    EXPECT_EQ(label->font(), UIFont::systemFontOfSize(17));
    EXPECT_EQ(label->textColor().r, 0);
    EXPECT_EQ(label->textColor().g, 0);
    EXPECT_EQ(label->textColor().b, 0);
    EXPECT_EQ(label->textColor().alpha(), 1);
    EXPECT_EQ(label->textAlignment(), NSTextAlignment::Natural);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakMode::ByTruncatingTail);
    // 0 stands for no preferred width, the state in which a multi-line label reports its one-line
    // size.
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 0);
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST_F(LabelSizing, MultiLineIntrinsicSizeFollowsThePreferredWidth) {
    auto label = makeView<UILabel>(CGRectZero);
    label->setText(kLong);
    label->setNumberOfLines(0);
    // Without a preferred width the label reports its one-line size and
    // answers heights per width.
    EXPECT_NEAR(label->intrinsicContentSize().height, oneLineHeight(), 1);
    // The height comes as an optional that is empty when it does not depend on an offered width,
    // so it is checked before it is read.
    ASSERT_TRUE(label->intrinsicHeightForWidth(120));
    EXPECT_EQ(*label->intrinsicHeightForWidth(120), label->sizeThatFits(CGSizeMake(120, 0)).height);

    label->setPreferredMaxLayoutWidth(120);
    EXPECT_EQ(label->intrinsicContentSize(), label->sizeThatFits(CGSizeMake(120, 0)));
    // With a preferred width the intrinsic size already holds the wrapped height, so there is no
    // separate answer per width.
    EXPECT_FALSE(label->intrinsicHeightForWidth(300));

    label->setPreferredMaxLayoutWidth(0);
    label->setNumberOfLines(1);
    // A single-line label does not wrap, so its height does not depend on width.
    EXPECT_FALSE(label->intrinsicHeightForWidth(120));
}

TEST_F(LabelSizing, TextRectIsLimitedByLinesAndBounds) {
    auto label = makeView<UILabel>(CGRectZero);
    label->setText(kLong);
    label->setNumberOfLines(0);
    // 1000 is far higher than the text needs, so only the width and the line limit shape the first
    // two results.
    const CGRect bounds = CGRectMake(5, 7, 120, 1000);
    const CGRect all = label->textRectForBounds(bounds, 0);
    const CGRect two = label->textRectForBounds(bounds, 2);
    EXPECT_EQ(all.origin, bounds.origin);
    EXPECT_LE(all.size.width, 120);
    EXPECT_NEAR(two.size.height, 2 * oneLineHeight(), 1);
    EXPECT_GT(all.size.height, two.size.height);
    // A short box shows only the lines that fit whole.
    const CGRect shortBox =
        label->textRectForBounds(CGRectMake(0, 0, 120, 1.5 * oneLineHeight()), 0);
    // One and a half line heights hold one whole line; the half line that is left over is not
    // counted.
    EXPECT_NEAR(shortBox.size.height, oneLineHeight(), 1);
}

TEST_F(LabelSizing, MutatorsOffTheMainThreadAreDropped) {
    auto label = makeView<UILabel>(CGRectZero);
    label->setText("kept");
    std::thread([&] {
        label->setText("lost");
        label->setNumberOfLines(0);
        label->setFont(UIFont::systemFontOfSize(40));
    }).join();
    // All three calls on the other thread must leave no trace: the text, the line limit and the
    // font are those from before it ran.
    EXPECT_EQ(label->text(), "kept");
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->font().pointSize(), 17);
    EXPECT_FALSE(NSAssertionHandler::current().recordedFailures().empty());
    NSAssertionHandler::current().clearRecorded();
}

// ---- Auto layout ----

class LabelLayout : public TextViewsTest {};

// A multi-line label pinned to a container's edges gets the height of its
// text wrapped at the width it was solved to, and a change of text or width
// lays it out anew.
TEST_F(LabelLayout, WrappedHeightComesFromTheSolvedWidth) {
    // Ties the same attribute of both views with multiplier 1, so a's edge is b's edge plus c. The
    // trailing edge therefore takes -10 to sit inside the container.
    auto pin = [](const Ref<UIView>& a, NSLayoutAttribute attr, const Ref<UIView>& b, CGFloat c) {
        NSLayoutConstraint::constraintWithItem(a, attr, NSLayoutRelation::Equal, b, attr, 1, c)
            ->setActive(true);
    };
    for (CGFloat width : {120.0, 200.0, 360.0}) {
        SCOPED_TRACE(width);
        auto container = makeView<UIView>(CGRectMake(0, 0, width, 800));
        auto label = makeView<UILabel>(CGRectZero);
        // Otherwise the label's zero frame would be turned into constraints of its own, which
        // would fight the pins below.
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setNumberOfLines(0);
        label->setText(kLong);
        container->addSubview(label);
        pin(label, NSLayoutAttribute::Leading, container, 10);
        pin(label, NSLayoutAttribute::Trailing, container, -10);
        pin(label, NSLayoutAttribute::Top, container, 10);
        // Neither the bottom nor a height is pinned, so the height is left to the text. A
        // container of 120 solves the label to 120 - 20 = 100 wide, and its text is then wrapped
        // at 100.
        container->layoutIfNeeded();

        const CGRect f = label->frame();
        EXPECT_DOUBLE_EQ(f.size.width, width - 20);
        EXPECT_DOUBLE_EQ(f.size.height, label->sizeThatFits(CGSizeMake(width - 20, 0)).height);
        EXPECT_GT(f.size.height, oneLineHeight());

        label->setText("Hi");
        // No layout is asked for by hand after the new text, so setText itself has to mark the
        // container for another pass.
        container->layoutIfNeeded();
        EXPECT_NEAR(label->frame().size.height, oneLineHeight(), 1);
    }
}

// ---- Drawing ----

class LabelDrawing : public TextViewsTest {};

namespace {
// The bounds are inclusive pixel positions, and -1 means no ink was found. All four are set
// together, so any() needs to look at only one.
struct InkBox {
    int minX = -1, maxX = -1, minY = -1, maxY = -1;
    bool any() const { return minX >= 0; }
};
InkBox inkOf(cairo_surface_t* s) {
    InkBox ink;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Any alpha counts, even a faint blended edge, so the box can be slightly wider than
            // the solid strokes.
            if (pixel(s, x, y).a == 0) continue;
            // The minimum needs the test for -1, which would otherwise be smaller than every real
            // position; the maximum can simply grow from -1.
            if (ink.minX < 0 || x < ink.minX) ink.minX = x;
            ink.maxX = std::max(ink.maxX, x);
            if (ink.minY < 0 || y < ink.minY) ink.minY = y;
            ink.maxY = std::max(ink.maxY, y);
        }
    return ink;
}

// Insets its text, as subclasses that pad their text do.
class PaddedLabel : public UILabel {
    PF_CLASS(PaddedLabel, UILabel, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    // Moves the left edge by 40 and takes 40 off the width, so the right edge stays: a 200 wide
    // rect becomes x 40 to 200. The base class still does the drawing.
    void drawTextInRect(CGRect rect) override {
        UILabel::drawTextInRect(
            CGRectMake(rect.origin.x + 40, rect.origin.y, rect.size.width - 40, rect.size.height));
    }
};
}  // namespace

TEST_F(LabelDrawing, TextIsCentredVerticallyInItsColourAndAlignment) {
    struct Case {
        NSTextAlignment alignment;
        bool padded;
        int minLeft, maxLeft;  // where the ink starts, in pixels at scale 1
    };
    // The padded row expects 40 to 44, which is the unpadded 0 to 4 moved by the inset. It passes
    // only if the label draws through drawTextInRect.
    const Case cases[] = {
        {NSTextAlignment::Natural, false, 0, 4},
        {NSTextAlignment::Center, false, 50, 90},
        {NSTextAlignment::Right, false, 100, 190},
        {NSTextAlignment::Left, true, 40, 44},
    };
    for (const Case& c : cases) {
        // Joins both settings in one number for the trace: the alignment times ten, plus 1 when
        // padded.
        SCOPED_TRACE(int(c.alignment) * 10 + c.padded);
        // Both branches must have one type, so the padded label is turned into a Ref<UILabel>
        // first.
        Ref<UILabel> label = c.padded
                                 ? Ref<UILabel>(makeView<PaddedLabel>(CGRectMake(0, 0, 200, 80)))
                                 : makeView<UILabel>(CGRectMake(0, 0, 200, 80));
        label->setText("Hello");
        label->setTextColor(UIColor(1, 0, 0, 1));
        label->setTextAlignment(c.alignment);
        auto s = Renderer::renderView(label, atScale(1));
        ASSERT_TRUE(s);
        const InkBox ink = inkOf(s.get());
        // An empty box would make the loops below read the pixel at (-1, -1), so the test stops
        // here when nothing was drawn.
        ASSERT_TRUE(ink.any());
        EXPECT_GE(ink.minX, c.minLeft);
        EXPECT_LE(ink.minX, c.maxLeft);
        // Centred vertically: the ink sits around the middle row.
        EXPECT_LT(ink.minY, 40);
        EXPECT_GT(ink.maxY, 40);
        EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, 40, oneLineHeight() / 2);
        // Drawn in its colour: the darkest-inked pixel is pure red.
        int best = -1;
        // Blended edge pixels are weaker in colour, so the pixel with the highest alpha is the one
        // compared. best starts at -1, so the first pixel is always taken and strongest is set.
        RGBA strongest;
        for (int y = ink.minY; y <= ink.maxY; ++y)
            for (int x = ink.minX; x <= ink.maxX; ++x)
                if (pixel(s.get(), x, y).a > best) {
                    best = pixel(s.get(), x, y).a;
                    strongest = pixel(s.get(), x, y);
                }
        EXPECT_TRUE(near(strongest, kRed, 2)) << strongest;
    }
}
