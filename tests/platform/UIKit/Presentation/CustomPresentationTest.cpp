// A custom presentation: a bottom sheet 185 high supplied by the
// transitioning delegate, with the order of the presentation controller's
// callbacks, the sheet's frame, the presenter left on screen, and the
// delegate's animators used in place of the defaults.
#include "PresentationTestSupport.h"
#include "UIKit/UIPresentationTransition.h"

namespace presenttest {
namespace {

// Shared by the controller that places the sheet and by the tests that check its place.
constexpr CGFloat kSheetHeight = 185;

// Places the presented view at the bottom of its container and logs each callback it receives with
// the prefix "pc.", so that its entries can be told from the delegate's and the view controllers'
// in the one shared log.
class BottomSheetPresentationController : public UIPresentationController {
    PF_CLASS(BottomSheetPresentationController, UIPresentationController)
  public:
    // Has to be set before the first callback, since add() dereferences it without a check.
    Log log;
    // Needs a container view. In one of 375 by 667 the sheet gets y = 667 - 185 = 482 and the full
    // width of 375.
    CGRect frameOfPresentedViewInContainerView() const override {
        const CGRect b = containerView()->bounds();
        return CGRectMake(0, b.size.height - kSheetHeight, b.size.width, kSheetHeight);
    }
    void presentationTransitionWillBegin() override { add("presentationTransitionWillBegin"); }
    void presentationTransitionDidEnd(bool completed) override {
        add(std::string("presentationTransitionDidEnd(") + (completed ? "YES" : "NO") + ")");
    }
    void dismissalTransitionWillBegin() override { add("dismissalTransitionWillBegin"); }
    void dismissalTransitionDidEnd(bool completed) override {
        add(std::string("dismissalTransitionDidEnd(") + (completed ? "YES" : "NO") + ")");
    }
    void containerViewWillLayoutSubviews() override { add("containerViewWillLayoutSubviews"); }
    void containerViewDidLayoutSubviews() override { add("containerViewDidLayoutSubviews"); }

  private:
    void add(const std::string& what) { log->push_back("pc." + what); }
};

// Hands out the bottom sheet controller and, on request, a pair of animators. Every question is
// logged before it is answered, so the log shows when the presentation asked, even where the
// answer is null.
class SheetDelegate : public NSObject, public UIViewControllerTransitioningDelegate {
    PF_CLASS(SheetDelegate, NSObject)
  public:
    Log log;
    // Off by default: both animator methods then return null, which leaves the choice to the
    // built-in animation.
    bool supplyAnimators = false;
    Ref<UIPresentationController> presentationControllerForPresentedViewController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>&) override {
        log->push_back("delegate.presentationController");
        auto pc = alloc<BottomSheetPresentationController>();
        // Set before the initializer, so the controller can log from its first callback on.
        pc->log = log;
        pc->initWithPresentedViewController(presented, presenting);
        return pc;
    }
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const Ref<UIViewController>&, const Ref<UIViewController>&,
        const Ref<UIViewController>&) override {
        log->push_back("delegate.presentAnimator");
        // The animator of the over-full-screen style fades instead of sliding, which makes it easy
        // to tell from the default for a custom style.
        return supplyAnimators
                   ? UIDefaultPresentationAnimator(UIModalPresentationStyle::OverFullScreen)
                   : nullptr;
    }
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const Ref<UIViewController>&) override {
        log->push_back("delegate.dismissAnimator");
        return supplyAnimators
                   ? UIDefaultPresentationAnimator(UIModalPresentationStyle::OverFullScreen)
                   : nullptr;
    }
};

