// Template images in image views: drawn as their shape in the view's tint,
// inherited from ancestors and redrawn when it changes; other images are
// drawn as they are. And a label's highlighted text colour.
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "ViewsTestSupport.h"

using namespace viewstest;

namespace {

// A 4 × 4 image: a red square on a transparent border, so the shape shows.
UIImageRef ring() {
    // A template uses only the shape, so the red shows whether the image's own colours were kept
    // or replaced by a tint.
    const RGBA o = kClear, r = kRed;
    return UIImage::imageWithCGImage(
        imageOf({{o, o, o, o}, {o, r, r, o}, {o, r, r, o}, {o, o, o, o}}));
}

}  // namespace

class ImageViewTint : public ViewsTest {};

TEST_F(ImageViewTint, TemplatesTakeTheTintTheyFind) {
    const RGBA systemBlue{0, 122, 255, 255};
    struct Case {
        const char* name;
        UIImageRenderingMode mode;
        // An empty own or parent means no tint is set at that level, so the view looks further up.
        std::optional<UIColor> own, parent;
        RGBA inside;
    };
    // The nearest tint wins: the view's own, then the parent's, then the system blue when neither
    // is set. In the second row the parent's blue differs from the view's green, so taking the
    // wrong one would show. The last two rows set a tint that must have no effect.
    const Case cases[] = {
        {"template in the system blue", UIImageRenderingMode::AlwaysTemplate, std::nullopt,
         std::nullopt, systemBlue},
        {"template in its own tint", UIImageRenderingMode::AlwaysTemplate, UIColor::greenColor(),
         UIColor::blueColor(), kGreen},
        {"template in the parent's tint", UIImageRenderingMode::AlwaysTemplate, std::nullopt,
         UIColor::blueColor(), kBlue},
        {"original keeps its colours", UIImageRenderingMode::AlwaysOriginal, UIColor::greenColor(),
         std::nullopt, kRed},
        {"automatic keeps its colours", UIImageRenderingMode::Automatic, UIColor::greenColor(),
         std::nullopt, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = makeView<UIView>(CGRectMake(0, 0, 4, 4));
        parent->setTintColor(c.parent);
        auto view = makeView<UIImageView>(CGRectMake(0, 0, 4, 4));
        view->setTintColor(c.own);
        view->setImage(ring()->imageWithRenderingMode(c.mode));
        parent->addSubview(view);
        auto s = Renderer::renderView(parent, atScale(1));
        ASSERT_TRUE(s);
        // (1, 2) lies in the red square and (0, 0) on the transparent border, so a tint that
        // filled the whole image would fail the next check.
        EXPECT_TRUE(near(pixel(s.get(), 1, 2), c.inside, 1)) << pixel(s.get(), 1, 2);
        EXPECT_EQ(pixel(s.get(), 0, 0), kClear);
    }
}

// A tint set on an ancestor after the image is shown recolours it.
TEST_F(ImageViewTint, RedrawsWhenAnAncestorsTintChanges) {
    auto root = makeView<UIView>(CGRectMake(0, 0, 4, 4));
    auto middle = makeView<UIView>(CGRectMake(0, 0, 4, 4));
    auto view = makeView<UIImageView>(CGRectMake(0, 0, 4, 4));
    view->setImage(ring()->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate));
    root->addSubview(middle);
    middle->addSubview(view);
    // Set only after the views are joined, so the colour has to travel down through middle, which
    // has no tint yet.
    root->setTintColor(UIColor::greenColor());
    auto s = Renderer::renderView(root, atScale(1));
    EXPECT_TRUE(near(pixel(s.get(), 2, 2), kGreen, 1)) << pixel(s.get(), 2, 2);
    // middle is nearer to the image view than root, so its red now hides root's green.
    middle->setTintColor(UIColor::redColor());
    s = Renderer::renderView(root, atScale(1));
    EXPECT_TRUE(near(pixel(s.get(), 2, 2), kRed, 1)) << pixel(s.get(), 2, 2);
}

class LabelHighlight : public TextViewsTest {};

// The darkest pixel of a rendered label of "I" strokes shows its colour.
TEST_F(LabelHighlight, HighlightedTextColourShowsOnlyWhileHighlighted) {
    struct Case {
        const char* name;
        std::optional<UIColor> highlightedColour;
        bool highlighted;
        RGBA ink;
    };
    // The highlighted colour needs both the flag and a value; lacking either, the text keeps its
    // blue.
    const Case cases[] = {
        {"plain", UIColor::redColor(), false, kBlue},
        {"highlighted", UIColor::redColor(), true, kRed},
        {"highlighted without a colour", std::nullopt, true, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeView<UILabel>(CGRectMake(0, 0, 60, 30));
        label->setFont(UIFont::boldSystemFontOfSize(24));
        label->setText("III");
        label->setTextColor(UIColor::blueColor());
        label->setHighlightedTextColor(c.highlightedColour);
        label->setHighlighted(c.highlighted);
        auto s = Renderer::renderView(label, atScale(2));
        ASSERT_TRUE(s);
        bool found = false;
        // The 60 × 30 label is 120 × 60 pixels at scale 2. Both loops test found: without it in
        // the inner loop, the next pixel would overwrite a match. Edge pixels blend, so one wholly
        // inked pixel is enough.
        for (int y = 0; y < 60 && !found; ++y)
            for (int x = 0; x < 120 && !found; ++x) found = near(pixel(s.get(), x, y), c.ink, 8);
        EXPECT_TRUE(found);
    }
}
