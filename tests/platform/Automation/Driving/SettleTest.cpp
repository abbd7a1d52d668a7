// Knowing from outside that the app is at rest: nothing moves by itself
// (layer animations, navigation and presentation transitions, scrolling),
// so a driver can wait for that instead of sleeping a guessed time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Automation/ControlCommands.h"
#include "Automation/Rest.h"
#include "DrivingTestSupport.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

using namespace drivingtest;

namespace settletest {

JsonValue run(const JsonValue& command) {
    return JsonValue::parse(automation::runControlCommand(command.dump()));
}

Ref<UIViewController> plainController() {
    auto vc = alloc<UIViewController>();
    vc->init();
    return vc;
}

class SettleTest : public DrivingTest {
  protected:
    // A navigation controller as the window's root, shown and laid out.
    Ref<UINavigationController> navigation() {
        auto nav = alloc<UINavigationController>();
        nav->initWithRootViewController(plainController());
        window->setRootViewController(nav);
        platform::testing::advance(1);
        window->layoutIfNeeded();
        return nav;
    }
    // What isAtRest says moves, or "" at rest.
    static std::string moving() {
        std::string what;
        return automation::isAtRest(&what) ? std::string() : what;
    }
};

struct MotionRow {
    std::string name;
    std::function<void()> start;
    std::string moving;  // what the app is found doing meanwhile
};

TEST_F(SettleTest, EachKindOfMotionKeepsTheAppBusyUntilItEnds) {
    const MotionRow rows[] = {
        {"a block animation",
         [this] {
             auto v = add(window, CGRectMake(0, 0, 50, 50));
             UIView::animateWithDuration(0.3, [&] { v->setFrame(CGRectMake(100, 100, 50, 50)); });
         },
         "layer animation"},
        {"a push", [this] { navigation()->pushViewController(plainController(), true); },
         "in a transition"},
        {"a pop",
         [this] {
             auto nav = navigation();
             nav->pushViewController(plainController(), false);
             platform::testing::advance(1);
             nav->popViewControllerAnimated(true);
         },
         "in a transition"},
        {"a presentation",
         [this] { navigation()->presentViewController(plainController(), true, nullptr); },
         "being presented"},
        {"a dismissal",
         [this] {
             auto nav = navigation();
             nav->presentViewController(plainController(), false, nullptr);
             platform::testing::advance(1);
             nav->dismissViewControllerAnimated(true);
         },
         "being dismissed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window->setRootViewController(nullptr);
        for (const auto& sub : std::vector<Ref<UIView>>(window->subviews()))
            sub->removeFromSuperview();
        platform::testing::advance(2);
        ASSERT_EQ(moving(), "");

        row.start();
        platform::testing::runUntilIdle();
        platform::testing::advance(0.05);
        EXPECT_NE(moving().find(row.moving), std::string::npos) << moving();
        // Asked over the control socket, it does not answer "settled" while
        // the motion runs: its time-out passes first and says what moves.
        const auto busy = run({{"cmd", "settle"}, {"timeout", 0.1}});
        EXPECT_FALSE(busy["ok"].get<bool>());
        EXPECT_NE(busy.value("error", "").find("still moving: "), std::string::npos) << busy.dump();

        platform::testing::advance(2);
        EXPECT_EQ(moving(), "");
        EXPECT_TRUE(run({{"cmd", "settle"}, {"timeout", 5}})["ok"].get<bool>());
    }
}

TEST_F(SettleTest, AnimationsThatNeverEndOrHaveEndedDoNotKeepItBusy) {
    auto spinner = add(window, CGRectMake(0, 0, 20, 20));
    auto spin = alloc<CABasicAnimation>();
    spin->setKeyPath("transform.rotation.z");
    spin->setDuration(1);
    spin->setRepeatCount(HUGE_VALF);
    spinner->layer()->addAnimation(spin, "spin");
    // Ran out, kept only for its forward fill.
    auto faded = add(window, CGRectMake(40, 0, 20, 20));
    auto fade = alloc<CABasicAnimation>();
    fade->setKeyPath("opacity");
    fade->setDuration(0.2);
    fade->setRemovedOnCompletion(false);
    fade->setFillMode(kCAFillModeForwards);
    faded->layer()->addAnimation(fade, "fade");
    EXPECT_NE(moving(), "") << "the fade runs";

    platform::testing::advance(1);
    EXPECT_FALSE(spinner->layer()->animationKeys().empty());
    EXPECT_FALSE(faded->layer()->animationKeys().empty());
    EXPECT_EQ(moving(), "");
    EXPECT_TRUE(run({{"cmd", "settle"}, {"timeout", 5}})["ok"].get<bool>());
}

TEST_F(SettleTest, AScrollViewMovingByItselfKeepsItBusy) {
    auto scroll = add<UIScrollView>(window, CGRectMake(0, 0, 320, 480));
    scroll->setContentSize(CGSizeMake(320, 4000));
    platform::testing::advance(1);
    // An animated offset change steps on timers: the offsets differ from
    // one look to the next while it runs.
    scroll->setContentOffset(CGPointMake(0, 1000), true);
    const auto before = automation::scrollOffsets();
    platform::testing::advance(0.05);
    EXPECT_NE(automation::scrollOffsets(), before);
    platform::testing::advance(2);
    EXPECT_EQ(scroll->contentOffset().y, 1000);
    const auto after = automation::scrollOffsets();
    platform::testing::advance(0.05);
    EXPECT_EQ(automation::scrollOffsets(), after);
    EXPECT_TRUE(run({{"cmd", "settle"}, {"timeout", 5}})["ok"].get<bool>());
}

TEST_F(SettleTest, BadArgumentsAreRefused) {
    for (const auto& command : {JsonValue{{"cmd", "settle"}, {"timeout", -1}},
                                JsonValue{{"cmd", "settle"}, {"timeout", "soon"}},
                                JsonValue{{"cmd", "settle"}, {"quiet", 61}}}) {
        SCOPED_TRACE(command.dump());
        const auto r = run(command);
        EXPECT_FALSE(r["ok"].get<bool>());
        EXPECT_NE(r.value("error", "").find("must be a number"), std::string::npos);
    }
}

}  // namespace settletest