TEST_F(PresentationTest, BottomSheetRunsThePresentationControllerCallbacksInOrder) {
    // This local reference has to last through the dismissal too: the sheet holds its delegate
    // only weakly, and the dismiss animator is asked for later.
    auto delegate = alloc<SheetDelegate>();
    delegate->log = log;
    Weak<UIViewController> weakSheet;
    Weak<UIPresentationController> weakController;
    {
        auto sheet = controller("S");
        weakSheet = sheet;
        sheet->setModalPresentationStyle(UIModalPresentationStyle::Custom);
        sheet->setTransitioningDelegate(delegate);

        presenter->presentViewController(sheet, true, logCompletion());
        settle();
        // The view loads before the delegate is asked for a controller, and the container is laid
        // out before the animator is asked for. Nothing from the presenter appears, because it
        // stays on screen and neither disappears nor appears.
        EXPECT_EQ(
            events(),
            (Events{"S.viewDidLoad", "delegate.presentationController", "S.willAppear",
                    "pc.presentationTransitionWillBegin", "pc.containerViewWillLayoutSubviews",
                    "pc.containerViewDidLayoutSubviews", "delegate.presentAnimator", "S.didAppear",
                    "pc.presentationTransitionDidEnd(YES)", "completion"}));
        // Kept weakly, so that the check after the block can tell whether the presentation
        // controller went with its sheet.
        weakController = sheet->presentationController();
        ASSERT_NE(weakController.lock(), nullptr);
        EXPECT_EQ(weakController.lock()->presentedView(), sheet->view());
        EXPECT_EQ(weakController.lock()->presentingViewController(), presenter);

        const CGRect screen = window->bounds();
        // Checked in window coordinates: on a 375 by 667 window the sheet fills 0, 482, 375, 185.
        EXPECT_EQ(
            sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr),
            CGRectMake(0, screen.size.height - kSheetHeight, screen.size.width, kSheetHeight));
        // The presenter stays on screen under the sheet.
        EXPECT_TRUE(inWindow(presenter->view()));

        log->clear();
        presenter->dismissViewControllerAnimated(true, logCompletion());
        settle();
        // The mirror of presenting: the view controller hears each step before the presentation
        // controller does, and the completion comes last.
        EXPECT_EQ(events(), (Events{"S.willDisappear", "pc.dismissalTransitionWillBegin",
                                    "delegate.dismissAnimator", "S.didDisappear",
                                    "pc.dismissalTransitionDidEnd(YES)", "completion"}));
    }
    EXPECT_TRUE(weakSheet.expired());
    EXPECT_TRUE(weakController.expired());
}

TEST_F(PresentationTest, TheDelegatesAnimatorReplacesTheDefaultSlide) {
    // The delegate hands a fade: the sheet stays at its place all along and
    // only its opacity moves.
    auto delegate = alloc<SheetDelegate>();
    delegate->log = log;
    // Without this the delegate would answer null and the sheet would slide up.
    delegate->supplyAnimators = true;
    auto sheet = controller("S");
    sheet->setModalPresentationStyle(UIModalPresentationStyle::Custom);
    sheet->setTransitioningDelegate(delegate);
    presenter->presentViewController(sheet, true, nullptr);
    // Half of the fade's 0.3 seconds, so the opacity must be strictly between its two ends.
    platform::testing::advance(0.15);
    // The presentation layer carries the values of the running animation; the view's own layer
    // already has the final ones.
    const auto mid = sheet->view()->layer()->presentationLayer();
    // An exact match in mid-animation is what rules out the slide, which would still have the
    // sheet below its place.
    EXPECT_EQ(mid->frame().origin.y, window->bounds().size.height - kSheetHeight);
    EXPECT_GT(mid->opacity(), 0.0);
    EXPECT_LT(mid->opacity(), 1.0);
    settle();
    EXPECT_TRUE(sheet->isAppearingOrAppeared());
    EXPECT_FALSE(sheet->isBeingPresented());
}

TEST_F(PresentationTest, TheTransitioningDelegateIsHeldWeakly) {
    auto sheet = controller("S");
    // Only observes, so after the block nothing but the sheet could be keeping the delegate alive.
    Weak<SheetDelegate> weakDelegate;
    {
        auto delegate = alloc<SheetDelegate>();
        delegate->log = log;
        weakDelegate = delegate;
        sheet->setTransitioningDelegate(delegate);
    }
    EXPECT_TRUE(weakDelegate.expired());
    // A custom presentation whose delegate went uses the plain stage.
    sheet->setModalPresentationStyle(UIModalPresentationStyle::Custom);
    // Not animated, so the presentation is complete when the call returns and the frame can be
    // read without a settle(). With no delegate to supply the bottom sheet, the view fills the
    // window.
    presenter->presentViewController(sheet, false, nullptr);
    EXPECT_EQ(sheet->view()->frame(), window->bounds());
}

}  // namespace
}  // namespace presenttest
