// Equal spacing of a row or a column of subviews by spacer views, solved by
// the real layout engine in a window: the spacers' number, tags and equal
// lengths, the edges touched, and repeated calls replacing what the last
// one built.
#include <gtest/gtest.h>

#include "UIKit/NSLayoutConstraint.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/Layout/UIViewEqualSpacing.h"

namespace {

// Puts a container of 300 by 200 into a shown window, so that a layout pass really solves the
// constraints. The two sides differ, which makes a mix-up of the axes show in the numbers.
class EqualSpacingTest : public vctest::ControllersTest {
  protected:
    void SetUp() override {
        // The base class must be set up first, because the controller and the window used below
        // come from it.
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(screen);
        container = alloc<UIView>();
        container->initWithFrame(CGRectMake(0, 100, 300, 200));
        screen->view()->addSubview(container);
    }
    // A subview of fixed size; its place across the run is pinned by the
    // caller's own constraint, as the operations leave it to the caller.
    Ref<UIView> box(CGFloat w, CGFloat h, bool row) {
        auto v = alloc<UIView>();
        v->init();
        // Otherwise the autoresizing mask would be turned into constraints of its own, and these
        // would clash with the size and position set below.
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The view has to be in the container before the constraint that ties the two together is
        // added, since both items must share a view tree.
        container->addSubview(v);
        const auto none = NSLayoutAttribute::NotAnAttribute;
        const auto eq = NSLayoutRelation::Equal;
        container->addConstraint(NSLayoutConstraint::constraintWithItem(v, NSLayoutAttribute::Width,
                                                                        eq, nullptr, none, 1, w));
        container->addConstraint(NSLayoutConstraint::constraintWithItem(
            v, NSLayoutAttribute::Height, eq, nullptr, none, 1, h));
        // A row pins the top and a column pins the left edge. The position along the run stays
        // open, and the spacing call has to settle it.
        container->addConstraint(NSLayoutConstraint::constraintWithItem(
            v, row ? NSLayoutAttribute::Top : NSLayoutAttribute::Left, eq, container,
            row ? NSLayoutAttribute::Top : NSLayoutAttribute::Left, 1, 0));
        return v;
    }
    // The widths add up to 120 and the heights to 100. The free room computed in the spacing test
    // relies on these sums, so change them together.
    std::vector<Ref<UIView>> boxes(bool row) {
        return {box(40, 30, row), box(60, 20, row), box(20, 50, row)};
    }
    // Looks at direct children only and keeps their order, so front() and back() are the first and
    // last spacer in the subview list.
    std::vector<Ref<UIView>> spacers(int64_t tag) {
        std::vector<Ref<UIView>> out;
        for (const auto& v : container->subviews())
            if (v->tag() == tag) out.push_back(v);
        return out;
    }
    void layout() { window->layoutIfNeeded(); }

