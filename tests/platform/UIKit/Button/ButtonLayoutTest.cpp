// Where a button puts its image and title, and the size it asks for. The
// arrangements are the ones screens build from image and title sizes with
// image and title insets; each must land where those screens expect.
#include <functional>

#include "ButtonTestSupport.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIButtonContentLayout.h"
#include "platform/UIKit/Views/ViewsTestSupport.h"

using namespace buttontest;
using platform::detail::ButtonContentInput;
using platform::detail::layoutButtonContent;
using rendertest::kRed;

namespace {

using HAlign = UIControlContentHorizontalAlignment;
using VAlign = UIControlContentVerticalAlignment;

// The arrangement types screens apply from the image size (iw, ih), the
// title size (tw, th) and the spacing s, written as those screens write
// them: image insets, title insets and, for the edge types, an alignment.
struct Arrangement {
    UIEdgeInsets image;
    UIEdgeInsets title;
    std::optional<HAlign> alignment;
};

Arrangement arrangement(int type, CGFloat iw, CGFloat ih, CGFloat tw, CGFloat th, CGFloat s) {
    switch (type) {
        case 0:
            return {{0, 0, 0, s}, {0, s, 0, 0}, std::nullopt};
        case 1:
            return {{0, tw + s, 0, -tw}, {0, -iw - s, 0, iw}, std::nullopt};
        case 2:
            return {{-th - s, 0, 0, -tw}, {0, -iw, -ih - s, 0}, std::nullopt};
        case 3:
            return {{0, 0, -th - s, -tw}, {-ih - s, -iw, 0, 0}, std::nullopt};
        case 4:
            return {{0, 0, 0, 0}, {0, s, 0, 0}, HAlign::Left};
        case 5:
            return {{0, tw + s, 0, 0}, {0, -iw, 0, 0}, HAlign::Left};
        case 6:
            return {{0, 0, 0, s}, {0, 0, 0, 0}, HAlign::Right};
        case 7:
            return {{0, 0, 0, -tw}, {0, 0, 0, iw + s}, HAlign::Right};
    }
    return {};
}

// Where each type must put image and title in `content`, as the screens
// describe the arrangement (not how the button computes it).
struct Expected {
    CGRect image, title;
};
Expected expectedFrames(int type, CGRect content, CGSize i, CGSize t, CGFloat s) {
    const CGFloat cx = CGRectGetMidX(content), cy = CGRectGetMidY(content);
    const CGFloat left = CGRectGetMinX(content), right = CGRectGetMaxX(content);
    const CGFloat rowStart = cx - (i.width + s + t.width) / 2;
    const CGFloat columnTop = cy - (i.height + s + t.height) / 2;
    auto rowImage = [&](CGFloat x) { return CGRectMake(x, cy - i.height / 2, i.width, i.height); };
    auto rowTitle = [&](CGFloat x) { return CGRectMake(x, cy - t.height / 2, t.width, t.height); };
    auto columnImage = [&](CGFloat y) {
        return CGRectMake(cx - i.width / 2, y, i.width, i.height);
    };
    auto columnTitle = [&](CGFloat y) {
        return CGRectMake(cx - t.width / 2, y, t.width, t.height);
    };
    switch (type) {
        case 0:  // image left of title, centred
            return {rowImage(rowStart), rowTitle(rowStart + i.width + s)};
        case 1:  // title left of image, centred
            return {rowImage(rowStart + t.width + s), rowTitle(rowStart)};
        case 2:  // image above title
            return {columnImage(columnTop), columnTitle(columnTop + i.height + s)};
        case 3:  // image below title
            return {columnImage(columnTop + t.height + s), columnTitle(columnTop)};
        case 4:  // at the left edge: image, then title
            return {rowImage(left), rowTitle(left + i.width + s)};
        case 5:  // at the left edge: title, then image
            return {rowImage(left + t.width + s), rowTitle(left)};
        case 6:  // at the right edge: image, then title
            return {rowImage(right - t.width - s - i.width), rowTitle(right - t.width)};
        case 7:  // at the right edge: title, then image
            return {rowImage(right - i.width), rowTitle(right - i.width - s - t.width)};
    }
    return {};
}

const char* const kTypeNames[] = {"image left of title",      "title left of image",
                                  "image above title",        "image below title",
                                  "left edge: image, title",  "left edge: title, image",
                                  "right edge: image, title", "right edge: title, image"};

}  // namespace

