// View-tree questions in a real window: ancestors, the owning controller
// (ancestors before the view itself), being on screen, the fitting height
// at a width, and the constraint lists with their change notices.
#include "ui/Category/UIViewTree.h"

#include <functional>
#include <string>
#include <vector>

#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

// Puts small view trees under a controller on show in a window and asks the view-tree helpers
// about them. SetUp makes that screen before every test, and view() builds a framed view and hangs
// it under a parent if one is given, otherwise leaving it loose. Lookup tests compare the returned
// objects by identity. Table tests reuse one fixture for their rows, so views added to the screen
// by earlier rows are still there when a later row runs.
class UIViewTreeTest : public vctest::ControllersTest {
  public:
    // The base fixture goes first because controller() and show() are inherited from it.
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(screen);
    }
    Ref<UIView> view(CGRect frame, const Ref<UIView>& parent = nullptr) {
        auto v = alloc<UIView>();
        v->initWithFrame(frame);
        if (parent) parent->addSubview(v);
        return v;
    }
    Ref<vctest::LoggingController> screen;
};

TEST_F(UIViewTreeTest, AncestorsNeverIncludeTheViewItself) {
    auto scroll = alloc<UIScrollView>();
    scroll->initWithFrame(CGRectMake(0, 0, 100, 100));
    auto inner = alloc<UIScrollView>();
    inner->initWithFrame(CGRectMake(0, 0, 50, 50));
    scroll->addSubview(inner);
    auto leaf = view(CGRectMake(0, 0, 10, 10), inner);

    // The nearest match wins: leaf sits in inner, which sits in scroll, and both are scroll views.
    // Asking inner itself skips it and gives scroll, and scroll has no superview, so the walk ends
    // in null.
    EXPECT_EQ(ancestorForClass(leaf, UIScrollView::classInfo()), inner);
    EXPECT_EQ(ancestorForClass(inner, UIScrollView::classInfo()), scroll);
    EXPECT_EQ(ancestorForClass(scroll, UIScrollView::classInfo()), nullptr);
    EXPECT_EQ(ancestorForObject<UIScrollView>(leaf), inner);
    EXPECT_EQ(ancestorForObject<UIScrollView>(nullptr), nullptr);
    EXPECT_EQ(ancestorForClass(leaf, UILabel::classInfo()), nullptr);
}

TEST_F(UIViewTreeTest, TheOwningControllerIsFoundThroughTheAncestorsFirst) {
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(10, 10, 100, 20));
    screen->view()->addSubview(label);

    // A child controller whose root view lies inside the screen's tree.
    auto child = controller("child");
    // UIKit's containment order: adopt the child, insert its view, then report the move.
    // addChildViewController sends the "will move" half itself, but the container must send
    // didMove.
    screen->addChildViewController(child);
    screen->view()->addSubview(child->view());
    child->didMoveToParentViewController(screen);
    auto inChild = view(CGRectMake(0, 0, 5, 5), child->view());

    EXPECT_EQ(viewController(label), screen);
    EXPECT_EQ(viewController(screen->view()), screen);  // its own, no ancestor has one
    EXPECT_EQ(viewController(child->view()), screen);   // the outer one wins
    // The nearest ancestor, child's root view, has a controller, so the walk stops there before
    // reaching the screen's view.
    EXPECT_EQ(viewController(inChild), child);
    EXPECT_EQ(viewController(view(CGRectMake(0, 0, 5, 5))), nullptr);
    EXPECT_EQ(viewController(nullptr), nullptr);
}

TEST_F(UIViewTreeTest, DisplayedInScreen) {
    struct Row {
        std::string name;
        // Takes the fixture as an argument and runs only inside the loop, so each view is built
        // just before it is checked.
        std::function<Ref<UIView>(UIViewTreeTest&)> make;
        bool displayed;
    };
    const std::vector<Row> rows = {
        {"visible",
         [](auto& t) {
             // Counted twice, the origin (10, 100) becomes (20, 200), and the 50-point square
             // still lies on the 375 × 667 screen.
             return t.view({10, 100, 50, 50}, t.screen->view());
         },
         true},
        {"hidden",
         [](auto& t) {
             auto v = t.view({10, 100, 50, 50}, t.screen->view());
             v->setHidden(true);
             return v;
         },
         false},
        {"zero size",
         [](auto& t) {
             return t.view({10, 100, 0, 0}, t.screen->view());
         },
         false},
        {"no superview",
         [](auto& t) {
             return t.view({10, 100, 50, 50});
         },
         false},
        {"wholly off screen",
         [](auto& t) {
             return t.view({400, 100, 50, 50}, t.screen->view());
         },
         false},
        // The frame counts twice: at 200 it lands at 400, off a 375 screen.
        {"frame origin counted again",
         [](auto& t) {
             return t.view({200, 100, 50, 50}, t.screen->view());
         },
         false},
        {"inside a hidden container",
         [](auto& t) {
             // Only the view's own hidden flag matters; a hidden container does not change the
             // answer.
             auto box = t.view({0, 0, 375, 667}, t.screen->view());
             box->setHidden(true);
             return t.view({10, 100, 50, 50}, box);
         },
         true},
        {"transparent",
         [](auto& t) {
             // Alpha is not consulted either, so a fully transparent view still counts as
             // displayed.
             auto v = t.view({10, 100, 50, 50}, t.screen->view());
             v->setAlpha(0);
             return v;
         },
         true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isDisplayedInScreen(row.make(*this)), row.displayed) << row.name;
    }
}

