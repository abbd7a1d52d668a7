// The constraint builder: what each sentence makes, where it is installed,
// and make / update / remake keeping or dropping the handles a screen holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kits/ConstraintMaker/ConstraintMaker.h"
#include "platform/UIKit/AutoLayoutTestSupport.h"

namespace {

using namespace uikittest;
using kits::ConstraintMaker;
using platform::testing::runUntilIdle;

// Adds nothing to UIKitTest. It gives the TEST_F tests and the table-driven BuilderSentences one
// fixture in common.
class ConstraintBuilder : public UIKitTest {};

// ---- One sentence each: the frame it gives a view in a 300 × 200 parent
// that holds a 100 × 50 sibling at (10, 20). ----

struct SentenceCase {
    // Ends up as the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest allows there: letters, digits and underscores.
    std::string name;
    // Parent and sibling are passed in because each test run creates its own views, long after the
    // table was built.
    std::function<void(ConstraintMaker&, const Ref<UIView>& parent, const Ref<UIView>& sibling)>
        block;
    // In the parent's coordinates, as view->frame() reports it.
    CGRect expected;
};

class BuilderSentences : public ConstraintBuilder,
                         public ::testing::WithParamInterface<SentenceCase> {};

TEST_P(BuilderSentences, MakeTheConstraintsTheyRead) {
    const SentenceCase& c = GetParam();
    auto parent = makeView(CGRectMake(0, 0, 300, 200), "parent");
    auto sibling = makeView(CGRectMake(10, 20, 100, 50), "sibling");
    // The starting frame matches no expected frame in the table, so a case can't pass unless the
    // layout really placed the view.
    auto view = makeView(CGRectMake(1, 2, 3, 4), "view");
    parent->addSubview(sibling);
    parent->addSubview(view);
    // The views are in the tree by now, and have to be: a constraint goes to the closest common
    // ancestor, and a bare number such as left.equalTo(12) is measured from the superview.
    const auto made =
        kits::makeConstraints(view, [&](ConstraintMaker& m) { c.block(m, parent, sibling); });
    EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
    // The sibling is only referred to: it keeps translating its frame.
    EXPECT_TRUE(sibling->translatesAutoresizingMaskIntoConstraints());
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(made.empty());
    for (const auto& k : made) {
        EXPECT_TRUE(k->isActive());
        EXPECT_EQ(k->firstItem(), view);
        // The closest common ancestor: the view itself for its own size.
        EXPECT_EQ(k->owner(), k->secondItem() ? parent : view) << k->description();
    }
    // Lays out the parent directly, so these cases need neither a window nor a turn of the run
    // loop.
    parent->layoutIfNeeded();
    EXPECT_EQ(view->frame(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuilderSentences,
    ::testing::Values(
        SentenceCase{"edgesInset",
                     [](ConstraintMaker& m, const Ref<UIView>& p, const Ref<UIView>&) {
                         // UIEdgeInsets runs top, left, bottom, right. With 5, 6, 7, 8 the origin
                         // is (6, 5) and the size is 286 × 188.
                         m.edges.equalTo(p).inset(UIEdgeInsets{5, 6, 7, 8});
                     },
                     CGRectMake(6, 5, 300 - 6 - 8, 200 - 5 - 7)},
        SentenceCase{"sizeAndCenterOffset",
                     [](ConstraintMaker& m, const Ref<UIView>& p, const Ref<UIView>&) {
                         m.size.equalTo(CGSizeMake(40, 30));
                         // One offset moves both axes. The parent's centre (150, 100) becomes
                         // (160, 110), and taking off half of 40 × 30 puts the origin at (140,
                         // 95).
                         m.center.equalTo(p).offset(10);
                     },
                     CGRectMake(150 - 20 + 10, 100 - 15 + 10, 40, 30)},
        SentenceCase{"besideASibling",
                     [](ConstraintMaker& m, const Ref<UIView>&, const Ref<UIView>& s) {
                         // mas_right names the edge to measure from; a bare view would mean its
                         // left edge, the same attribute as on this side. The sibling ends at 10 +
                         // 100 = 110, plus 8 gives 118. Its bottom, 20 + 50 = 70, plus 5 gives 75
                         // in the next sentence.
                         m.left.equalTo(kits::mas_right(s)).offset(8);
                         m.top.equalTo(kits::mas_bottom(s)).offset(5);
                         m.width.equalTo(30);
                         m.height.equalTo(40);
                     },
                     CGRectMake(118, 75, 30, 40)},
        SentenceCase{"numbersAreFromTheSuperview",
                     [](ConstraintMaker& m, const Ref<UIView>&, const Ref<UIView>&) {
                         m.left.equalTo(12);
                         // Measured from the superview's right edge, so negative is inwards: 300 -
                         // 12 = 288, and from left 12 that leaves a width of 276.
                         m.right.equalTo(-12);
                         m.top.equalTo(7);
                         m.height.equalTo(9);
                     },
                     CGRectMake(12, 7, 276, 9)},
        SentenceCase{"multipliedBy",
                     [](ConstraintMaker& m, const Ref<UIView>& p, const Ref<UIView>&) {
                         m.leading.equalTo(p);
                         m.top.equalTo(p);
                         m.width.equalTo(kits::mas_width(p)).multipliedBy(0.5);
                         // The height follows the parent's width, which is why mas_width is
                         // spelled out. The offset is added after the multiplication: 300 × 0.25 +
                         // 1 = 76.
                         m.height.equalTo(kits::mas_width(p)).multipliedBy(0.25).offset(1);
                     },
                     CGRectMake(0, 0, 150, 76)},
        SentenceCase{"a999WishYieldsToTheEdges",
                     [](ConstraintMaker& m, const Ref<UIView>& p, const Ref<UIView>&) {
                         m.left.equalTo(p);
                         m.trailing.equalTo(p);
                         m.top.equalTo(p);
                         m.bottom.equalTo(p);
                         // The four edges already fix the width at 300. At 999 this is just below
                         // required, so the solver may break it; as a required constraint it would
                         // contradict the edges.
                         m.width.equalTo(500).priority(999);
                     },
                     CGRectMake(0, 0, 300, 200)}),
    [](const auto& info) { return info.param.name; });

// ---- The chat input bar a screen builds, then moves and grows through
// the handles it kept, then rebuilds. ----

struct Bar {
    Ref<UIView> window, bar, text, send;
    // Filled inside the make block. The tests compare these by identity to tell a changed
    // constraint from a replaced one.
    Ref<NSLayoutConstraint> bottom, height;
};

// Builds window > bar > text and send. The text has no height of its own: it is pinned 8 from the
// bar's top and bottom, so it grows whenever the bar does.
Bar buildBar(ConstraintBuilder&) {
    Bar b;
    b.window = makeView<UIWindow>(CGRectMake(0, 0, 375, 667), "window");
    b.bar = makeView(CGRectZero, "bar");
    b.text = makeView(CGRectZero, "text");
    b.send = makeView(CGRectZero, "send");
    b.window->addSubview(b.bar);
    b.bar->addSubview(b.text);
    b.bar->addSubview(b.send);
    kits::makeConstraints(b.bar, [&](ConstraintMaker& m) {
        m.left.equalTo(b.window);
        m.right.equalTo(b.window);
        // Assigning the sentence to a Ref takes out the constraint it describes, which is the same
        // object that is live after the block.
        b.bottom = m.bottom.equalTo(b.window);
        b.height = m.height.equalTo(52);
    });
    kits::makeConstraints(b.send, [&](ConstraintMaker& m) {
        m.right.equalTo(b.bar).offset(-14);
        m.size.equalTo(CGSizeMake(40, 30));
        m.bottom.equalTo(b.bar).offset(-11);
    });
    kits::makeConstraints(b.text, [&](ConstraintMaker& m) {
        m.left.equalTo(b.bar).offset(14);
        // The send button starts at 375 - 14 - 40 = 321, so the text ends at 311 and is 297 wide
        // from its left edge at 14.
        m.right.equalTo(kits::mas_left(b.send)).offset(-10);
        m.top.equalTo(b.bar).offset(8);
        m.bottom.equalTo(b.bar).offset(-8);
    });
    return b;
}

TEST_F(ConstraintBuilder, UpdateChangesTheKeptHandlesAndAddsWhatIsMissing) {
    Bar b = buildBar(*this);
    // Nothing calls layoutIfNeeded here; the pending layout runs while the loop drains, so frames
    // are read only after this.
    runUntilIdle();
    EXPECT_EQ(b.bar->frame(), CGRectMake(0, 615, 375, 52));
    EXPECT_EQ(b.text->frame(), CGRectMake(14, 8, 375 - 14 - 10 - 40 - 14, 36));
    ASSERT_TRUE(b.bottom && b.height);
    // The bottom ties the bar to the window, so the window holds it. The height names no second
    // item and stays on the bar itself.
    EXPECT_EQ(b.bottom->owner(), b.window);
    EXPECT_EQ(b.height->owner(), b.bar);

    // The handles themselves, as the screen does on a keyboard.
    b.bottom->setConstant(-216);
    runUntilIdle();
    EXPECT_EQ(b.bar->frame(), CGRectMake(0, 667 - 216 - 52, 375, 52));

    // An update finds the same constraints: the handles stay the live ones.
    const auto before = kits::builtConstraints(b.bar);
    // The constant takes no part in the matching: height 117 finds the one made with 52, and the
    // bottom at -300 finds the one now at -216. The top has no counterpart yet and is added.
    const auto updated = kits::updateConstraints(b.bar, [&](ConstraintMaker& m) {
        m.height.equalTo(117);
        m.bottom.equalTo(b.window).offset(-300);
        m.top.equalTo(b.window).offset(250).priority(500);  // new
    });
    // The result follows the order of the sentences in this block, with the kept handles standing
    // in for the matched ones.
    ASSERT_EQ(updated.size(), 3u);
    EXPECT_EQ(updated[0], b.height);
    EXPECT_EQ(updated[1], b.bottom);
    EXPECT_EQ(b.height->constant(), 117);
    EXPECT_EQ(b.bottom->constant(), -300);
    EXPECT_TRUE(updated[2]->isActive());
    auto after = kits::builtConstraints(b.bar);
    // Matched constraints keep their places in the builder's record and the new one goes to the
    // end.
    EXPECT_EQ(std::vector(after.begin(), after.end() - 1), before);
    EXPECT_EQ(after.back(), updated[2]);
    runUntilIdle();
    // The required height wins over the 500 top wish.
    EXPECT_EQ(b.bar->frame(), CGRectMake(0, 667 - 300 - 117, 375, 117));
    // The bar's new height less the two margins: 117 - 8 - 8.
    EXPECT_EQ(b.text->frame().size.height, 101);

    // A different priority is a different constraint: added, not matched.
    const auto other = kits::updateConstraints(
        b.bar, [&](ConstraintMaker& m) { m.height.equalTo(60).priority(300); });
    // Only what this block mentions is returned, not everything the builder holds for the bar.
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other[0], b.height);
    EXPECT_EQ(b.height->constant(), 117);
}

TEST_F(ConstraintBuilder, RemakeDropsEverythingTheBuilderMadeBefore) {
    Bar b = buildBar(*this);
    runUntilIdle();
    // Taken before the remake, so the dropped constraints can still be examined afterwards.
    const auto old = kits::builtConstraints(b.text);
    ASSERT_FALSE(old.empty());
    // One added by hand stays: remake only drops the builder's own.
    auto byHand = pinSize(b.text, NSLayoutAttribute::Width, 100, 10);

    Ref<NSLayoutConstraint> newHeight;
    kits::remakeConstraints(b.text, [&](ConstraintMaker& m) {
        m.left.equalTo(b.bar).offset(20);
        m.top.equalTo(b.bar).offset(4);
        m.width.equalTo(b.send);
        newHeight = m.height.equalTo(12);
    });
    for (const auto& k : old) {
        EXPECT_FALSE(k->isActive()) << k->description();
        // Looks through the whole tree, since a constraint may sit on any common ancestor. Being
        // inactive and being gone from the owners' lists are checked separately.
        for (const auto& owner : {b.window, b.bar, b.text, b.send}) {
            const auto& list = owner->constraints();
            EXPECT_EQ(std::find(list.begin(), list.end(), k), list.end());
        }
    }
    EXPECT_TRUE(byHand->isActive());
    ASSERT_TRUE(newHeight);
    EXPECT_TRUE(newHeight->isActive());
    runUntilIdle();
    // The width of 40 is the send button's, although the hand-made width of 100 is still active.
    EXPECT_EQ(b.text->frame(), CGRectMake(20, 4, 40, 12));

    // A later update matches the remade constraints, not the dropped ones.
    const auto updated =
        kits::updateConstraints(b.text, [&](ConstraintMaker& m) { m.height.equalTo(20); });
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0], newHeight);
    runUntilIdle();
    // Just the height moves, from 12 to 20. Unlike a remake, an update leaves the sentences it
    // does not repeat in force.
    EXPECT_EQ(b.text->frame(), CGRectMake(20, 4, 40, 20));
}

