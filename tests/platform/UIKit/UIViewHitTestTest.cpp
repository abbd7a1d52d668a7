/*
 * Checks which view receives a touch and where events go from there. Hit-testing starts at a
 * window and works down through subviews, front to back, passing over views that are hidden,
 * nearly transparent, not interactive or not under the point. The responder chain runs the other
 * way, from a leaf through superviews and an owning controller to the window and application, and
 * carries touches that a view does not handle. The last test follows the first responder as it
 * moves between views and is given up when its view leaves the window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UIKit/UIApplication.h"
#include "UIKitTestSupport.h"

namespace {

using namespace uikittest;

// Answers touches up to 10 points outside its bounds, as enlarged buttons do.
class WideTarget : public UIView {
    PF_CLASS(WideTarget, UIView)
  public:
    // The point is in this view's own coordinates. The negative inset turns the 20 × 20 bounds
    // into (-10, -10, 40, 40). The point (115, 115) in C is (-5, -5) here and so counts as inside,
    // though C must contain the point before this view is asked.
    bool pointInside(CGPoint p, UIEvent*) const override {
        return CGRectContainsPoint(CGRectInset(bounds(), -10, -10), p);
    }
};

// W (visible, 300 × 300) ⊃ C (0, 0, 200, 200) ⊃ a (10, 10, 50, 50), b (40, 40, 50, 50)
// with b in front of a; e sits outside C's bounds; wide is a WideTarget.
struct Scene {
    Ref<UIWindow> W;
    Ref<UIView> C = makeView(CGRectMake(0, 0, 200, 200), "C");
    Ref<UIView> a = makeView(CGRectMake(10, 10, 50, 50), "a");
    Ref<UIView> b = makeView(CGRectMake(40, 40, 50, 50), "b");
    Ref<UIView> e = makeView(CGRectMake(250, 250, 20, 20), "e");
    Ref<UIView> wide = makeView<WideTarget>(CGRectMake(120, 120, 20, 20), "wide");
    explicit Scene(Ref<UIWindow> w) : W(std::move(w)) {
        // Needed because a new window is hidden, and a hidden window returns no hit at all.
        W->makeKeyAndVisible();
        W->addSubview(C);
        // The order sets the stacking: later subviews lie in front, which is why b wins over a
        // where they overlap, from (40, 40) to (60, 60).
        for (const auto& v : {a, b, e, wide}) C->addSubview(v);
    }
};

class UIViewHitTest : public UIKitTest {};

// Each row changes a new scene and hit-tests one point in window coordinates. Scaling a by 2 about
// its centre (35, 35) makes it cover -15 to 85, so (0, 0) hits it. Scrolling C by 100 turns the
// window point (15, 15) into (15, 115), below a, so C itself is hit. The point (255, 255) lies on
// e, but C ends at 200 and turns it away before e is asked.
TEST_F(UIViewHitTest, RulesDecideWhichViewIsHit) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        CGPoint point;
        std::string hit;  // accessibility identifier, "nil" for none
    } cases[] = {
        {"front-most of two overlapping views", [](Scene&) {}, {45, 45}, "b"},
        {"only the back view there", [](Scene&) {}, {15, 15}, "a"},
        {"empty part of the container", [](Scene&) {}, {150, 20}, "C"},
        {"hidden views are skipped", [](Scene& s) { s.b->setHidden(true); }, {45, 45}, "a"},
        {"nearly transparent views are skipped",
         [](Scene& s) { s.b->setAlpha(0.005); },
         {45, 45},
         "a"},
        {"alpha 0.01 still counts", [](Scene& s) { s.b->setAlpha(0.01); }, {45, 45}, "b"},
        {"interaction off skips the view",
         [](Scene& s) { s.b->setUserInteractionEnabled(false); },
         {45, 45},
         "a"},
        {"interaction off skips the subtree",
         [](Scene& s) { s.C->setUserInteractionEnabled(false); },
         {45, 45},
         "W"},
        {"outside the superview's bounds is not reached", [](Scene&) {}, {255, 255}, "W"},
        {"a clipping superview gates its subtree",
         [](Scene& s) { s.C->setClipsToBounds(true); },
         {255, 255},
         "W"},
        {"overridden pointInside enlarges the target", [](Scene&) {}, {115, 115}, "wide"},
        {"a scaled view is hit where it is drawn",
         [](Scene& s) { s.a->setTransform(CGAffineTransformMakeScale(2, 2)); },
         {0, 0},
         "a"},
        {"a view scaled to nothing is not hit",
         [](Scene& s) {
             // Enlarges b so that it would cover (45, 45) in front of a. A scale of zero has no
             // inverse, so the point cannot be mapped into b, and b must be skipped.
             s.b->setFrame(CGRectMake(0, 0, 100, 100));
             s.b->setTransform(CGAffineTransformMakeScale(0, 0));
         },
         {45, 45},
         "a"},
        {"a scrolled container moves its content",
         [](Scene& s) { s.C->setBounds(CGRectMake(0, 100, 200, 200)); },
         {15, 15},
         "C"},
        {"a hidden window is not hit", [](Scene& s) { s.W->setHidden(true); }, {45, 45}, "nil"},
    };
    for (const auto& c : cases) {
        Scene s(makeWindow(CGRectMake(0, 0, 300, 300)));
        c.change(s);
        EXPECT_EQ(nameOf(s.W->hitTest(c.point, nullptr)), c.hit) << c.name;
    }
}

TEST_F(UIViewHitTest, WindowsStartHiddenAndAreNotHitUntilShown) {
    auto w = makeWindow(CGRectMake(0, 0, 100, 100));
    EXPECT_TRUE(w->isHidden());
    // The point is inside the bounds, so being hidden is the sole reason for the miss; the same
    // point hits once the window is shown.
    EXPECT_EQ(w->hitTest(CGPointMake(5, 5), nullptr), nullptr);
    w->makeKeyAndVisible();
    EXPECT_EQ(w->hitTest(CGPointMake(5, 5), nullptr), w);
    // Max edges are outside.
    EXPECT_EQ(w->hitTest(CGPointMake(100, 5), nullptr), nullptr);
}

// Stands in for a view controller: the owner of a root view.
class Owner : public UIResponder {
    PF_CLASS(Owner, UIResponder)
  public:
    // Weak, so the owner does not keep the superview alive. Once that view is gone, lock() gives
    // null and the chain ends at the owner.
    Weak<UIView> superviewOfRoot;
    Ref<UIResponder> nextResponder() const override { return superviewOfRoot.lock(); }
};

TEST_F(UIViewHitTest, ResponderChainRunsThroughControllersToTheApplication) {
    auto w = makeWindow(CGRectMake(0, 0, 100, 100));
    auto root = makeView(CGRectMake(0, 0, 100, 100), "root");
    auto leaf = makeView(CGRectMake(0, 0, 10, 10), "leaf");
    auto owner = alloc<Owner>();
    w->addSubview(root);
    root->addSubview(leaf);
    // Puts the owner between root and its superview in the chain. The owner then has to pass
    // events on itself, so without the next line the chain would stop there.
    platform::detail::setOwningController(*root, owner);
    owner->superviewOfRoot = w;

    std::vector<const NSObject*> chain;
    // The loop ends when a responder has no next one, so this also checks that the application is
    // the end of the chain.
    for (Ref<UIResponder> r = leaf; r; r = r->nextResponder()) chain.push_back(r.get());
    const std::vector<const NSObject*> expected{leaf.get(), root.get(), owner.get(), w.get(),
                                                UIApplication::sharedApplication().get()};
    EXPECT_EQ(chain, expected);

    // Without a live controller the root view hands on to its superview.
    owner.reset();
    EXPECT_EQ(root->nextResponder(), w);
}

// Handles the touches that reach it.
class Catcher : public UIView {
    PF_CLASS(Catcher, UIView)
  public:
    std::vector<std::string> seen;
    // Does not call the base method, so the touch stops here. touchesMoved is not overridden and
    // keeps the inherited forwarding.
    void touchesBegan(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        seen.push_back("began");
    }
    void touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        seen.push_back("ended");
    }
};

TEST_F(UIViewHitTest, UnhandledTouchesTravelUpTheChain) {
    auto catcher = makeView<Catcher>(CGRectMake(0, 0, 100, 100));
    auto middle = makeView(CGRectMake(0, 0, 50, 50));
    auto leaf = makeView(CGRectMake(0, 0, 10, 10));
    catcher->addSubview(middle);
    middle->addSubview(leaf);
    // The leaf and middle views have no handlers of their own, so the inherited ones pass the call
    // up to the catcher. There is no window above it, so the move that it does not handle simply
    // ends there.
    leaf->touchesBegan({}, nullptr);
    leaf->touchesMoved({}, nullptr);  // nobody handles it: it falls off the chain
    leaf->touchesEnded({}, nullptr);
    EXPECT_EQ(catcher->seen, (std::vector<std::string>{"began", "ended"}));
}

class Field : public UIView {
    PF_CLASS(Field, UIView)
  public:
    // Lets a test make the field hold on to first-responder status.
    bool willResign = true;
    bool canBecomeFirstResponder() const override { return true; }
    bool canResignFirstResponder() const override { return willResign; }
};

TEST_F(UIViewHitTest, FirstResponderMovesBetweenViewsInAWindow) {
    auto w = makeWindow(CGRectMake(0, 0, 100, 100));
    auto box = makeView(CGRectMake(0, 0, 100, 100));
    auto f1 = makeView<Field>(CGRectMake(0, 0, 10, 10));
    auto f2 = makeView<Field>(CGRectMake(0, 20, 10, 10));
    auto loose = makeView<Field>(CGRectMake(0, 0, 10, 10));
    w->addSubview(box);
    box->addSubview(f1);
    box->addSubview(f2);

    EXPECT_FALSE(loose->becomeFirstResponder()) << "not in a window";
    EXPECT_FALSE(box->becomeFirstResponder()) << "a plain view declines";
    EXPECT_TRUE(f1->becomeFirstResponder());
    EXPECT_TRUE(f1->isFirstResponder());
    // f1 has to resign before f2 can take over, so at most one of them is first responder.
    EXPECT_TRUE(f2->becomeFirstResponder());
    EXPECT_FALSE(f1->isFirstResponder());

    f2->willResign = false;
    // A refusal must leave the state as it was: f1 gains nothing and f2 keeps its status.
    EXPECT_FALSE(f1->becomeFirstResponder()) << "the current one refuses to resign";
    EXPECT_TRUE(f2->isFirstResponder());
    f2->willResign = true;

    // Called on the window, yet it finds f2 two levels down. The result tells whether something
    // resigned, hence false on the second call.
    EXPECT_TRUE(w->endEditing(true));
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    EXPECT_FALSE(w->endEditing(true)) << "nothing to resign";

    EXPECT_TRUE(f1->becomeFirstResponder());
    // Removes the container and not f1 itself; f1 is still a subview of box but no longer has a
    // window, and that is enough to make it resign.
    box->removeFromSuperview();
    EXPECT_FALSE(f1->isFirstResponder()) << "leaving the window resigns";
}

}  // namespace
