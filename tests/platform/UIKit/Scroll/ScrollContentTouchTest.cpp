// The scroll view and the touches of its content: content gets touches at
// once, a drag that begins takes them away, a disabled scroll view leaves
// drags alone, a drag can dismiss the keyboard, and a screen's own pan
// lives beside the built-in one.
#include "ScrollTestSupport.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITouch.h"

using namespace scrolltest;

namespace {

// Logs "<id>.<phase>" for every touch it gets.
class TouchLogView : public UIView {
    PF_CLASS(TouchLogView, UIView)
  public:
    // Borrowed, not owned: the fixture points it at its own list, and while it is null touches go
    // unrecorded.
    Strings* log = nullptr;
    void touchesBegan(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("began"); }
    void touchesMoved(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("moved"); }
    void touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("ended"); }
    void touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("cancelled"); }

  private:
    void add(const char* what) {
        if (log) log->push_back(accessibilityIdentifier() + "." + what);
    }
};

// Target for the button's two actions. A touch that ends as a tap leaves "upInside" and one that
// is taken away leaves "cancel", so the log tells how the touch ended.
class ControlEvents : public NSObject {
    PF_CLASS(ControlEvents, NSObject)
  public:
    Strings log;
    void upInside() { log.push_back("upInside"); }
    void cancel() { log.push_back("cancel"); }
};

class PanLog : public NSObject {
    PF_CLASS(PanLog, NSObject)
  public:
    Strings log;
    // Records only where a drag begins and ends. Other states are dropped, so a drag of several
    // steps still logs just two entries.
    void fired(UIGestureRecognizer* r) {
        if (r->state() == UIGestureRecognizerState::Began) log.push_back("began");
        if (r->state() == UIGestureRecognizerState::Ended) log.push_back("ended");
    }
};

// Stands in for a text field: a plain view that agrees to become first responder, which is all the
// keyboard test needs.
class Typing : public UIView {
    PF_CLASS(Typing, UIView)
  public:
    bool canBecomeFirstResponder() const override { return true; }
};

class ScrollContentTouch : public ScrollTest {
  protected:
    // The content view fills y 0 to 300 and the button sits at 350 to 390, so no point hits both.
    // The scroll view shows 200 points at a time, which keeps the button out of sight until a test
    // scrolls down.
    ScrollContentTouch() {
        button->initWithFrame(CGRectMake(20, 350, 100, 40));
        button->addTarget(events, &ControlEvents::upInside, UIControlEvents::TouchUpInside);
        button->addTarget(events, &ControlEvents::cancel, UIControlEvents::TouchCancel);
        scroll->addSubview(button);
        content->initWithFrame(CGRectMake(0, 0, 200, 300));
        content->setAccessibilityIdentifier("content");
        content->log = &touches;
        scroll->addSubview(content);
    }

    Ref<UIControl> button = alloc<UIControl>();
    Ref<ControlEvents> events = alloc<ControlEvents>();
    Ref<TouchLogView> content = alloc<TouchLogView>();
    Strings touches;
};

TEST_F(ScrollContentTouch, ATapReachesAButtonAtItsScrolledPlace) {
    scroll->setContentOffset(CGPointMake(0, 300));
    // Content y 350…390 shows at window y 50…90.
    finger.tap(CGPointMake(50, 70));
    EXPECT_EQ(events->log, Strings{"upInside"});
    // At offset 300 the visible part starts just where the content view ends, so the tap cannot
    // land on it.
    EXPECT_EQ(touches, Strings{});
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 300));
}

TEST_F(ScrollContentTouch, ContentHearsATouchAtOnceAndLosesItWhenADragBegins) {
    // Written out step by step instead of with drag(), because the checks below must run between
    // the touch down and the first move.
    finger.touchDown(CGPointMake(100, 100));
    EXPECT_EQ(touches, Strings{"content.began"}) << "no delay before the content hears it";
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_FALSE(scroll->isDragging());
    platform::testing::advance(kStep);
    finger.touchMove(CGPointMake(100, 80));
    platform::testing::advance(kStep);
    finger.touchMove(CGPointMake(100, 60));
    finger.touchUp(CGPointMake(100, 60));
    // The first move of 20 points already begins the drag, so the content gets a cancel in place
    // of "moved", and the lift no longer reaches it as "ended".
    EXPECT_EQ(touches, (Strings{"content.began", "content.cancelled"}));
    // Read before the clock moves again, so this is the finger's own 100 - 60 = 40 points with no
    // deceleration added.
    EXPECT_EQ(scroll->contentOffset().y, 40);
}

TEST_F(ScrollContentTouch, ADragStartingOnAButtonCancelsItsTap) {
    scroll->setContentOffset(CGPointMake(0, 300));
    // The finger lands inside the button, which shows at window y 50 to 90 at this offset.
    drag(CGPointMake(50, 70), 0, -20, 3);
    EXPECT_EQ(events->log, Strings{"cancel"});
    // 300 plus three steps of 20. There is no settle() before this check, so the fling has not
    // carried the content further yet.
    EXPECT_EQ(scroll->contentOffset().y, 360);
}

