// A runtime that ends while a push, pop, presentation or dismissal is still
// animating lets the window, the controllers and their views go: nothing the
// running animation holds keeps them alive past the runtime's end.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPercentDrivenInteractiveTransition.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {

// Starts every kind of transition from a table of rows, stops the clock part way, then lets the
// scope that owns the runtime end. Weak references declared outside that scope are all that is
// left to show whether the objects went. A row only begins its transition and returns; the shared
// loop builds the window and controllers, checks that something is still running, and judges the
// result.
struct Left {
    Weak<UIWindow> window;
    Weak<UIViewController> root, top, nav;
    Weak<UIView> rootView, topView;
};

Ref<UIViewController> plainController() {
    auto vc = alloc<UIViewController>();
    vc->init();
    return vc;
}

struct TeardownRow {
    std::string name;
    // Starts the transition under test on a navigation controller shown in
    // the window whose root is `root`; `top` is the other controller.
    std::function<void(UINavigationController&, const Ref<UIViewController>& top)> start;
};

TEST(TransitionTeardownTest, RuntimeEndingMidAnimationLetsWindowAndControllersGo) {
    const TeardownRow rows[] = {
        {"push", [](UINavigationController& nav,
                    const Ref<UIViewController>& top) { nav.pushViewController(top, true); }},
        {"pop",
         [](UINavigationController& nav, const Ref<UIViewController>& top) {
             // The unanimated push and the second that follows settle the stack first, so the pop
             // is the transition caught running.
             nav.pushViewController(top, false);
             platform::testing::advance(1);
             nav.popViewControllerAnimated(true);
         }},
        {"pop under a finger, half way",
         [](UINavigationController& nav, const Ref<UIViewController>& top) {
             nav.pushViewController(top, false);
             platform::testing::advance(1);
             // The test's own reference to the finger ends with this lambda, before the runtime
             // does.
             auto finger = alloc<UIPercentDrivenInteractiveTransition>();
             // A failed ASSERT here leaves only the lambda, so the loop would still go on to its
             // own checks.
             ASSERT_TRUE(nav.popViewControllerInteractively(finger));
             platform::testing::runUntilIdle();
             // Neither finished nor cancelled, so the pop is still open at one half when the
             // runtime ends.
             finger->updateInteractiveTransition(0.5);
         }},
        {"pop under a finger, let go",
         [](UINavigationController& nav, const Ref<UIViewController>& top) {
             nav.pushViewController(top, false);
             platform::testing::advance(1);
             auto finger = alloc<UIPercentDrivenInteractiveTransition>();
             ASSERT_TRUE(nav.popViewControllerInteractively(finger));
             platform::testing::runUntilIdle();
             finger->updateInteractiveTransition(0.3);
             // Finishing at 0.3 leaves the remaining 0.7 to run without the finger.
             finger->finishInteractiveTransition();
         }},
        {"present",
         [](UINavigationController& nav, const Ref<UIViewController>& top) {
             nav.presentViewController(top, true, nullptr);
         }},
        {"dismiss",
         [](UINavigationController& nav, const Ref<UIViewController>& top) {
             nav.presentViewController(top, false, nullptr);
             platform::testing::advance(1);
             nav.dismissViewControllerAnimated(true);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Left left;
        {
            // Declared first, so destroyed last: the local references below are released before
            // the runtime ends, and its end must drop whatever the animation still holds.
            platform::testing::Harness harness;
            auto window = alloc<UIWindow>();
            window->init();
            window->makeKeyAndVisible();
            auto root = plainController();
            auto top = plainController();
            auto nav = alloc<UINavigationController>();
            nav->initWithRootViewController(root);
            window->setRootViewController(nav);
            platform::testing::advance(1);
            window->layoutIfNeeded();

            row.start(*nav, top);
            // Part way through the slide: the animation is still running.
            platform::testing::runUntilIdle();
            platform::testing::advance(0.1);
            // A push or pop shows in the navigation controller, a presentation or dismissal in
            // `top`. Without this check a finished transition would pass unnoticed.
            ASSERT_TRUE(nav->isInTransition() || top->isBeingPresented() || top->isBeingDismissed())
                << "the transition should still be running";

            // The order must follow the fields of Left: root, top and nav share a type, so a swap
            // would still compile.
            left = {window, root, top, nav, root->view(), top->view()};
        }
        EXPECT_TRUE(left.window.expired()) << "the window outlived its runtime";
        EXPECT_TRUE(left.nav.expired());
        EXPECT_TRUE(left.root.expired());
        EXPECT_TRUE(left.top.expired());
        EXPECT_TRUE(left.rootView.expired());
        EXPECT_TRUE(left.topView.expired());
    }
}

}  // namespace