// A 20 × 20 image and a 40 × 17 title in a 100 × 80 button whose left
// content inset (6) is the spacing, at scale 2, where every expected edge
// lies on the pixel grid.
TEST(ButtonContentLayout, ScreenArrangementsLandWhereExpected) {
    const CGSize image = CGSizeMake(20, 20), title = CGSizeMake(40, 17);
    const UIEdgeInsets content{0, 6, 0, 0};
    const CGRect bounds = CGRectMake(0, 0, 100, 80);
    const CGFloat s = content.left;
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(kTypeNames[type]);
        const Arrangement a =
            arrangement(type, image.width, image.height, title.width, title.height, s);
        ButtonContentInput in;
        in.bounds = bounds;
        in.contentInsets = content;
        in.imageInsets = a.image;
        in.titleInsets = a.title;
        in.imageSize = image;
        in.titleSize = title;
        in.horizontal = a.alignment.value_or(HAlign::Center);
        in.scale = 2;
        const auto frames = layoutButtonContent(in);
        const Expected e =
            expectedFrames(type, UIEdgeInsetsInsetRect(bounds, content), image, title, s);
        EXPECT_TRUE(sameRect(frames.image, e.image, 1e-9));
        EXPECT_TRUE(sameRect(frames.title, e.title, 1e-9));
    }
}

// The example screens are built from: image-above-title insets
// (−23, 0, 0, −40) and (0, −20, −26, 0).
TEST(ButtonContentLayout, ImageAboveTitleExample) {
    ButtonContentInput in;
    in.bounds = CGRectMake(0, 0, 100, 80);
    in.contentInsets = {0, 6, 0, 0};
    in.imageInsets = {-23, 0, 0, -40};
    in.titleInsets = {0, -20, -26, 0};
    in.imageSize = CGSizeMake(20, 20);
    in.titleSize = CGSizeMake(40, 17);
    in.scale = 2;
    const auto f = layoutButtonContent(in);
    EXPECT_TRUE(sameRect(f.image, CGRectMake(43, 18.5, 20, 20), 1e-9));
    EXPECT_TRUE(sameRect(f.title, CGRectMake(33, 44.5, 40, 17), 1e-9));
}