TEST_F(ScrollContentTouch, ScrollingDisabledLeavesDragsToTheContent) {
    scroll->setScrollEnabled(false);
    drag(CGPointMake(100, 100), 0, -20, 3);
    // Gives a deceleration time to show up, so the checks below also cover what happens after the
    // lift.
    settle();
    EXPECT_EQ(scroll->contentOffset(), CGPointZero);
    EXPECT_EQ(delegate->log, Strings{});
    EXPECT_EQ(touches, (Strings{"content.began", "content.moved", "content.moved", "content.moved",
                                "content.ended"}));
    EXPECT_FALSE(scroll->isTracking());
}

TEST_F(ScrollContentTouch, KeyboardDismissModeOnDragResignsWhenADragBegins) {
    struct Case {
        UIScrollViewKeyboardDismissMode mode;
        bool stillFirst;
    } cases[] = {
        {UIScrollViewKeyboardDismissMode::None, true},
        {UIScrollViewKeyboardDismissMode::OnDrag, false},
        {UIScrollViewKeyboardDismissMode::Interactive, false},
    };
    // The field lies at y 300, below the 200-point scroll view, so neither the tap nor the drag
    // touches it and only the scroll view's own reaction can make it resign.
    auto field = alloc<Typing>();
    field->initWithFrame(CGRectMake(0, 300, 320, 40));
    window->addSubview(field);
    // The offset is not put back between rounds, so later drags start further down. The check
    // depends only on a drag beginning, not on where it ends.
    for (const auto& c : cases) {
        scroll->setKeyboardDismissMode(c.mode);
        // Needed in every round, since the one before may have made the field resign. It is an
        // assert because the checks below mean nothing if the field never was first responder.
        ASSERT_TRUE(field->becomeFirstResponder());
        // A tap is no drag: the keyboard stays either way.
        finger.tap(CGPointMake(100, 100));
        EXPECT_TRUE(field->isFirstResponder());
        drag(CGPointMake(100, 150), 0, -20, 3);
        settle();
        EXPECT_EQ(field->isFirstResponder(), c.stillFirst) << static_cast<int>(c.mode);
    }
}

TEST_F(ScrollContentTouch, AScreensOwnPanOnTheContentWinsItsDrags) {
    auto target = alloc<PanLog>();
    auto pan = alloc<UIPanGestureRecognizer>();
    pan->initWithTarget(target, &PanLog::fired);
    // The content is a subview of the scroll view, so this pan and the built-in one both see the
    // same finger, and only one of them may take the drag.
    content->addGestureRecognizer(pan);
    drag(CGPointMake(100, 100), 0, -20, 3);
    settle();
    EXPECT_EQ(target->log, (Strings{"began", "ended"}));
    EXPECT_EQ(scroll->contentOffset(), CGPointZero) << "the deeper pan took the drag";
    EXPECT_FALSE(scroll->isTracking());
    // Without that content the built-in pan drags again.
    content->removeFromSuperview();
    // The finger now lands on the bare scroll view. Holding it for 0.2 s leaves no velocity, so
    // the offset is just the three steps of 20 points.
    drag(CGPointMake(100, 100), 0, -20, 3, 0.2);
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 60));
}

}  // namespace

namespace scrolltest {
namespace {

// A sideways pager of pages that scroll only up and down (or not at all):
// a sideways drag on a page moves the pager, an up-and-down one the page.
TEST_F(ScrollTest, ADragAlongAnAxisTheInnerViewCannotMoveOnGoesToTheOuterOne) {
    scroll->setContentSize(CGSizeMake(600, 200));  // three 200-wide pages
    scroll->setPagingEnabled(true);
    auto page = alloc<UIScrollView>();
    page->initWithFrame(CGRectMake(0, 0, 200, 200));
    page->setContentSize(CGSizeMake(200, 500));  // tall: scrolls vertically only
    scroll->addSubview(page);

    // Six steps move the pager 120 of the page's 200 points and let go while still moving the same
    // way, so the direction of the fling and the nearer page both lead to 200.
    drag(CGPointMake(150, 100), -20, 0, 6);
    settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 200);
    EXPECT_DOUBLE_EQ(page->contentOffset().y, 0);

    // The inner page spans x 0 to 200 of the pager. At offset 200 it would be out of view and the
    // next drag would miss it.
    scroll->setContentOffset(CGPointZero);
    // The pager's content is exactly as tall as the pager, so it has no vertical range and this
    // drag is the page's to take.
    drag(CGPointMake(100, 150), 0, -20, 3, 0.2);
    settle();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 0);
    EXPECT_GT(page->contentOffset().y, 0);
}

}  // namespace
}  // namespace scrolltest
