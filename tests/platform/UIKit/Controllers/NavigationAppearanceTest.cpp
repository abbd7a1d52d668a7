// The navigation controller's stack changes and the exact order of what the
// controllers and the delegate hear, row by row; the pushed controller's
// view staying unloaded inside push; popped controllers released.
#include <functional>

#include "ControllersTestSupport.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationViews.h"

namespace vctest {
namespace {

// Runs a navigation controller in a test window and compares the log its controllers and delegate
// write with exact lists. showStack builds the starting stack, attaches the delegate last and
// empties the log, so a test sees just the events of its own change. The table test then changes
// the stack, checks that the list of controllers moved at once while nothing was heard, and calls
// settle to run the transition. Other tests stop part way through a slide with advance. Weak
// references show that popped controllers are freed once the transition is over.
class NavigationAppearanceTest : public ControllersTest {
  public:
    // A navigation controller showing `names` (the first at the root) in
    // the window, with a logging delegate.
    Ref<UINavigationController> showStack(const std::vector<std::string>& names) {
        // Pushed one by one, so every controller below the top has shown.
        auto nav = navigation(controller(names.front()));
        // The root goes into the window before the loop, so the pushes happen on a stack that is
        // already on screen.
        window->setRootViewController(nav);
        for (size_t i = 1; i < names.size(); ++i) {
            nav->pushViewController(controller(names[i]), false);
            // Without settling here the pushes would merge into one transition to the last name,
            // and the controllers in between would never load, as the row with two pushes in one
            // turn shows.
            settle();
        }
        delegate = alloc<LoggingNavigationDelegate>();
        delegate->log = log;
        nav->setDelegate(delegate);
        settle();
        log->clear();
        return nav;
    }
    // The cast is unchecked, so it holds only for stacks made of LoggingController; an index past
    // the end throws.
    static Ref<LoggingController> at(const Ref<UINavigationController>& nav, size_t i) {
        return std::static_pointer_cast<LoggingController>(nav->viewControllers().at(i));
    }
    // Comparing names makes a failed check print readable text, and the result keeps no controller
    // alive.
    static std::vector<std::string> names(const std::vector<Ref<UIViewController>>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(LoggingNavigationDelegate::nameOf(c));
        return out;
    }