    Ref<vctest::LoggingController> screen;
    Ref<UIView> container;
};

TEST_F(EqualSpacingTest, RowsAndColumnsWithAndWithoutBorder) {
    struct Row {
        bool horizontal;
        bool border;
        size_t spacers;
    };
    // Three views have two gaps between them. A border adds one spacer before the first view and
    // one after the last, which makes four.
    const Row rows[] = {{true, true, 4}, {true, false, 2}, {false, true, 4}, {false, false, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.horizontal ? "row" : "column") +
                     (r.border ? " with border" : ""));
        // Loops over a copy, because removing a view changes the container's own list during the
        // walk.
        for (const auto& v : std::vector<Ref<UIView>>(container->subviews()))
            v->removeFromSuperview();
        const auto views = boxes(r.horizontal);
        if (r.horizontal)
            autolayoutHorizontalSpacingForSubviews(container, views, r.border);
        else
            autolayoutVerticalSpacingForSubviews(container, views, r.border);
        layout();

        const int64_t tag = r.horizontal ? kHorizontalSpacerTag : kVerticalSpacerTag;
        const auto gaps = spacers(tag);
        // Stops the test on a wrong count, since front() and back() are called on this list
        // further down.
        ASSERT_EQ(gaps.size(), r.spacers);
        // The spacers of the other direction must be gone too, as the container is reused and the
        // rows before may have built them.
        EXPECT_TRUE(spacers(r.horizontal ? kVerticalSpacerTag : kHorizontalSpacerTag).empty());
        // Lengths along the run, and the room the gaps share.
        auto start = [&](const Ref<UIView>& v) {
            return r.horizontal ? v->frame().origin.x : v->frame().origin.y;
        };
        auto length = [&](const Ref<UIView>& v) {
            return r.horizontal ? v->frame().size.width : v->frame().size.height;
        };
        const CGFloat run = r.horizontal ? 300 : 200;
        // A row leaves 300 - 120 = 180, so each gap is 45 with a border and 90 without. A column
        // leaves 200 - 100 = 100, so each gap is 25 or 50.
        const CGFloat free = run - (r.horizontal ? 120 : 100);
        for (const auto& g : gaps) {
            EXPECT_NEAR(length(g), free / CGFloat(r.spacers), 1e-6);
            // Column spacers are hidden and row spacers are not. Hidden views still take part in
            // layout, so both kinds hold their gap.
            EXPECT_EQ(g->isHidden(), !r.horizontal);
            EXPECT_FALSE(g->isUserInteractionEnabled());
            // Across the whole container.
            EXPECT_EQ(r.horizontal ? g->frame().size.height : g->frame().size.width,
                      r.horizontal ? 200 : 300);
        }
        EXPECT_EQ(equal_spacing::firstSpacer(container), gaps.front());
        if (r.border) {
            // With a border the outer spacers touch the container's edges. In a row the gaps run 0
            // to 45, 85 to 130, 190 to 235 and 255 to 300, with the boxes between them.
            EXPECT_NEAR(start(gaps.front()), 0, 1e-6);
            EXPECT_NEAR(start(gaps.back()) + length(gaps.back()), run, 1e-6);
        } else {
            // Without a border the first and last views touch the edges themselves.
            EXPECT_NEAR(start(views.front()), 0, 1e-6);
            EXPECT_NEAR(start(views.back()) + length(views.back()), run, 1e-6);
        }
        // In order along the run, each gap between its neighbours.
        for (size_t i = 1; i < views.size(); ++i) EXPECT_LT(start(views[i - 1]), start(views[i]));
    }
}

TEST_F(EqualSpacingTest, RepeatedCallsReplaceWhatTheLastOneBuilt) {
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "row" : "column");
        for (const auto& v : std::vector<Ref<UIView>>(container->subviews()))
            v->removeFromSuperview();
        const auto views = boxes(horizontal);
        auto run = [&] {
            if (horizontal)
                autolayoutHorizontalSpacingForSubviews(container, views, true);
            else
                autolayoutVerticalSpacingForSubviews(container, views, true);
            layout();
        };
        run();
        // The counts after the first call are the baseline, so the test does not depend on how
        // many constraints one call builds.
        const size_t saved = equal_spacing::savedConstraints(container).size();
        // This total also includes the boxes' own size and pin constraints, which a repeated call
        // must leave in place.
        const size_t held = container->constraints().size();
        const size_t children = container->subviews().size();
        run();
        run();
        EXPECT_EQ(equal_spacing::savedConstraints(container).size(), saved);
        EXPECT_EQ(container->constraints().size(), held);
        EXPECT_EQ(container->subviews().size(), children);
        // Equal counts alone would also pass with a list of dead constraints, so each saved one
        // must still be active.
        for (const auto& c : equal_spacing::savedConstraints(container)) EXPECT_TRUE(c->isActive());
    }
}

