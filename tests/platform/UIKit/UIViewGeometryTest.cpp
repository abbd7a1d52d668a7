/*
 * Checks how a view's frame, bounds, centre and transform depend on one another, and what builds
 * on them: point and rect conversion, autoresizing, size-to-fit and safe-area insets. The last
 * tests cover inherited tint and the appearance state a view passes to its layer. A test builds a
 * small tree, changes a property through a setter and reads the derived geometry back.
 * Table-driven tests make new views for each row, so a transform or mask cannot leak into the next
 * one; the safe-area rows share one window. Row names are passed to the assertions to identify a
 * failing case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "UIKit/UIScreen.h"
#include "UIKitTestSupport.h"

namespace {

using namespace uikittest;
constexpr double kPi = std::numbers::pi;

// Compares each component within 1e-6, because sines and cosines leave rounding errors that exact
// equality would reject. Tests whose values come from plain sums and halves use EXPECT_EQ instead.
void expectRect(CGRect actual, CGRect expected, const std::string& what = {}) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6) << what;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6) << what;
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6) << what;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6) << what;
}

void expectPoint(CGPoint actual, CGPoint expected, const std::string& what = {}) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
}

class UIViewGeometry : public UIKitTest {};

TEST_F(UIViewGeometry, FrameIsTheBoundingBoxOfTheTransformedBounds) {
    // sin 45° = cos 45°. Turning the 100 × 50 box by 45° gives it a half-extent of (50 + 25) ·
    // s45, about 53.03, on both axes. Around the centre (100, 100) that is an origin near 46.97
    // and a side near 106.07.
    const double s45 = std::sqrt(0.5);
    struct Case {
        const char* name;
        CGAffineTransform transform;
        CGRect frame;
    } cases[] = {
        {"identity", CGAffineTransformIdentity, CGRectMake(50, 75, 100, 50)},
        {"quarter turn", CGAffineTransformMakeRotation(kPi / 2), CGRectMake(75, 50, 50, 100)},
        {"eighth turn", CGAffineTransformMakeRotation(kPi / 4),
         CGRectMake(100 - 75 * s45, 100 - 75 * s45, 150 * s45, 150 * s45)},
        {"scale 1.2", CGAffineTransformMakeScale(1.2, 1.2), CGRectMake(40, 70, 120, 60)},
        {"translation", CGAffineTransformMakeTranslation(10, -5), CGRectMake(60, 70, 100, 50)},
    };
    for (const auto& c : cases) {
        auto v = makeView(CGRectMake(50, 75, 100, 50));
        // The transform acts about the centre, (100, 100) here. A quarter turn swaps the sides to
        // 50 × 100, so the frame starts at (100 - 25, 100 - 50) = (75, 50). A translation shifts
        // the frame but, as checked below, not the centre.
        v->setTransform(c.transform);
        expectRect(v->frame(), c.frame, c.name);
        // The transform never changes the bounds or the centre.
        expectRect(v->bounds(), CGRectMake(0, 0, 100, 50), c.name);
        expectPoint(v->center(), CGPointMake(100, 100), c.name);
    }
}

TEST_F(UIViewGeometry, FrameBoundsAndCenterMoveTogether) {
    auto v = makeView(CGRectMake(10, 20, 100, 40));
    EXPECT_EQ(v->center(), CGPointMake(60, 40));

    v->setCenter(CGPointMake(0, 0));
    // The origin is the centre minus half the size: (0 - 100/2, 0 - 40/2).
    EXPECT_EQ(v->frame(), CGRectMake(-50, -20, 100, 40));

    // A new bounds size grows about the centre; the bounds origin moves only
    // the content.
    v->setBounds(CGRectMake(5, 7, 20, 10));
    // The centre is still (0, 0), so a 20 × 10 size puts the origin at (-10, -5). The bounds
    // origin (5, 7) has no part in this sum.
    EXPECT_EQ(v->frame(), CGRectMake(-10, -5, 20, 10));
    EXPECT_EQ(v->bounds().origin, CGPointMake(5, 7));

    // A frame with a negative size is standardised.
    v->setFrame(CGRectMake(10, 10, -4, -6));
    // A width of -4 from x = 10 covers 6 to 10, and a height of -6 from y = 10 covers 4 to 10. The
    // area stays the same; just its description changes.
    EXPECT_EQ(v->frame(), CGRectMake(6, 4, 4, 6));
}

TEST_F(UIViewGeometry, SettingTheFrameUnderATransformSetsCentreAndSize) {
    auto v = makeView(CGRectMake(0, 0, 100, 50));
    v->setTransform(CGAffineTransformMakeRotation(kPi / 2));
    // The setter takes the middle of the given rect as the centre and its size as the bounds size,
    // without undoing the rotation. The frame therefore does not read back as it was set: 40 × 20
    // turned about (20, 10) is 20 × 40 from (10, -10).
    v->setFrame(CGRectMake(0, 0, 40, 20));
    expectPoint(v->center(), CGPointMake(20, 10));
    EXPECT_EQ(v->bounds().size, CGSizeMake(40, 20));
    // Still rotated: the frame is the rotated box.
    expectRect(v->frame(), CGRectMake(10, -10, 20, 40));
}

// R (root, 300 × 300) ⊃ P at (10, 20) scrolled by 30 ⊃ C (5, 5, 40, 40).
struct ConvertTree {
    Ref<UIView> R = makeView(CGRectMake(0, 0, 300, 300), "R");
    Ref<UIView> P = makeView(CGRectMake(10, 20, 200, 200), "P");
    Ref<UIView> C = makeView(CGRectMake(5, 5, 40, 40), "C");
    Ref<UIView> D = makeView(CGRectMake(100, 100, 10, 10), "D");
    ConvertTree() {
        R->addSubview(P);
        P->addSubview(C);
        R->addSubview(D);
        // The size is unchanged, so P keeps its frame at (10, 20) and just its content moves up by
        // 30. A point in P maps to R by adding (10, 20 - 30): C's origin (5, 5) becomes (15, -5).
        P->setBounds(CGRectMake(0, 30, 200, 200));
    }
};

// The transformed rows start from C's centre, (25, 25) in P. The corner (0, 0) lies (-20, -20)
// from it. Doubled, that is (-40, -40), giving (-15, -15) in P and (-5, -25) in R. Under a quarter
// turn it becomes (20, -20), giving (45, 5) in P and (55, -5) in R.
TEST_F(UIViewGeometry, ConvertGoesThroughTransformsAndBoundsOrigins) {
    struct Case {
        const char* name;
        CGAffineTransform transformOfC;
        CGPoint inC;
        CGPoint inR;
    } cases[] = {
        {"plain", CGAffineTransformIdentity, {0, 0}, {15, -5}},
        {"plain, inner point", CGAffineTransformIdentity, {10, 20}, {25, 15}},
        {"scaled about the centre", CGAffineTransformMakeScale(2, 2), {0, 0}, {-5, -25}},
        {"quarter turn", CGAffineTransformMakeRotation(kPi / 2), {0, 0}, {55, -5}},
    };
    for (const auto& c : cases) {
        ConvertTree t;
        t.C->setTransform(c.transformOfC);
        expectPoint(t.C->convertPointToView(c.inC, t.R), c.inR, c.name);
        // The same mapping asked from the other end; both calls must agree. The next check runs it
        // backwards, which needs the inverse of C's transform.
        expectPoint(t.R->convertPointFromView(c.inC, t.C), c.inR, c.name);
        expectPoint(t.C->convertPointFromView(c.inR, t.R), c.inC, c.name);
        // nil is the root of a tree without a window.
        expectPoint(t.C->convertPointToView(c.inC, nullptr), c.inR, c.name);
        // Between branches: R space minus D's origin.
        expectPoint(t.C->convertPointToView(c.inC, t.D), CGPointMake(c.inR.x - 100, c.inR.y - 100),
                    c.name);
        expectPoint(t.D->convertPointFromView(c.inC, t.C),
                    CGPointMake(c.inR.x - 100, c.inR.y - 100), c.name);
    }
}

// The corners of a rotated rect do not form an upright rect, so the result is the smallest upright
// box around them. For the 40 × 40 view at 45° the half-side is half the diagonal, 20√2, about
// 28.28. The last check goes from D to P without rotation: (1, 2) is (101, 102) in R, then (101 -
// 10, 102 - 20 + 30) = (91, 112) in P.
TEST_F(UIViewGeometry, ConvertRectGivesTheBoundingBox) {
    ConvertTree t;
    t.C->setTransform(CGAffineTransformMakeRotation(kPi / 4));
    const CGRect inR = t.C->convertRectToView(t.C->bounds(), t.R);
    const double half = 20 * std::sqrt(2.0);
    // C's centre is (25, 25) in P, (35, 15) in R.
    expectRect(inR, CGRectMake(35 - half, 15 - half, 2 * half, 2 * half));
    expectRect(t.R->convertRectFromView(t.C->bounds(), t.C), inR);
    // Plain offsets round-trip exactly.
    expectRect(t.D->convertRectToView(CGRectMake(1, 2, 3, 4), t.P), CGRectMake(91, 112, 3, 4));
}

TEST_F(UIViewGeometry, ConvertBetweenWindowsUsesScreenSpace) {
    // The windows share no ancestor view, so the conversion has to go up to the screen through
    // w1's frame and down through w2's. Neither window is shown, so visibility plays no part. With
    // a null target b's point stops at its window w2, giving (20, 20) and not the screen's (20,
    // 70).
    auto w1 = makeWindow(CGRectMake(0, 0, 100, 100), "w1");
    auto w2 = makeWindow(CGRectMake(0, 50, 100, 100), "w2");
    auto a = makeView(CGRectMake(10, 10, 10, 10));
    auto b = makeView(CGRectMake(20, 20, 10, 10));
    w1->addSubview(a);
    w2->addSubview(b);
    // a's origin: (10, 10) on screen; b's origin: (20, 70).
    expectPoint(a->convertPointToView(CGPointZero, b), CGPointMake(-10, -60));
    // nil: a's own window.
    expectPoint(b->convertPointToView(CGPointZero, nullptr), CGPointMake(20, 20));
}

// The parent grows by 100 in width and 50 in height. Along each axis the flexible parts split that
// growth in proportion to their old sizes: left margin, width and right margin of 10, 80 and 10
// become 20, 160 and 20. When the flexible parts add up to zero there is no proportion to use, so
// two zero margins get 50 each.
TEST_F(UIViewGeometry, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        const char* name;
        UIViewAutoresizing mask;
        CGRect child;
        CGRect after;
        // The default lets rows leave this out; the last row alone turns it off.
        bool autoresizes = true;
    } cases[] = {
        {"none", UIViewAutoresizingNone, CGRectMake(10, 10, 80, 80), CGRectMake(10, 10, 80, 80)},
        {"width", UIViewAutoresizingFlexibleWidth, CGRectMake(10, 10, 80, 80),
         CGRectMake(10, 10, 180, 80)},
        {"left margin", UIViewAutoresizingFlexibleLeftMargin, CGRectMake(10, 10, 80, 80),
         CGRectMake(110, 10, 80, 80)},
        {"right margin", UIViewAutoresizingFlexibleRightMargin, CGRectMake(10, 10, 80, 80),
         CGRectMake(10, 10, 80, 80)},
        {"both margins keep it centred",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(10, 10, 80, 80), CGRectMake(60, 10, 80, 80)},
        {"width and height", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
         CGRectMake(10, 10, 80, 80), CGRectMake(10, 10, 180, 130)},
        {"three parts in proportion",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
             UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(10, 10, 80, 80), CGRectMake(20, 10, 160, 80)},
        {"top and bottom margins",
         UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin,
         CGRectMake(10, 10, 80, 80), CGRectMake(10, 35, 80, 80)},
        {"zero margins share equally",
         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(0, 0, 100, 100), CGRectMake(50, 0, 100, 100)},
        {"off when the parent does not autoresize", UIViewAutoresizingFlexibleWidth,
         CGRectMake(10, 10, 80, 80), CGRectMake(10, 10, 80, 80), false},
    };
    for (const auto& c : cases) {
        auto parent = makeView(CGRectMake(0, 0, 100, 100));
        auto child = makeView(c.child);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Must come before setFrame, since the children are resized in response to that call. The
        // child must be attached by then too.
        parent->setAutoresizesSubviews(c.autoresizes);
        parent->setFrame(CGRectMake(0, 0, 200, 150));
        expectRect(child->frame(), c.after, c.name);
    }
}

// One change has to pass through two levels. The child grows from 100 × 100 to 300 × 200, and this
// resize in turn adjusts the grandchild: its width takes the extra 200, while its top margin takes
// the extra 100 and goes from 90 to 190. Its height is not flexible and stays 10.
TEST_F(UIViewGeometry, AutoresizingFollowsBoundsChangesDownTheTree) {
    auto parent = makeView(CGRectMake(0, 0, 100, 100));
    auto child = makeView(CGRectMake(0, 0, 100, 100));
    auto grandchild = makeView(CGRectMake(0, 90, 100, 10));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grandchild->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                    UIViewAutoresizingFlexibleTopMargin);
    parent->addSubview(child);
    child->addSubview(grandchild);
    // Through bounds, not frame.
    parent->setBounds(CGRectMake(0, 0, 300, 200));
    EXPECT_EQ(child->frame().size, CGSizeMake(300, 200));
    EXPECT_EQ(grandchild->frame(), CGRectMake(0, 190, 300, 10));
    // Moving without resizing changes nothing below.
    parent->setCenter(CGPointMake(0, 0));
    EXPECT_EQ(grandchild->frame(), CGRectMake(0, 190, 300, 10));
}

class Fitting : public UIView {
    PF_CLASS(Fitting, UIView)
  public:
    // Ignores the offered size, so the result of sizeToFit can be told apart from the view's old
    // size.
    CGSize sizeThatFits(CGSize) const override { return CGSizeMake(30, 20); }
};

TEST_F(UIViewGeometry, SizeToFitKeepsTheOrigin) {
    auto v = makeView<Fitting>(CGRectMake(10, 10, 100, 100));
    // Keeping the origin means the centre has to move, from (60, 60) to (25, 20). Changing just
    // the bounds size would shrink the view about its centre instead.
    v->sizeToFit();
    EXPECT_EQ(v->frame(), CGRectMake(10, 10, 30, 20));
    auto plain = makeView(CGRectMake(1, 2, 3, 4));
    plain->sizeToFit();
    EXPECT_EQ(plain->frame(), CGRectMake(1, 2, 3, 4)) << "the default fits its own size";
    EXPECT_EQ(plain->intrinsicContentSize(),
              CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
}

TEST_F(UIViewGeometry, SafeAreaIsTheWindowInsetsWhereTheyOverlapTheView) {
    // Set before the window is created, because a window initialised without a frame takes its
    // size from the current screen.
    platform::testing::setScreen(platform::Screen375x812);
    auto w = alloc<UIWindow>();
    w->init();
    EXPECT_EQ(w->frame(), CGRectMake(0, 0, 375, 812));
    EXPECT_EQ(w->safeAreaInsets(), UIEdgeInsetsMake(44, 0, 34, 0));
    struct Case {
        const char* name;
        CGRect frame;
        UIEdgeInsets insets;
    } cases[] = {
        {"full screen", CGRectMake(0, 0, 375, 812), UIEdgeInsetsMake(44, 0, 34, 0)},
        {"below the top inset", CGRectMake(0, 100, 375, 100), UIEdgeInsetsZero},
        {"partly under the top", CGRectMake(0, 20, 375, 100), UIEdgeInsetsMake(24, 0, 0, 0)},
        {"bottom bar", CGRectMake(0, 729, 375, 83), UIEdgeInsetsMake(0, 0, 34, 0)},
        {"inside the inset entirely", CGRectMake(0, 0, 375, 10), UIEdgeInsetsMake(10, 0, 0, 0)},
    };
    // An inset is the depth to which the window's inset strip reaches into the view. A view
    // starting at y = 20 under a 44-point strip gets 24. The bottom bar ends at 729 + 83 = 812 and
    // so gets the full 34. A view 10 points high inside the strip gets 10, no more than its own
    // height.
    for (const auto& c : cases) {
        auto v = makeView(c.frame);
        w->addSubview(v);
        EXPECT_EQ(v->safeAreaInsets(), c.insets) << c.name;
    }
    EXPECT_EQ(makeView(CGRectMake(0, 0, 375, 812))->safeAreaInsets(), UIEdgeInsetsZero)
        << "outside a window";
}

TEST_F(UIViewGeometry, TintColorIsInheritedUntilSet) {
    auto parent = makeView(CGRectMake(0, 0, 10, 10));
    auto child = makeView(CGRectMake(0, 0, 10, 10));
    parent->addSubview(child);
    const UIColor systemBlue(0, 122.0 / 255.0, 1, 1);
    EXPECT_EQ(child->tintColor(), systemBlue);
    parent->setTintColor(UIColor::redColor());
    EXPECT_EQ(child->tintColor(), UIColor::redColor());
    child->setTintColor(UIColor::greenColor());
    EXPECT_EQ(child->tintColor(), UIColor::greenColor());
    // Clearing the child's colour would make it inherit the parent's red again; detaching it as
    // well leaves no ancestor to ask, so the default returns. A cached red or green would show up
    // here.
    child->setTintColor(std::nullopt);
    child->removeFromSuperview();
    EXPECT_EQ(child->tintColor(), systemBlue);
}

TEST_F(UIViewGeometry, AppearanceIsStoredOnTheLayer) {
    auto v = makeView(CGRectMake(0, 0, 10, 10));
    v->setAlpha(0.5);
    v->setHidden(true);
    v->setClipsToBounds(true);
    v->setBackgroundColor(UIColor::redColor());
    const auto& layer = v->layer();
    EXPECT_FLOAT_EQ(layer->opacity(), 0.5f);
    EXPECT_TRUE(layer->isHidden());
    EXPECT_TRUE(layer->masksToBounds());
    // Stops the test if the colour is missing, because the next line dereferences the optional.
    ASSERT_TRUE(layer->backgroundColor().has_value());
    EXPECT_EQ(*layer->backgroundColor(), UIColor::redColor().CGColor());
    v->setBackgroundColor(std::nullopt);
    EXPECT_FALSE(layer->backgroundColor().has_value());
    EXPECT_EQ(layer->delegate(), v.get());
    EXPECT_DOUBLE_EQ(v->contentScaleFactor(), 2) << "the default screen's scale";

    const std::string d = v->description();
    // The address differs from run to run, so just the start is compared. Searching backwards from
    // position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(d.rfind("<UIView: 0x", 0), 0u) << d;
    EXPECT_NE(d.find("frame = (0 0; 10 10)"), std::string::npos) << d;
    EXPECT_NE(d.find("hidden = YES"), std::string::npos) << d;
    EXPECT_NE(d.find("alpha = 0.5"), std::string::npos) << d;
}

}  // namespace