TEST(ButtonContentLayout, AlignmentsAndLimits) {
    struct Case {
        const char* name;
        CGSize image, title;
        HAlign h;
        VAlign v;
        CGRect expectedImage, expectedTitle;
    };
    // Bounds 100 × 40 with content insets (5, 10, 5, 10): content 80 × 30 at (10, 5).
    const Case cases[] = {
        {"centred group",
         {20, 20},
         {30, 10},
         HAlign::Center,
         VAlign::Center,
         {25, 10, 20, 20},
         {45, 15, 30, 10}},
        {"left, top",
         {20, 20},
         {30, 10},
         HAlign::Left,
         VAlign::Top,
         {10, 5, 20, 20},
         {30, 5, 30, 10}},
        {"right, bottom",
         {20, 20},
         {30, 10},
         HAlign::Right,
         VAlign::Bottom,
         {40, 15, 20, 20},
         {60, 25, 30, 10}},
        {"fill takes the whole height",
         {20, 20},
         {30, 10},
         HAlign::Left,
         VAlign::Fill,
         {10, 5, 20, 30},
         {30, 5, 30, 30}},
        {"title alone is centred",
         {0, 0},
         {30, 10},
         HAlign::Center,
         VAlign::Center,
         {0, 0, 0, 0},
         {35, 15, 30, 10}},
        {"image alone is centred",
         {20, 20},
         {0, 0},
         HAlign::Center,
         VAlign::Center,
         {40, 10, 20, 20},
         {0, 0, 0, 0}},
        {"a long title gets the width the image leaves",
         {20, 20},
         {300, 10},
         HAlign::Center,
         VAlign::Center,
         {10, 10, 20, 20},
         {30, 15, 60, 10}},
        {"a large image shrinks to the content",
         {200, 50},
         {0, 0},
         HAlign::Center,
         VAlign::Center,
         {10, 5, 80, 30},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonContentInput in;
        in.bounds = CGRectMake(0, 0, 100, 40);
        in.contentInsets = {5, 10, 5, 10};
        in.imageSize = c.image;
        in.titleSize = c.title;
        in.horizontal = c.h;
        in.vertical = c.v;
        const auto f = layoutButtonContent(in);
        EXPECT_TRUE(sameRect(f.image, c.expectedImage, 1e-9));
        EXPECT_TRUE(sameRect(f.title, c.expectedTitle, 1e-9));
    }
}

// A button made before auto layout sizes it: its parts keep their natural
// sizes, so screens can build insets from them.
TEST(ButtonContentLayout, UnsizedButtonKeepsNaturalSizes) {
    ButtonContentInput in;
    in.imageSize = CGSizeMake(20, 20);
    in.titleSize = CGSizeMake(40, 17);
    for (CGRect bounds : {CGRectZero, CGRectMake(0, 0, 100, 0), CGRectMake(0, 0, 0, 40)}) {
        SCOPED_TRACE(show(bounds));
        in.bounds = bounds;
        const auto f = layoutButtonContent(in);
        EXPECT_EQ(f.image.size.width, 20);
        EXPECT_EQ(f.image.size.height, 20);
        EXPECT_EQ(f.title.size.width, 40);
        EXPECT_EQ(f.title.size.height, 17);
        EXPECT_EQ(CGRectGetMinX(f.title), CGRectGetMaxX(f.image));
    }
}

// Positions that fall between pixels move to the nearest pixel.
TEST(ButtonContentLayout, OriginsSnapToThePixelGrid) {
    ButtonContentInput in;
    in.bounds = CGRectMake(0, 0, 101, 41);
    in.imageSize = CGSizeMake(20, 20);
    in.titleSize = CGSizeMake(30, 10);
    for (CGFloat scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        in.scale = scale;
        const auto f = layoutButtonContent(in);
        for (CGFloat v : {f.image.origin.x, f.image.origin.y, f.title.origin.x, f.title.origin.y})
            EXPECT_TRUE(viewstest::onGrid(v, scale)) << v;
    }
}

// ---- Through a real button, with the title measured by the text engine ----

class ButtonLayout : public viewstest::TextViewsTest {};

TEST_F(ButtonLayout, ScreenArrangementsOnARealButton) {
    const CGFloat tolerance = 1 / UIScreen::mainScreen()->scale() + 1e-9;
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(kTypeNames[type]);
        auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 160, 100));
        b->setImage(solid(20, 20, kRed), UIControlState::Normal);
        b->setTitle("发送 Send", UIControlState::Normal);
        b->setContentEdgeInsets(UIEdgeInsets{0, 6, 0, 0});
        b->layoutIfNeeded();
        // As the screens take the sizes: the image view's bounds and the
        // title label's intrinsic size.
        const CGSize i = b->imageView()->bounds().size;
        const CGSize t = b->titleLabel()->intrinsicContentSize();
        ASSERT_EQ(i.width, 20);
        ASSERT_GT(t.width, 0);
        const CGFloat s = b->contentEdgeInsets().left;
        const Arrangement a = arrangement(type, i.width, i.height, t.width, t.height, s);
        b->setImageEdgeInsets(a.image);
        b->setTitleEdgeInsets(a.title);
        if (a.alignment) b->setContentHorizontalAlignment(*a.alignment);
        b->layoutIfNeeded();
        const Expected e = expectedFrames(
            type, UIEdgeInsetsInsetRect(b->bounds(), b->contentEdgeInsets()), i, t, s);
        EXPECT_TRUE(sameRect(b->imageView()->frame(), e.image, tolerance));
        EXPECT_TRUE(sameRect(b->titleLabel()->frame(), e.title, tolerance));
    }
}

// Moving the image to the right of the title the way screens do when no
// spacing was stored: the current gap (none) is kept, the order swapped.
TEST_F(ButtonLayout, ImageMovedRightOfTheTitle) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 200, 44));
    b->setImage(solid(16, 16, kRed), UIControlState::Normal);
    b->setTitle("More", UIControlState::Normal);
    b->titleLabel()->sizeToFit();
    const CGRect title0 = b->titleLabel()->frame(), image0 = b->imageView()->frame();
    const CGFloat s = CGRectGetMinX(title0) - CGRectGetMaxX(image0);
    EXPECT_EQ(s, 0);
    const CGFloat a = title0.size.width + s + b->contentEdgeInsets().right;
    const CGFloat c = image0.size.width + s + b->contentEdgeInsets().left;
    b->setImageEdgeInsets(UIEdgeInsets{0, a, 0, -a});
    b->setTitleEdgeInsets(UIEdgeInsets{0, -c, 0, c});
    b->layoutIfNeeded();
    const CGRect title = b->titleLabel()->frame(), image = b->imageView()->frame();
    EXPECT_NEAR(CGRectGetMinX(image) - CGRectGetMaxX(title), 0, 1e-9);
    EXPECT_NEAR(CGRectGetMinX(title), CGRectGetMinX(image0), 1e-9);
    EXPECT_NEAR(CGRectGetMaxX(image), CGRectGetMaxX(title0), 1e-9);
}