TEST_F(ConstraintBuilder, HandleReadInsideTheBlockTakesLaterChanges) {
    auto parent = makeView(CGRectMake(0, 0, 100, 100), "parent");
    auto view = makeView(CGRectZero, "view");
    parent->addSubview(view);
    Ref<NSLayoutConstraint> width;
    kits::makeConstraints(view, [&](ConstraintMaker& m) {
        // Has to be a reference, so that the calls below act on the builder's own sentence.
        auto& d = m.width.equalTo(10);
        width = d;
        // The handle was taken while the constant was 10 and no priority was given. Both changes
        // still reach it, so it reads 10 + 5 = 15 at 700.
        d.offset(5).priority(700);
        m.height.equalTo(10);
        m.left.equalTo(parent);
        m.top.equalTo(parent);
    });
    ASSERT_TRUE(width);
    EXPECT_EQ(width->constant(), 15);
    EXPECT_EQ(width->priority(), 700);
    EXPECT_TRUE(width->isActive());
    parent->layoutIfNeeded();
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 15, 10));
}

TEST_F(ConstraintBuilder, OffTheMainThreadNothingIsMade) {
    auto parent = makeView(CGRectMake(0, 0, 100, 100), "parent");
    auto view = makeView(CGRectZero, "view");
    parent->addSubview(view);
    // Starts with one null element, so finding it empty later proves that the call ran and
    // returned an empty list.
    std::vector<Ref<NSLayoutConstraint>> made{nullptr};
    offMain([&] {
        made = kits::makeConstraints(view, [&](ConstraintMaker& m) { m.width.equalTo(10); });
    });
    // The whole call reports a single failure.
    EXPECT_EQ(takeFailures().size(), 1u);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(view->constraints().empty());
    // The call gave up before touching the view, so the view still follows its own frame.
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
}

}  // namespace
