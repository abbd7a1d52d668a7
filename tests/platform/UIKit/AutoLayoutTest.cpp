// Auto layout through real views: the layout pass solves a tree's
// constraints and sets frames, priorities decide between wishes, intrinsic
// sizes hug and resist, fitting sizes, wrapping heights, conflicts.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "AutoLayoutTestSupport.h"

namespace {

using namespace uikittest;
using A = NSLayoutAttribute;
using platform::testing::runUntilIdle;

// Most tests here lay out a bare root with layoutIfNeeded, while the ones that make a window let
// the run loop do the layout.
class AutoLayout : public UIKitTest {
  protected:
    // The root keeps translating its mask, so its frame stays as given and serves as the fixed
    // reference that the constraints are solved against.
    static Ref<UIView> makeRoot(CGFloat width, CGFloat height) {
        return makeView(CGRectMake(0, 0, width, height), "root");
    }
};

// Solved edges are floating-point sums, so they are compared within 1e-6 instead of exactly. The
// frame is in the superview's coordinates, and the view's name in the message tells which one is
// off.
void expectFrame(const Ref<UIView>& v, CGRect expected) {
    const CGRect f = v->frame();
    EXPECT_NEAR(f.origin.x, expected.origin.x, 1e-6) << nameOf(v);
    EXPECT_NEAR(f.origin.y, expected.origin.y, 1e-6) << nameOf(v);
    EXPECT_NEAR(f.size.width, expected.size.width, 1e-6) << nameOf(v);
    EXPECT_NEAR(f.size.height, expected.size.height, 1e-6) << nameOf(v);
}

// ---- The chat input bar: a text input between a button on the left and
// two on the right takes the width left over. ----

struct ChatBarCase {
    CGFloat screenWidth;
    CGFloat buttonWidth;
    // Expected at screenWidth; the last step of the test widens the window by 100 and expects 100
    // more than this.
    CGFloat textWidth;
};

class ChatBarLayout : public AutoLayout, public ::testing::WithParamInterface<ChatBarCase> {};

TEST_P(ChatBarLayout, TextInputTakesTheWidthLeftOverAndFollowsConstantChanges) {
    const ChatBarCase& c = GetParam();
    auto window = makeWindow(CGRectMake(0, 0, c.screenWidth, 667));
    auto bar = constrainedSubview(window, "bar");
    pin(bar, A::Left, window, A::Left);
    pin(bar, A::Right, window, A::Right);
    // The bottom and height constraints are kept because the test later changes their constants in
    // place instead of building new ones.
    auto barBottom = pin(bar, A::Bottom, window, A::Bottom);
    auto barHeight = pinSize(bar, A::Height, 52);

    // The row is one chain from the bar's left edge to its right edge. Gaps take 14 + 8 + 10 + 10
    // + 14 = 56 and the three buttons take 3 * buttonWidth. `text` has no width constraint and no
    // intrinsic size, so it must absorb the rest: 375 - 56 - 90 = 229.
    auto other = constrainedSubview(bar, "other");
    auto text = constrainedSubview(bar, "text");
    auto face = constrainedSubview(bar, "face");
    auto voice = constrainedSubview(bar, "voice");
    pin(other, A::Left, bar, A::Left, 14);
    pin(text, A::Left, other, A::Right, 8);
    pin(face, A::Left, text, A::Right, 10);
    pin(voice, A::Left, face, A::Right, 10);
    pin(voice, A::Right, bar, A::Right, -14);
    // Buttons hang from the bar's bottom edge and have a fixed height, so they stay down when the
    // bar grows. In a bar 52 high their top is 52 - 11 - 30 = 11.
    for (const auto& b : {other, face, voice}) {
        pinSize(b, A::Width, c.buttonWidth);
        pinSize(b, A::Height, 30);
        pin(b, A::Bottom, bar, A::Bottom, -11);
    }
    // Tying both top and bottom makes the text's height follow the bar: 52 - 16 = 36 at first, and
    // 117 - 16 = 101 once the bar has grown.
    pin(text, A::Top, bar, A::Top, 8);
    pin(text, A::Bottom, bar, A::Bottom, -8);

    // No layoutIfNeeded here: adding views and constraints in a window must be enough to get a
    // layout pass from the run loop.
    runUntilIdle();
    expectFrame(bar, CGRectMake(0, 667 - 52, c.screenWidth, 52));
    expectFrame(text, CGRectMake(14 + c.buttonWidth + 8, 8, c.textWidth, 36));
    expectFrame(voice, CGRectMake(c.screenWidth - 14 - c.buttonWidth, 11, c.buttonWidth, 30));

    // The screen keeps the handles and moves the bar above a keyboard and
    // grows it with the text.
    barBottom->setConstant(-216);
    // With both constants changed before the next pass, the bar's top lands at 667 - 216 - 117 =
    // 334. The horizontal chain is untouched, so the text keeps its width.
    barHeight->setConstant(117);
    runUntilIdle();
    expectFrame(bar, CGRectMake(0, 667 - 216 - 117, c.screenWidth, 117));
    expectFrame(text, CGRectMake(14 + c.buttonWidth + 8, 8, c.textWidth, 101));
    expectFrame(other, CGRectMake(14, 117 - 11 - 30, c.buttonWidth, 30));

    // A new screen width re-solves too.
    window->setFrame(CGRectMake(0, 0, c.screenWidth + 100, 667));
    // The bar is tied to both window edges, so the extra 100 points run through the chain and end
    // up in the text alone.
    runUntilIdle();
    EXPECT_NEAR(text->frame().size.width, c.textWidth + 100, 1e-6);
}

// The amounts subtracted are the gaps plus three buttons: 56 + 3 * 30 = 146, and 56 + 3 * 40 =
// 176.
INSTANTIATE_TEST_SUITE_P(Widths, ChatBarLayout,
                         ::testing::Values(ChatBarCase{375, 30, 375 - 146},
                                           ChatBarCase{320, 30, 320 - 146},
                                           ChatBarCase{375, 40, 375 - 176}));

// ---- Priorities ----

struct PriorityCase {
    std::string name;
    // When false, nothing required decides the width and the two optional wishes are left to
    // compete.
    bool requiredRightEdge;
    CGFloat parentWidth;
    CGFloat expectedWidth;
};

class WishYieldsToEdges : public AutoLayout, public ::testing::WithParamInterface<PriorityCase> {};

// Required left and right edges together fix the width to the parent's, so the 500 wish must yield
// both downwards (320) and upwards (600). Without the right edge the wish holds in full and the
// view runs 180 points past its 320-point parent.
TEST_P(WishYieldsToEdges, A999WidthGivesWayOnlyToRequiredEdges) {
    const PriorityCase& c = GetParam();
    auto root = makeRoot(c.parentWidth, 100);
    auto v = constrainedSubview(root, "v");
    pin(v, A::Left, root, A::Left, 0);
    pin(v, A::Top, root, A::Top, 0);
    pinSize(v, A::Height, 10);
    pinSize(v, A::Width, 500, 999);
    if (c.requiredRightEdge) pin(v, A::Right, root, A::Right, 0);
    // A weaker wish loses to the 999 one wherever that one holds.
    pinSize(v, A::Width, 50, 998);
    // One call must solve the whole set. Installing the 998 wish last checks that priority decides
    // between the wishes, not the order of installation.
    root->layoutIfNeeded();
    EXPECT_NEAR(v->frame().size.width, c.expectedWidth, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, WishYieldsToEdges,
                         ::testing::Values(PriorityCase{"edges", true, 320, 320},
                                           PriorityCase{"edgesWide", true, 600, 600},
                                           PriorityCase{"noRightEdge", false, 320, 500}),
                         [](const auto& info) { return info.param.name; });

// Two fixed-size views side by side filling a row: the one that hugs less
// grows, the one that resists less shrinks.
struct RowCase {
    std::string name;
    CGFloat rowWidth;
    // Hugging is how strongly a view refuses to grow past its intrinsic size, and compression
    // resistance how strongly it refuses to shrink below it. Both are set for the horizontal axis
    // only.
    UILayoutPriority huggingA, huggingB, compressionA, compressionB;
    CGFloat widthA, widthB;
};

class HuggingAndCompression : public AutoLayout, public ::testing::WithParamInterface<RowCase> {};

TEST_P(HuggingAndCompression, DecidesWhichViewGivesOrTakesSpace) {
    const RowCase& c = GetParam();
    auto root = makeRoot(c.rowWidth, 50);
    auto a = constrainedSubview<SizedView>(root, "a");
    auto b = constrainedSubview<SizedView>(root, "b");
    // The intrinsic widths add up to 220. A 300-point row therefore has 80 points to hand out, and
    // a 150-point row is 70 points short.
    a->size = CGSizeMake(100, 20);
    b->size = CGSizeMake(120, 20);
    a->setContentHuggingPriority(c.huggingA, UILayoutConstraintAxis::Horizontal);
    b->setContentHuggingPriority(c.huggingB, UILayoutConstraintAxis::Horizontal);
    a->setContentCompressionResistancePriority(c.compressionA, UILayoutConstraintAxis::Horizontal);
    b->setContentCompressionResistancePriority(c.compressionB, UILayoutConstraintAxis::Horizontal);
    // These three required constraints leave no gap, so the two widths must sum to rowWidth and at
    // least one view has to leave its intrinsic width unless the row is exactly 220.
    pin(a, A::Left, root, A::Left);
    pin(b, A::Left, a, A::Right);
    pin(b, A::Right, root, A::Right);
    // Only the tops are pinned; the height of 20 has to come from the intrinsic size.
    pin(a, A::Top, root, A::Top);
    pin(b, A::Top, root, A::Top);
    root->layoutIfNeeded();
    expectFrame(a, CGRectMake(0, 0, c.widthA, 20));
    expectFrame(b, CGRectMake(c.widthA, 0, c.widthB, 20));
}

// A difference of one priority step is enough to pick the view that changes: 300 - 100 = 200 or
// 300 - 120 = 180 when there is room, 150 - 100 = 50 or 150 - 120 = 30 when it is tight. In
// "exact" the equal priorities do no harm because neither view has to give.
INSTANTIATE_TEST_SUITE_P(
    Rows, HuggingAndCompression,
    ::testing::Values(RowCase{"roomyAHugsMore", 300, 251, 250, 750, 750, 100, 200},
                      RowCase{"roomyBHugsMore", 300, 250, 251, 750, 750, 180, 120},
                      RowCase{"tightBResistsLess", 150, 250, 250, 750, 749, 100, 50},
                      RowCase{"tightAResistsLess", 150, 250, 250, 749, 750, 30, 120},
                      RowCase{"exact", 220, 250, 250, 750, 750, 100, 120}),
    [](const auto& info) { return info.param.name; });

// ---- Fitting size and wrapping ----

struct FittingCase {
    std::string name;
    CGSize target;
    // At required priority the target width is binding; at the fitting level it is a weak wish
    // that the content's own sizes can override.
    UILayoutPriority horizontal;
    CGSize expected;
};

class FittingSize : public AutoLayout, public ::testing::WithParamInterface<FittingCase> {};

// The cell starts at 999 by 999 so that a result taken from its current frame instead of from the
// constraints would stand out.
TEST_P(FittingSize, SolvesTheSubtreeAloneAndLeavesFrames) {
    const FittingCase& c = GetParam();
    auto cell = makeView(CGRectMake(5, 5, 999, 999), "cell");
    auto title = constrainedSubview<SizedView>(cell, "title");
    title->size = CGSizeMake(80, 20);
    auto body = constrainedSubview<WrappingView>(cell, "body");
    body->lineWidth = 200;
    body->lineHeight = 20;
    pin(title, A::Top, cell, A::Top, 10);
    pin(title, A::Left, cell, A::Left, 15);
    pin(title, A::Right, cell, A::Right, -15, 999);
    pin(body, A::Top, title, A::Bottom, 5);
    pin(body, A::Left, cell, A::Left, 15);
    pin(body, A::Right, cell, A::Right, -15);
    // This closes the vertical chain from the cell's top to its bottom, which lets the height be
    // solved: 10 + title + 5 + body + 10. Without it nothing would tie the cell's height to its
    // content.
    pin(body, A::Bottom, cell, A::Bottom, -10);

    const CGSize size = cell->systemLayoutSizeFittingSize(c.target, c.horizontal);
    EXPECT_NEAR(size.width, c.expected.width, 1e-6);
    EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    // Measuring must not write frames: the cell keeps its own, and the title still has the zero
    // frame it was created with.
    expectFrame(cell, CGRectMake(5, 5, 999, 999));
    expectFrame(title, CGRectZero);
}

// The body is the row width less 30 points of margin. Compressed, it keeps its single 200-point
// line, giving 230. At 130 it gets 100 points, so ceil(200 / 100) = 2 lines and 40 points; at 70
// it gets 40 points, so 5 lines and 100 points.
INSTANTIATE_TEST_SUITE_P(
    Targets, FittingSize,
    ::testing::Values(
        // Compressed: as narrow as the widest content allows, one line.
        FittingCase{"compressed", UILayoutFittingCompressedSize, UILayoutPriorityFittingSizeLevel,
                    CGSizeMake(230, 10 + 20 + 5 + 20 + 10)},
        // A table's row: its width is given, the wrapped body sets the height.
        FittingCase{"rowWidth130", CGSizeMake(130, 0), UILayoutPriorityRequired,
                    CGSizeMake(130, 10 + 20 + 5 + 40 + 10)},
        FittingCase{"rowWidth70", CGSizeMake(70, 0), UILayoutPriorityRequired,
                    CGSizeMake(70, 10 + 20 + 5 + 100 + 10)}),
    [](const auto& info) { return info.param.name; });

struct WrapCase {
    CGFloat parentWidth;
    CGFloat height;
};

class WrappingHeight : public AutoLayout, public ::testing::WithParamInterface<WrapCase> {};

// The text has no height constraint, and its intrinsic size describes a single line. The right
// height is known only after the width is solved, when intrinsicHeightForWidth can be asked.
TEST_P(WrappingHeight, SecondPassUsesTheSolvedWidth) {
    const WrapCase& c = GetParam();
    auto root = makeRoot(c.parentWidth, 500);
    auto text = constrainedSubview<WrappingView>(root, "text");
    auto below = constrainedSubview(root, "below");
    pin(text, A::Left, root, A::Left, 10);
    pin(text, A::Right, root, A::Right, -10);
    pin(text, A::Top, root, A::Top, 0);
    // This view hangs below the text, so it shows that the corrected height reaches the rest of
    // the tree and not just the text's own frame.
    pin(below, A::Top, text, A::Bottom, 5);
    pin(below, A::Left, root, A::Left);
    pinSize(below, A::Width, 10);
    pinSize(below, A::Height, 10);
    root->layoutIfNeeded();
    expectFrame(text, CGRectMake(10, 0, c.parentWidth - 20, c.height));
    expectFrame(below, CGRectMake(0, c.height + 5, 10, 10));
}

// The text is 20 points narrower than its parent. Widths of 300 and 210 hold the 200-point line;
// 100 needs two lines and 40 needs five, which makes 100 points.
INSTANTIATE_TEST_SUITE_P(Widths, WrappingHeight,
                         ::testing::Values(WrapCase{320, 20}, WrapCase{230, 20}, WrapCase{120, 40},
                                           WrapCase{60, 100}));

// ---- The layout pass ----

// Records the frame of its first subview when it lays out.
class Recorder : public UIView {
    PF_CLASS(Recorder, UIView)
  public:
    // One entry is added per layout with a subview present, so back() is what the latest pass saw.
    std::vector<CGRect> seen;
    void layoutSubviews() override {
        // The guard matters because a layout can come before the child is added, and subviews()[0]
        // would then read past the end.
        if (!subviews().empty()) seen.push_back(subviews()[0]->frame());
    }
};

TEST_F(AutoLayout, SubviewsArePlacedBeforeTheirSuperviewLaysOut) {
    auto window = makeWindow(CGRectMake(0, 0, 320, 480));
    auto holder = makeView<Recorder>(CGRectMake(0, 0, 200, 100), "holder");
    window->addSubview(holder);
    auto child = constrainedSubview(holder, "child");
    pin(child, A::Left, holder, A::Left, 4);
    pin(child, A::Top, holder, A::Top, 6);
    // Width relative to the holder: 200 - 8 = 192. The holder's own frame acts as a constant in
    // this.
    pin(child, A::Width, holder, A::Width, -8);
    pinSize(child, A::Height, 30);
    runUntilIdle();
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(holder->seen.empty());
    EXPECT_EQ(holder->seen.back(), CGRectMake(4, 6, 192, 30));
    // A view that translates its mask keeps the frame it is given.
    EXPECT_EQ(holder->frame(), CGRectMake(0, 0, 200, 100));
}

TEST_F(AutoLayout, FramesAreRelativeToEachSuperviewAndItsBoundsOrigin) {
    auto root = makeRoot(300, 300);
    auto outer = constrainedSubview(root, "outer");
    auto inner = constrainedSubview(outer, "inner");
    pin(outer, A::Left, root, A::Left, 20);
    pin(outer, A::Top, root, A::Top, 30);
    pinSize(outer, A::Width, 200);
    pinSize(outer, A::Height, 200);
    // Related to the root, installed on the root: still a frame in `outer`.
    pin(inner, A::Left, root, A::Left, 50);
    // The offsets are measured from the root but the frame is stored relative to `outer`, which
    // sits at (20, 30). So the expected origin is (50 - 20, 70 - 30) = (30, 40).
    pin(inner, A::Top, root, A::Top, 70);
    // No width is given for `inner`. Its left edge and its centre together decide it.
    pin(inner, A::CenterX, outer, A::CenterX, 0);
    pinSize(inner, A::Height, 10);
    root->layoutIfNeeded();
    expectFrame(outer, CGRectMake(20, 30, 200, 200));
    // Centred in outer (20...220): width 2 * (120 - 50) = 140.
    expectFrame(inner, CGRectMake(30, 40, 140, 10));
    // Each on the closest common ancestor of its items.
    auto owners = [](const Ref<UIView>& v) {
        // Writes each constraint as first item, attribute number and second item, in the order the
        // view holds them; a missing second item reads "nil".
        std::vector<std::string> out;
        for (const auto& k : v->constraints()) {
            out.push_back(nameOf(k->firstItem()) + "." + std::to_string(int(k->firstAttribute())) +
                          ":" + nameOf(k->secondItem()));
        }
        return out;
    };
    // Constraints between siblings' descendants and the root land on the root, in the order they
    // were activated.
    EXPECT_EQ(owners(root), (std::vector<std::string>{"outer.1:root", "outer.3:root",
                                                      "inner.1:root", "inner.3:root"}));
    // A size constraint has a single item and so belongs to that view itself, while the centre one
    // joins `inner` to its parent and belongs to the parent.
    EXPECT_EQ(owners(outer),
              (std::vector<std::string>{"outer.7:nil", "outer.8:nil", "inner.9:outer"}));
    EXPECT_EQ(owners(inner), (std::vector<std::string>{"inner.8:nil"}));
}

TEST_F(AutoLayout, IntrinsicSizeIsKeptUntilInvalidated) {
    auto root = makeRoot(300, 300);
    auto v = constrainedSubview<SizedView>(root, "v");
    v->size = CGSizeMake(40, 10);
    pin(v, A::Left, root, A::Left);
    pin(v, A::Top, root, A::Top);
    root->layoutIfNeeded();
    expectFrame(v, CGRectMake(0, 0, 40, 10));

    // Plain assignment to the field tells the layout nothing. Even a forced new pass must go on
    // using the size read earlier.
    v->size = CGSizeMake(60, 15);
    root->setNeedsLayout();
    root->layoutIfNeeded();
    expectFrame(v, CGRectMake(0, 0, 40, 10));

    // Invalidating must also ask for layout by itself: there is no setNeedsLayout before the next
    // call.
    v->invalidateIntrinsicContentSize();
    root->layoutIfNeeded();
    expectFrame(v, CGRectMake(0, 0, 60, 15));
}

TEST_F(AutoLayout, ConstraintFollowsItsViewsOutOfAndBackIntoLayout) {
    auto root = makeRoot(300, 300);
    auto v = constrainedSubview(root, "v");
    pin(v, A::Left, root, A::Left, 5);
    pin(v, A::Top, root, A::Top, 5);
    pinSize(v, A::Height, 10);
    auto width = pinSize(v, A::Width, 20);
    root->layoutIfNeeded();
    expectFrame(v, CGRectMake(5, 5, 20, 10));
    EXPECT_TRUE(width->isActive());
    EXPECT_EQ(width->owner(), v);

    // The old width goes before the new one is made, because two required widths of 20 and 90
    // could not both hold.
    width->setActive(false);
    EXPECT_FALSE(width->isActive());
    auto wide = pinSize(v, A::Width, 90);
    root->layoutIfNeeded();
    expectFrame(v, CGRectMake(5, 5, 90, 10));

    NSLayoutConstraint::deactivateConstraints({wide});
    // The same object is used again, so an inactive constraint must keep its items and constant.
    // The order matters here too: `wide` is released first.
    NSLayoutConstraint::activateConstraints({width});
    root->layoutIfNeeded();
    expectFrame(v, CGRectMake(5, 5, 20, 10));
}

TEST_F(AutoLayout, RefusesWhatCannotBeInstalled) {
    auto root = makeRoot(100, 100);
    auto v = constrainedSubview(root, "v");
    auto stranger = makeView(CGRectMake(0, 0, 10, 10), "stranger");
    ::testing::internal::CaptureStderr();
    // Nothing in common: not activated.
    auto k = NSLayoutConstraint::constraintWithItem(v, A::Left, NSLayoutRelation::Equal, stranger,
                                                    A::Left, 1, 0);
    // Creating the constraint succeeds, because whether the views share an ancestor is checked on
    // activation.
    ASSERT_TRUE(k);
    k->setActive(true);
    EXPECT_FALSE(k->isActive());
    // Installed on a view its items are not below: refused.
    auto local = NSLayoutConstraint::constraintWithItem(root, A::Width, NSLayoutRelation::Equal,
                                                        nullptr, A::NotAnAttribute, 1, 10);
    // `v` is a child of `root`, so a constraint on the root's width is outside the subtree that
    // `v` may hold.
    v->addConstraint(local);
    EXPECT_TRUE(v->constraints().empty());
    // Mixed kinds of attribute, or a position tied to nothing: no constraint.
    EXPECT_FALSE(NSLayoutConstraint::constraintWithItem(v, A::Left, NSLayoutRelation::Equal, root,
                                                        A::Top, 1, 0));
    EXPECT_FALSE(NSLayoutConstraint::constraintWithItem(v, A::Left, NSLayoutRelation::Equal,
                                                        nullptr, A::NotAnAttribute, 1, 0));
    // Once installed, required and optional do not swap.
    auto h = pinSize(v, A::Height, 10);
    // Required to optional is refused and the old value stays. Below, 700 to 600 goes through
    // because both are optional.
    h->setPriority(500);
    EXPECT_EQ(h->priority(), UILayoutPriorityRequired);
    auto w = pinSize(v, A::Width, 10, 700);
    w->setPriority(600);
    EXPECT_EQ(w->priority(), 600);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // All refusals above wrote into one capture, so the messages are searched for in the joined
    // text.
    EXPECT_NE(err.find("no common ancestor"), std::string::npos) << err;
    EXPECT_NE(err.find("attributes of different kinds"), std::string::npos) << err;
    EXPECT_NE(err.find("between required and optional"), std::string::npos) << err;
}

// Four mutators are called on another thread, covering both the constraint and the view. Each must
// report one failure and change nothing, which is why the count is exactly four and the original
// values are read back.
TEST_F(AutoLayout, MutatorsOffTheMainThreadAreDropped) {
    auto root = makeRoot(100, 100);
    auto v = constrainedSubview(root, "v");
    auto k = pinSize(v, A::Width, 10);
    offMain([&] {
        k->setConstant(50);
        k->setActive(false);
        v->setContentHuggingPriority(1, UILayoutConstraintAxis::Horizontal);
        v->removeConstraint(k);
    });
    EXPECT_EQ(takeFailures().size(), 4u);
    EXPECT_EQ(k->constant(), 10);
    EXPECT_TRUE(k->isActive());
    EXPECT_EQ(v->contentHuggingPriorityForAxis(UILayoutConstraintAxis::Horizontal),
              UILayoutPriorityDefaultLow);
}

// ---- Conflicts ----

struct ConflictCase {
    std::string name;
    std::vector<CGFloat> widthsInOrder;  // each a required width, installed in this order
    // The width that survives, which is the one installed first.
    CGFloat expected;
};

class Unsatisfiable : public AutoLayout, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(Unsatisfiable, LogsAndBreaksTheMostRecentDeterministically) {
    const ConflictCase& c = GetParam();
    std::string firstLog;
    // The whole scene is built twice from new objects so that the two reports can be compared; a
    // choice that depended on addresses could differ between runs.
    for (int run = 0; run < 2; ++run) {
        auto root = makeRoot(300, 300);
        auto v = constrainedSubview(root, "v");
        pin(v, A::Left, root, A::Left);
        pin(v, A::Top, root, A::Top);
        pinSize(v, A::Height, 10);
        std::vector<Ref<NSLayoutConstraint>> widths;
        // Installing only records the constraints. The clash shows up in the layout pass, so the
        // capture starts after this loop.
        for (CGFloat w : c.widthsInOrder) widths.push_back(pinSize(v, A::Width, w));
        ::testing::internal::CaptureStderr();
        root->layoutIfNeeded();
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NEAR(v->frame().size.width, c.expected, 1e-6);
        EXPECT_NE(log.find("Unable to simultaneously satisfy constraints"), std::string::npos)
            << log;
        const std::string broken = widths.back()->description();
        const size_t breaking = log.find("Will attempt to recover by breaking constraint");
        // An assertion, not an expectation: `breaking` is used as a start position just below and
        // would be meaningless as npos.
        ASSERT_NE(breaking, std::string::npos) << log;
        // Searching from the verdict onwards makes sure the last installed width is named as the
        // broken one and not merely listed among the conflicting ones.
        EXPECT_NE(log.find(broken, breaking), std::string::npos) << log;
        // Every conflicting one is listed before the verdict.
        EXPECT_LT(log.find(widths.front()->description()), breaking) << log;
        // Solved once: the same tree laid out again does not report again.
        ::testing::internal::CaptureStderr();
        root->setNeedsLayout();
        root->layoutIfNeeded();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // The report differs between runs only in addresses.
        const std::string report =
            std::regex_replace(log.substr(log.find("Unable")), std::regex("0x[0-9a-f]+"), "@");
        // The first run stores its report and the second must match it, with addresses replaced by
        // "@" and any text before "Unable" cut off.
        if (run == 0)
            firstLog = report;
        else
            EXPECT_EQ(report, firstLog);
    }
}

// Both orders are needed: 100 then 200 gives 100, and 200 then 100 gives 200, so neither the
// smaller nor the larger value wins as such.
INSTANTIATE_TEST_SUITE_P(Cases, Unsatisfiable,
                         ::testing::Values(ConflictCase{"narrowFirst", {100, 200}, 100},
                                           ConflictCase{"wideFirst", {200, 100}, 200}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

using namespace uikittest;
using A = NSLayoutAttribute;

class AutoLayoutTree : public UIKitTest {};

// What decides a constraint's fate is where it is held. Those held above the removed view and
// touching its subtree are deactivated; those held inside the subtree stay active.
TEST_F(AutoLayoutTree, ConstraintsAboveAViewGoWhenItLeavesAndDoNotComeBack) {
    auto root = makeView(CGRectMake(0, 0, 300, 300), "root");
    auto box = constrainedSubview(root, "box");
    auto inside = constrainedSubview(box, "inside");
    auto other = constrainedSubview(root, "other");
    auto boxLeft = pin(box, A::Left, root, A::Left, 10);
    auto insideToOther = pin(inside, A::Left, other, A::Right, 5);  // on root
    auto otherWidth = pinSize(other, A::Width, 50);
    auto insideWidth = pinSize(inside, A::Width, 20);        // on inside: travels with it
    auto insideToBox = pin(inside, A::Top, box, A::Top, 3);  // on box: travels too
    // `insideToOther` goes as well, though `inside` itself stays in its parent: it is held on the
    // root and reaches into the subtree that leaves. `otherWidth` has nothing to do with that
    // subtree and survives.
    box->removeFromSuperview();
    EXPECT_FALSE(boxLeft->isActive());
    EXPECT_FALSE(insideToOther->isActive());
    EXPECT_TRUE(otherWidth->isActive());
    EXPECT_TRUE(insideWidth->isActive());
    EXPECT_TRUE(insideToBox->isActive());

    // Moving a view to another superview is a removal too.
    auto holder = constrainedSubview(root, "holder");
    auto moved = constrainedSubview(holder, "moved");
    auto movedToOther = pin(moved, A::Top, other, A::Bottom, 1);
    // The root is a common ancestor of both views before and after this move, yet the constraint
    // must still go.
    root->addSubview(moved);
    EXPECT_FALSE(movedToOther->isActive());

    // Coming back does not revive anything; a caller that wants the old constraints has to
    // activate them again.
    root->addSubview(box);
    EXPECT_FALSE(boxLeft->isActive());
    EXPECT_EQ(std::find(root->constraints().begin(), root->constraints().end(), boxLeft),
              root->constraints().end());
}

TEST_F(AutoLayoutTree, WhatNoConstraintDecidesKeepsItsFrame) {
    auto root = makeView(CGRectMake(0, 0, 300, 300), "root");
    auto v = constrainedSubview(root, "v");
    // The origin set here is what the solver should fall back on. The 1 by 1 size is replaced,
    // because width and height are constrained.
    v->setFrame(CGRectMake(33, 44, 1, 1));
    pinSize(v, A::Width, 70);
    pinSize(v, A::Height, 20);
    // Only a lower bound on the left edge: the view stays where it is
    // while that holds, and moves only as far as it must.
    auto k = NSLayoutConstraint::constraintWithItem(
        v, A::Left, NSLayoutRelation::GreaterThanOrEqual, root, A::Left, 1, 10);
    k->setActive(true);
    root->layoutIfNeeded();
    // 33 already satisfies "at least 10", so x stays; y has no constraint at all and stays at 44.
    EXPECT_EQ(v->frame(), CGRectMake(33, 44, 70, 20));
    k->setConstant(40);
    // Now 33 is below the bound of 40, so x moves by the least amount that satisfies it, to
    // exactly 40.
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), CGRectMake(40, 44, 70, 20));
}

}  // namespace