// Frames are right without a layout pass once content is set, and follow
// a change of size in the next one.
TEST_F(ButtonLayout, FramesFollowContentAndBounds) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 100, 40));
    b->setImage(solid(20, 20, kRed), UIControlState::Normal);
    EXPECT_TRUE(sameRect(b->imageView()->frame(), CGRectMake(40, 10, 20, 20), 1e-9));
    b->setFrame(CGRectMake(0, 0, 200, 60));
    b->layoutIfNeeded();
    EXPECT_TRUE(sameRect(b->imageView()->frame(), CGRectMake(90, 20, 20, 20), 1e-9));
}

TEST_F(ButtonLayout, IntrinsicSizeIsContentPlusContentInsets) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 10, 10));
    // Nothing in it: still a 30-point target.
    EXPECT_EQ(b->intrinsicContentSize().height, 30);
    EXPECT_EQ(b->intrinsicContentSize().width, 30);

    b->setTitle("Done", UIControlState::Normal);
    const CGSize t = b->titleLabel()->intrinsicContentSize();
    ASSERT_GT(t.width, 0);
    ASSERT_GT(t.height, 0);
    struct Case {
        const char* name;
        UIImageRef image;
        UIEdgeInsets content, image_, title;
        CGSize expected;
    };
    const Case cases[] = {
        {"title alone", nullptr, {}, {}, {}, t},
        {"image and title side by side",
         solid(24, 40, kRed),
         {},
         {},
         {},
         {24 + t.width, std::max<CGFloat>(40, t.height)}},
        {"content insets add", nullptr, {3, 4, 5, 6}, {}, {}, {t.width + 10, t.height + 8}},
        {"image and title insets do not",
         solid(24, 10, kRed),
         {},
         {1, 2, 3, 4},
         {5, 6, 7, 8},
         {24 + t.width, std::max<CGFloat>(10, t.height)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->setImage(c.image, UIControlState::Normal);
        b->setContentEdgeInsets(c.content);
        b->setImageEdgeInsets(c.image_);
        b->setTitleEdgeInsets(c.title);
        EXPECT_NEAR(b->intrinsicContentSize().width, c.expected.width, 1e-9);
        EXPECT_NEAR(b->intrinsicContentSize().height, c.expected.height, 1e-9);
        b->sizeToFit();
        EXPECT_NEAR(b->bounds().size.width, c.expected.width, 1e-9);
        EXPECT_NEAR(b->bounds().size.height, c.expected.height, 1e-9);
    }
}

// Auto layout sizes a button by its content, and sizes it again when the
// title, the font (set on the title label) or the insets change.
TEST_F(ButtonLayout, AutoLayoutFollowsContentChanges) {
    auto root = viewstest::makeView<UIView>(CGRectMake(0, 0, 320, 200));
    auto b = UIButton::buttonWithType(UIButtonType::System);
    b->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(b);
    root->addConstraint(NSLayoutConstraint::constraintWithItem(
        b, NSLayoutAttribute::Left, NSLayoutRelation::Equal, root, NSLayoutAttribute::Left, 1, 0));
    root->addConstraint(NSLayoutConstraint::constraintWithItem(
        b, NSLayoutAttribute::Top, NSLayoutRelation::Equal, root, NSLayoutAttribute::Top, 1, 0));
    b->setTitle("OK", UIControlState::Normal);
    root->layoutIfNeeded();
    const CGSize small = b->frame().size;
    EXPECT_GT(small.width, 0);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"longer title", [&] { b->setTitle("OK, send it now", UIControlState::Normal); }},
        {"larger font", [&] { b->titleLabel()->setFont(UIFont::systemFontOfSize(30)); }},
        {"content insets",
         [&] {
             b->setContentEdgeInsets(UIEdgeInsets{10, 20, 10, 20});
         }},
        {"an image", [&] { b->setImage(solid(80, 80, kRed), UIControlState::Normal); }},
    };
    CGSize before = small;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        root->layoutIfNeeded();
        const CGSize now = b->frame().size;
        EXPECT_TRUE(now.width > before.width || now.height > before.height) << show(b->frame());
        EXPECT_NEAR(now.width, b->intrinsicContentSize().width, 1e-9);
        EXPECT_NEAR(now.height, b->intrinsicContentSize().height, 1e-9);
        before = now;
    }
}
