// A finger and the keyboard on a web view, as its engine hears them: taps
// and sideways drags become the pointer, drags up and down scroll the page,
// a pull down at the page's top goes to the scroll view (and its refresh
// header), and typed text reaches the page while one of its fields has the
// focus. On the deterministic engine, which records what it is given, and
// the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Automation/Typing.h"
#include "Display/DisplayInput.h"
#include "Kits/Refresh/RefreshHeader.h"
#include "Testing/Harness.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"

namespace {

using Strings = std::vector<std::string>;
using platform::webkit::FakeWebEngine;

class WebViewInputTest : public ::testing::Test {
  protected:
    WebViewInputTest() {
        window->initWithFrame(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        // Below a 40-point bar: the page's points are the window's less 40.
        web->initWithFrame(CGRectMake(0, 40, 320, 400));
        window->addSubview(web);
        engine = FakeWebEngine::of(*web);
    }

    // A finger from `from` by (`dx`, `dy`) per step, one step every 20 ms,
    // held still before it lifts.
    void drag(CGPoint from, CGFloat dx, CGFloat dy, int steps) {
        finger.touchDown(from);
        CGPoint p = from;
        for (int i = 0; i < steps; ++i) {
            platform::testing::advance(0.02);
            p = CGPointMake(p.x + dx, p.y + dy);
            finger.touchMove(p);
        }
        platform::testing::advance(0.2);
        finger.touchUp(p);
    }
    Strings input() const { return engine->inputEvents(); }
    static void settle() { platform::testing::advance(1.0); }

    platform::testing::Harness harness;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<WKWebView> web = alloc<WKWebView>();
    FakeWebEngine* engine = nullptr;
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
};

TEST_F(WebViewInputTest, TouchesBecomeThePagesPointerAndScrolling) {
    ASSERT_NE(engine, nullptr);
    struct Case {
        const char* name;
        bool pageAtTop;
        CGPoint from;  // window points
        CGFloat dx, dy;
        int steps;
        Strings expected;
    };
    const Case cases[] = {
        {"a tap is a press and a release where the finger lifts",
         true,
         {100, 120},
         0,
         0,
         0,
         {"down 100,80", "up 100,80"}},
        {"a finger that stays within the slop still taps",
         true,
         {100, 120},
         3,
         2,
         2,
         {"down 106,84", "up 106,84"}},
        {"a sideways drag presses where it started and moves with the button held",
         true,
         {40, 140},
         20,
         1,
         4,
         {"down 40,100", "move 60,101", "move 80,102", "move 100,103", "move 120,104",
          "up 120,104"}},
        {"a drag up scrolls the page down by as much",
         true,
         {100, 300},
         0,
         -20,
         3,
         {"scroll 0,20 at 100,260", "scroll 0,20 at 100,260", "scroll 0,20 at 100,260"}},
        {"a drag down scrolls back up when the page is not at its top",
         false,
         {100, 100},
         1,
         20,
         3,
         {"scroll -1,-20 at 100,60", "scroll -1,-20 at 100,60", "scroll -1,-20 at 100,60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->setPageAtTop(c.pageAtTop);
        const size_t before = input().size();
        if (c.steps == 0) {
            finger.touchDown(c.from);
            platform::testing::advance(0.05);
            finger.touchUp(c.from);
        } else {
            drag(c.from, c.dx, c.dy, c.steps);
        }
        settle();
        const Strings all = input();
        EXPECT_EQ(Strings(all.begin() + long(before), all.end()), c.expected);
        EXPECT_EQ(web->scrollView()->contentOffset().y, 0) << "the page scrolled, not the view";
    }
}

// The window's wheel is a short drag on the scroll view under the pointer:
// over a page it scrolls the page, a notch as far as the window's steps go.
TEST_F(WebViewInputTest, TheWheelScrollsThePage) {
    ASSERT_NE(engine, nullptr);
    engine->setPageAtTop(false);
    platform::display::DisplayInput wheel(window, 1);
    for (const double notches : {-1.0, 1.0}) {
        SCOPED_TRACE(notches);
        const size_t before = input().size();
        ASSERT_TRUE(wheel.wheel(100, 300, 0, notches));
        while (wheel.step()) platform::testing::advance(1.0 / 60);
        settle();
        const Strings all = input();
        double scrolled = 0;
        for (size_t i = before; i < all.size(); ++i) {
            double dx = 0, dy = 0;
            ASSERT_EQ(std::sscanf(all[i].c_str(), "scroll %lf,%lf at", &dx, &dy), 2) << all[i];
            EXPECT_EQ(dx, 0);
            scrolled += dy;
        }
        // Turned towards the person, the page shows what lies below.
        EXPECT_NEAR(scrolled, -notches * platform::display::DisplayInput::kWheelStep, 1e-3);
    }
}

TEST_F(WebViewInputTest, APullDownAtThePagesTopReachesTheRefreshHeader) {
    ASSERT_NE(engine, nullptr);
    int refreshes = 0;
    auto header = RefreshHeader::headerWithAction([&] { ++refreshes; });
    header->attach(web->scrollView());

    // Pulled past the header's height (the view follows at the rubber-band
    // share) and released: the header refreshes and the page hears nothing.
    drag(CGPointMake(100, 100), 0, 10, 20);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_TRUE(input().empty()) << testing::PrintToString(input());
    settle();
    EXPECT_DOUBLE_EQ(web->scrollView()->contentOffset().y, -RefreshHeader::kHeight);
    header->endRefreshing();
    settle();
    EXPECT_DOUBLE_EQ(web->scrollView()->contentOffset().y, 0);

    // Scrolled down, the page takes the same pull and the header stays idle.
    engine->setPageAtTop(false);
    drag(CGPointMake(100, 100), 0, 10, 20);
    settle();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(input().size(), 20u) << "every move scrolls the page (the first reaches the slop)";
    EXPECT_DOUBLE_EQ(web->scrollView()->contentOffset().y, 0);
}

TEST_F(WebViewInputTest, AViewThatDoesNotBounceLeavesEveryDragToThePage) {
    ASSERT_NE(engine, nullptr);
    // As the slider check's view: a knob dragged a little downwards still
    // moves, and a pull down scrolls nothing but the page.
    web->scrollView()->setBounces(false);
    drag(CGPointMake(100, 100), 0, 20, 2);
    settle();
    EXPECT_EQ(input(), (Strings{"scroll 0,-20 at 100,60", "scroll 0,-20 at 100,60"}));
    EXPECT_EQ(web->scrollView()->contentOffset().y, 0);
}

TEST_F(WebViewInputTest, TypedTextAndKeysReachTheFocusedFieldOfThePage) {
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(automation::typeText("x")) << "no field has the focus: nothing takes keys";
    engine->simulateEditing(true);
    EXPECT_TRUE(web->isFirstResponder());
    EXPECT_TRUE(automation::typeText("aé"));
    EXPECT_TRUE(automation::deleteBackward());
    EXPECT_TRUE(automation::pressReturn());
    EXPECT_EQ(input(), (Strings{"text a", "text é", "key backspace", "key return"}));

    // The page moves its focus away: the keys go with it.
    engine->simulateEditing(false);
    EXPECT_FALSE(web->isFirstResponder());
    EXPECT_FALSE(automation::typeText("x"));
    platform::testing::runUntilIdle();
    const size_t scripts = engine->evaluatedScripts().size();
    EXPECT_EQ(scripts, 0u) << "the page's own blur is not echoed";

    // A field of the app takes the keys: the page's field loses its focus.
    engine->simulateEditing(true);
    auto field = alloc<UITextField>();
    field->initWithFrame(CGRectMake(0, 0, 100, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(web->isFirstResponder());
    platform::testing::runUntilIdle();
    ASSERT_EQ(engine->evaluatedScripts().size(), scripts + 1);
    EXPECT_NE(engine->evaluatedScripts().back().find("blur()"), std::string::npos);
}

}  // namespace