TEST_F(EqualSpacingTest, ResetIsIdempotentAndKeepsTheSubviewList) {
    const auto views = boxes(true);
    autolayoutHorizontalSpacingForSubviews(container, views, true);
    // A copy that outlives the reset, needed to check afterwards that the old constraints were
    // switched off.
    const auto built = equal_spacing::savedConstraints(container);
    // An empty list would let the loop over the built constraints pass without checking anything.
    ASSERT_FALSE(built.empty());
    const size_t before = container->subviews().size();
    equal_spacing::reset(container);
    equal_spacing::reset(container);
    EXPECT_TRUE(equal_spacing::savedConstraints(container).empty());
    for (const auto& c : built) EXPECT_FALSE(c->isActive());
    // Three views with a border had four spacers. Only those leave, and the boxes stay.
    EXPECT_EQ(container->subviews().size(), before - 4);
    EXPECT_FALSE(equal_spacing::firstSpacer(container));
    // Reset drops the spacers and constraints but keeps the stored views, unlike a call with an
    // empty list.
    EXPECT_EQ(equal_spacing::storedSubviews(container), views);
}

TEST_F(EqualSpacingTest, OneSubviewIsCentredAndRecentringDoesNotPileUp) {
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "row" : "column");
        for (const auto& v : std::vector<Ref<UIView>>(container->subviews()))
            v->removeFromSuperview();
        const auto attribute = horizontal ? NSLayoutAttribute::CenterX : NSLayoutAttribute::CenterY;
        // Counts centrings against the container. The boxes' own constraints use width, height,
        // top or left as first attribute, so they are not counted.
        auto centrings = [&] {
            size_t n = 0;
            for (const auto& c : container->constraints())
                n += c->firstAttribute() == attribute && c->secondItem() == container;
            return n;
        };
        const auto first = box(40, 40, horizontal);
        const auto second = box(50, 50, horizontal);
        auto run = [&](const Ref<UIView>& v) {
            if (horizontal)
                autolayoutHorizontalSpacingForSubviews(container, {v}, true);
            else
                autolayoutVerticalSpacingForSubviews(container, {v}, true);
            layout();
        };
        run(first);
        EXPECT_EQ(centrings(), 1u);
        const CGRect f = first->frame();
        // The middle of 300 is 150 and the middle of 200 is 100. A 40-point box therefore starts
        // at 130 in a row and at 80 in a column.
        EXPECT_NEAR(horizontal ? CGRectGetMidX(f) : CGRectGetMidY(f), horizontal ? 150 : 100, 1e-6);
        // The second call takes the first centring away.
        run(second);
        EXPECT_EQ(centrings(), 1u);
        const CGRect s = second->frame();
        EXPECT_NEAR(horizontal ? CGRectGetMidX(s) : CGRectGetMidY(s), horizontal ? 150 : 100, 1e-6);
        // A single view gets no spacers even though a border was asked for.
        EXPECT_TRUE(spacers(kHorizontalSpacerTag).empty());
        EXPECT_TRUE(spacers(kVerticalSpacerTag).empty());
    }
}

TEST_F(EqualSpacingTest, EmptyListAndStrayTaggedViews) {
    const auto views = boxes(true);
    auto stray = alloc<UIView>();
    stray->initWithFrame(CGRectMake(0, 0, 5, 5));
    // The stray carries the column tag while the call below lays out a row, so this shows that
    // both tags are cleared whatever the direction.
    stray->setTag(kVerticalSpacerTag);
    container->addSubview(stray);
    autolayoutHorizontalSpacingForSubviews(container, views, false);
    EXPECT_FALSE(stray->superview());  // any view tagged 100 or 200 goes

    // An empty list still clears what the call before built, then stops without adding anything.
    autolayoutHorizontalSpacingForSubviews(container, {}, true);
    EXPECT_TRUE(equal_spacing::storedSubviews(container).empty());
    EXPECT_TRUE(equal_spacing::savedConstraints(container).empty());
    EXPECT_TRUE(spacers(kHorizontalSpacerTag).empty());
    // The three boxes are left: the stray and the two spacers of the borderless row are gone.
    EXPECT_EQ(container->subviews().size(), 3u);
}

}  // namespace