    Ref<LoggingNavigationDelegate> delegate;
};

// One row: the stack to start from, the change, the stack expected right after it, and the events
// expected once everything has settled.
struct StackRow {
    std::string name;
    // Must not be empty, since showStack makes the root from the first name.
    std::vector<std::string> before;
    // Changes the stack; answers the controllers it took off, by name.
    std::function<std::vector<std::string>(NavigationAppearanceTest&,
                                           const Ref<UINavigationController>&, Log)>
        change;
    std::vector<std::string> after;
    Events expected;
};

TEST_F(NavigationAppearanceTest, StackChangesFollowTheAppearanceTable) {
    // Leaves the log unset; each row sets it on the returned controller before the push, so that
    // viewDidLoad is recorded.
    auto makeB = [](NavigationAppearanceTest& t) {
        auto b = alloc<LoggingController>();
        b->init();
        b->name = "B";
        return b;
    };
    // In each list that isn't empty the leaving controller hears its will-callback before the
    // arriving one, the did-callbacks follow in the same order, and the delegate's pair goes
    // around them. A view not loaded yet is loaded ahead of delegate.willShow.
    const std::vector<StackRow> rows = {
        {"push",
         {"A"},
         [&](NavigationAppearanceTest& t, const Ref<UINavigationController>& nav, Log log) {
             auto b = makeB(t);
             b->log = log;
             nav->pushViewController(b, true);
             return std::vector<std::string>{};
         },
         {"A", "B"},
         {"B.viewDidLoad", "delegate.willShow(B)", "A.willDisappear", "B.willAppear",
          "A.didDisappear", "B.didAppear", "delegate.didShow(B)"}},
        {"two pushes in one turn make one transition to the last",
         {"A"},
         [&](NavigationAppearanceTest& t, const Ref<UINavigationController>& nav, Log log) {
             auto b = makeB(t);
             b->log = log;
             auto c = alloc<LoggingController>();
             c->init();
             c->name = "C";
             c->log = log;
             // B is covered again before the transition starts, so it is never loaded and hears
             // nothing; A hands over straight to C.
             nav->pushViewController(b, true);
             nav->pushViewController(c, true);
             return std::vector<std::string>{};
         },
         {"A", "B", "C"},
         {"C.viewDidLoad", "delegate.willShow(C)", "A.willDisappear", "C.willAppear",
          "A.didDisappear", "C.didAppear", "delegate.didShow(C)"}},
        {"pop",
         {"A", "B"},
         [](NavigationAppearanceTest&, const Ref<UINavigationController>& nav, Log) {
             return names({nav->popViewControllerAnimated(true)});
         },
         {"A"},
         {"delegate.willShow(A)", "B.willDisappear", "A.willAppear", "B.didDisappear",
          "A.didAppear", "delegate.didShow(A)"}},
        {"pop to root",
         {"A", "B", "C"},
         [](NavigationAppearanceTest&, const Ref<UINavigationController>& nav, Log) {
             // C was on top with B hidden beneath it, so only C hears that it disappears, though
             // both leave the stack.
             return names(nav->popToRootViewControllerAnimated(true));
         },
         {"A"},
         {"delegate.willShow(A)", "C.willDisappear", "A.willAppear", "C.didDisappear",
          "A.didAppear", "delegate.didShow(A)"}},
        {"pop to a middle controller",
         {"A", "B", "C", "D"},
         [](NavigationAppearanceTest&, const Ref<UINavigationController>& nav, Log) {
             // Index 1 of A, B, C, D is B, so C and D go and D alone is heard leaving. Without
             // animation the order of events is the same as in the animated rows.
             return names(nav->popToViewController(nav->viewControllers()[1], false));
         },
         {"A", "B"},
         {"delegate.willShow(B)", "D.willDisappear", "B.willAppear", "D.didDisappear",
          "B.didAppear", "delegate.didShow(B)"}},
        {"set a new stack",
         {"A", "B"},
         [&](NavigationAppearanceTest& t, const Ref<UINavigationController>& nav, Log log) {
             auto c = alloc<LoggingController>();
             c->init();
             c->name = "C";
             c->log = log;
             // A stays and C takes the place of B, so the transition runs from the old top to the
             // new one.
             nav->setViewControllers({nav->viewControllers()[0], c}, true);
             return std::vector<std::string>{};
         },
         {"A", "C"},
         {"C.viewDidLoad", "delegate.willShow(C)", "B.willDisappear", "C.willAppear",
          "B.didDisappear", "C.didAppear", "delegate.didShow(C)"}},
        {"push then pop in one turn shows nothing new",
         {"A"},
         [&](NavigationAppearanceTest& t, const Ref<UINavigationController>& nav, Log log) {
             auto b = makeB(t);
             b->log = log;
             nav->pushViewController(b, true);
             // When the transition would run, the top is A again, so B is never loaded and the
             // delegate hears nothing either.
             return names({nav->popViewControllerAnimated(true)});
         },
         {"A"},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log->clear();
        auto nav = showStack(row.before);
        // Weak, so that the list itself keeps nothing alive. A controller in the stack both before
        // and after the change is listed twice, which only repeats its check.
        std::vector<Weak<UIViewController>> all;
        for (const auto& c : nav->viewControllers()) all.push_back(c);

        // The change hands back names, not references; a reference kept here would hold the popped
        // controllers past the check below.
        const auto popped = row.change(*this, nav, log);
        // The stack changed at once; nothing was heard yet.
        EXPECT_EQ(names(nav->viewControllers()), row.after);
        EXPECT_TRUE(events().empty()) << ::testing::PrintToString(events());
        for (const auto& c : nav->viewControllers()) all.push_back(c);

        settle();
        EXPECT_EQ(events(), row.expected);
        EXPECT_EQ(nav->shownViewController(), nav->topViewController());
        EXPECT_EQ(nav->topViewController()->view()->superview()->objcClass().name(),
                  "UIViewControllerWrapperView");

        // What left the stack is gone once the transition is over.
        for (const auto& weak : all) {
            // An expired reference needs no check; a live one must still be in the stack. After
            // "pop to root" from A, B, C, the references to B and C must have expired, and A is
            // found in the stack.
            auto c = weak.lock();
            if (!c) continue;
            const auto& stack = nav->viewControllers();
            EXPECT_NE(std::find(stack.begin(), stack.end(), c), stack.end())
                << LoggingNavigationDelegate::nameOf(c) << " outlived its pop";
        }
        (void)popped;
        // Takes this stack out of the window before the next row; events this causes are dropped
        // when the log is cleared.
        window->setRootViewController(nullptr);
    }
}

// Covers both sides of the deferral: the stack and the new controller's navigationController are
// up to date when push returns, while the view waits for the transition.
TEST_F(NavigationAppearanceTest, PushLoadsNothingOfTheViewInsideTheCall) {
    auto nav = showStack({"A"});
    auto b = controller("B");
    nav->pushViewController(b, true);
    // Openers configure the pushed screen after push returns.
    EXPECT_FALSE(b->isViewLoaded());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    settle();
    EXPECT_TRUE(b->isViewLoaded());
}

TEST_F(NavigationAppearanceTest, AnimatedPushSlidesForItsDuration) {
    auto nav = showStack({"A"});
    auto b = controller("B");
    nav->pushViewController(b, true);
    // Starts the slide without finishing it, so the log holds just the four events that come
    // before the movement.
    platform::testing::runUntilIdle();
    EXPECT_EQ(events(),
              (Events{"B.viewDidLoad", "delegate.willShow(B)", "A.willDisappear", "B.willAppear"}));
    // Half way the new view is still on its way in from the right.
    platform::testing::advance(0.17);
    // The presentation layer gives the position in mid-animation, where the layer itself holds the
    // value last set.
    const CGFloat x = b->view()->layer()->presentationLayer()->frame().origin.x;
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 375);
    EXPECT_EQ(events().size(), 4u) << "the did-callbacks wait for the slide";
    // This makes 0.37 s in all, by which time the slide must have ended.
    platform::testing::advance(0.2);
    EXPECT_EQ(events().back(), "delegate.didShow(B)");
    EXPECT_EQ(b->view()->frame().origin.x, 0);
    EXPECT_FALSE(at(nav, 0)->view()->superview()) << "the covered view leaves the wrapper";
}

// A change made while a slide runs first lets that slide finish, did-callbacks included, and then
// gets a full transition of its own.
TEST_F(NavigationAppearanceTest, ChangesDuringASlideWaitForIt) {
    struct Row {
        const char* name;
        // Made 0.1 s into the slide to B.
        std::function<void(NavigationAppearanceTest&, const Ref<UINavigationController>&)> change;
        std::vector<std::string> after;
        Events expected;
    };
    const Row rows[] = {
        {"a second push",
         [](NavigationAppearanceTest& t, const Ref<UINavigationController>& nav) {
             nav->pushViewController(t.controller("C"), true);
         },
         {"A", "B", "C"},
         {"A.didDisappear", "B.didAppear", "delegate.didShow(B)", "C.viewDidLoad",
          "delegate.willShow(C)", "B.willDisappear", "C.willAppear", "B.didDisappear",
          "C.didAppear", "delegate.didShow(C)"}},
        {"a pop",
         [](NavigationAppearanceTest&, const Ref<UINavigationController>& nav) {
             nav->popViewControllerAnimated(true);
         },
         {"A"},
         {"A.didDisappear", "B.didAppear", "delegate.didShow(B)", "delegate.willShow(A)",
          "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear",
          "delegate.didShow(A)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto nav = showStack({"A"});
        Weak<UIViewController> weakB;
        {
            // B lives in an inner scope so that the test keeps no strong reference and weakB can
            // expire in the row that pops it.
            auto b = controller("B");
            weakB = b;
            nav->pushViewController(b, true);
        }
        platform::testing::advance(0.1);
        // Drops the four events that began the slide, which is why both expected lists start with
        // A.didDisappear.
        log->clear();
        row.change(*this, nav);
        settle();
        EXPECT_EQ(names(nav->viewControllers()), row.after);
        EXPECT_EQ(events(), row.expected);
        EXPECT_EQ(nav->shownViewController(), nav->topViewController());
        const auto& wrapper = nav->topViewController()->view()->superview();
        // A fatal check, as the next line reads through the pointer; a failure ends the whole
        // test, not just this row.
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->subviews().size(), 1u) << "only the top's view stays";
        // One controller left means B was popped and must be gone; in the other row it is still in
        // the stack below C.
        if (row.after.size() == 1) {
            EXPECT_TRUE(weakB.expired());
        }
        window->setRootViewController(nullptr);
    }
}

TEST_F(NavigationAppearanceTest, PoppedControllerIsReleasedAfterTheTransition) {
    auto nav = showStack({"A", "B"});
    Weak<UIViewController> weakB = nav->viewControllers()[1];
    // The view is watched separately, as something in the view tree could keep it alive after its
    // controller has gone.
    Weak<UIView> weakBView = nav->viewControllers()[1]->view();
    {
        // Held in this scope only, so B being alive at 0.1 s is due to the running transition and
        // not to the test.
        auto popped = nav->popViewControllerAnimated(true);
        EXPECT_EQ(popped, weakB.lock());
    }
    // Still sliding away.
    platform::testing::advance(0.1);
    EXPECT_FALSE(weakB.expired());
    settle();
    EXPECT_TRUE(weakB.expired());
    EXPECT_TRUE(weakBView.expired());
}

TEST_F(NavigationAppearanceTest, ViewTreeCarriesTheNamesWalkersLookFor) {
    auto nav = showStack({"A", "B"});
    const auto& container = nav->view();
    EXPECT_EQ(container->objcClass().name(), "UILayoutContainerView");
    ASSERT_EQ(container->subviews().size(), 2u);
    // The transition view comes first and the bar second; later subviews are drawn on top, so the
    // bar lies over the content. The cast gives null for another class, which the next check
    // catches.
    auto transition =
        std::dynamic_pointer_cast<UINavigationTransitionView>(container->subviews()[0]);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->viewController(), nav->topViewController());
    ASSERT_EQ(transition->subviews().size(), 1u);
    EXPECT_EQ(transition->subviews()[0]->objcClass().name(), "UIViewControllerWrapperView");
    EXPECT_EQ(transition->subviews()[0]->subviews(),
              (std::vector<Ref<UIView>>{nav->topViewController()->view()}));
    EXPECT_EQ(container->subviews()[1], nav->navigationBar());
    EXPECT_EQ(nav->navigationBar()->frame(), CGRectMake(0, 20, 375, 44));
}

TEST_F(NavigationAppearanceTest, NavigationControllerForwardsToItsTop) {
    auto a = controller("A");
    auto b = controller("B");
    // Built without a delegate, so the lists below hold the controllers' events alone.
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(a);
    nav->pushViewController(b, false);
    // Pushed before the controller was ever shown: only the top loads.
    window->setRootViewController(nav);
    EXPECT_EQ(events(), (Events{"B.viewDidLoad", "B.willAppear", "B.didAppear"}));
    EXPECT_FALSE(a->isViewLoaded());
    log->clear();
    // Replacing the root makes the container pass the disappearance on to B, its top; A was never
    // shown and hears nothing.
    window->setRootViewController(controller("X"));
    EXPECT_EQ(events(), (Events{"B.willDisappear", "X.viewDidLoad", "X.willAppear",
                                "B.didDisappear", "X.didAppear"}));
}

}  // namespace
}  // namespace vctest