TEST_F(UIViewTreeTest, FittingSizeKeepsTheWidthAndLeavesNoConstraintBehind) {
    auto parent = view({0, 0, 375, 600}, screen->view());
    auto cell = view({0, 0, 10, 10}, parent);
    // Otherwise the 10 × 10 frame would be turned into constraints that compete with the fitted
    // size.
    cell->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto bar = view({0, 0, 0, 0}, cell);
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Each pin reads bar.a = cell.a + c, so Bottom with -8 puts the bar's bottom edge 8 points
    // above the cell's.
    auto pin = [&](NSLayoutAttribute a, CGFloat c) {
        cell->addConstraint(
            NSLayoutConstraint::constraintWithItem(bar, a, NSLayoutRelation::Equal, cell, a, 1, c));
    };
    pin(NSLayoutAttribute::Top, 12);
    pin(NSLayoutAttribute::Bottom, -8);
    pin(NSLayoutAttribute::Left, 0);
    pin(NSLayoutAttribute::Right, 0);
    // With no second item this is a fixed height of 30. The cell must then be 12 + 30 + 8 = 50
    // high at either width.
    bar->addConstraint(NSLayoutConstraint::constraintWithItem(
        bar, NSLayoutAttribute::Height, NSLayoutRelation::Equal, nullptr,
        NSLayoutAttribute::NotAnAttribute, 1, 30));
    // Counted after the setup and before measuring, on both views, since a leftover constraint
    // could sit on either.
    const size_t cellConstraints = cell->constraints().size();
    const size_t parentConstraints = parent->constraints().size();

    // The second pass would also clash with a width left over from the first, and 123.5 shows that
    // the width is not rounded.
    for (CGFloat w : {320.0, 123.5}) {
        const CGSize s = calculateSizeThatFits(cell, w, parent);
        EXPECT_EQ(s.width, w);
        EXPECT_DOUBLE_EQ(s.height, 50);
    }
    EXPECT_EQ(cell->constraints().size(), cellConstraints);
    EXPECT_EQ(parent->constraints().size(), parentConstraints);
}

TEST_F(UIViewTreeTest, ConstraintListsAreLazyAndOnlyWritesAreAnnounced) {
    struct Slot {
        std::string key;
        KCTConstraintList (*get)(const Ref<UIView>&);
        void (*set)(const Ref<UIView>&, KCTConstraintList);
    };
    const std::vector<Slot> slots = {
        {"kct_leadings", kct_leadings, setKct_leadings},
        {"kct_trailings", kct_trailings, setKct_trailings},
        {"kct_tops", kct_tops, setKct_tops},
        {"kct_bottoms", kct_bottoms, setKct_bottoms},
        {"kct_lefts", kct_lefts, setKct_lefts},
        {"kct_rights", kct_rights, setKct_rights},
    };
    for (const Slot& slot : slots) {
        auto v = view({0, 0, 10, 10});
        auto observer = alloc<UIView>();
        std::vector<std::string> heard;
        // Prior delivers a change twice, before and after the write. The callback holds heard by
        // reference, so heard is declared before the token and outlives it.
        auto token = v->addObserver(observer, slot.key, KVOOptions::Prior,
                                    [&](NSObject&, const std::string& key, const KVOChange& c) {
                                        heard.push_back(key + (c.isPrior ? " will" : " did"));
                                    });
        auto first = slot.get(v);
        ASSERT_TRUE(first) << slot.key;
        EXPECT_TRUE(first->empty());
        // The list made by the first read is stored, so a second read returns the same object, and
        // creating it announces nothing.
        EXPECT_EQ(slot.get(v), first) << slot.key;
        EXPECT_TRUE(heard.empty()) << slot.key;

        // The getter hands out the stored list itself, so an entry pushed through first shows up
        // in the next read.
        first->push_back(NSLayoutConstraint::constraintWithItem(
            v, NSLayoutAttribute::Width, NSLayoutRelation::Equal, nullptr,
            NSLayoutAttribute::NotAnAttribute, 1, 5));
        EXPECT_EQ(slot.get(v)->size(), 1u);

        slot.set(v, nullptr);
        // Exactly two entries: neither the reads nor the push_back above added one, only the
        // setter did.
        EXPECT_EQ(heard, (std::vector<std::string>{slot.key + " will", slot.key + " did"}));
        auto fresh = slot.get(v);
        // first still holds the old list, so its address cannot be reused and the comparison
        // proves that a new list was made.
        EXPECT_NE(fresh, first);
        EXPECT_TRUE(fresh->empty());
        // The other slots were untouched by this one.
        for (const Slot& other : slots) {
            if (other.key != slot.key) {
                EXPECT_TRUE(other.get(v)->empty());
            }
        }
    }
}

}  // namespace
