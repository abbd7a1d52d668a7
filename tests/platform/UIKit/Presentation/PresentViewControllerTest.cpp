// Presenting and dismissing controllers: the exact order of what the
// presenter and the presented controller hear, row by row per style; the
// timing of the default animators on the virtual clock; the links between
// the two controllers while shown; the presented controller released once
// dismissed.
#include "PresentationTestSupport.h"

namespace presenttest {
namespace {

struct PresentRow {
    std::string name;
    UIModalPresentationStyle style;
    bool animated;
    // How long the default animator runs (0 when not animated).
    double duration;
    // Heard inside the present call, then once the animation has ended.
    Events presentAtOnce, presentAfter;
    Events dismissAtOnce, dismissAfter;
    // Whether the presenter's view leaves the window while covered.
    bool presenterLeaves;
};

std::vector<PresentRow> presentRows() {
    return {
        {"full screen, animated",
         UIModalPresentationStyle::FullScreen,
         true,
         0.4,
         {"B.viewDidLoad", "A.willDisappear", "B.willAppear"},
         {"A.didDisappear", "B.didAppear", "completion"},
         {"B.willDisappear", "A.willAppear"},
         {"B.didDisappear", "A.didAppear", "completion"},
         true},
        {"full screen, not animated",
         UIModalPresentationStyle::FullScreen,
         false,
         0,
         {"B.viewDidLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear",
          "completion"},
         {},
         {"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "completion"},
         {},
         true},
        {"over full screen, animated (a fade)",
         UIModalPresentationStyle::OverFullScreen,
         true,
         0.3,
         {"B.viewDidLoad", "B.willAppear"},
         {"B.didAppear", "completion"},
         {"B.willDisappear"},
         {"B.didDisappear", "completion"},
         false},
        {"custom without a delegate, animated (slides up)",
         UIModalPresentationStyle::Custom,
         true,
         0.4,
         {"B.viewDidLoad", "B.willAppear"},
         {"B.didAppear", "completion"},
         {"B.willDisappear"},
         {"B.didDisappear", "completion"},
         false},
    };
}

TEST_F(PresentationTest, PresentAndDismissFollowTheAppearanceTable) {
    for (const PresentRow& row : presentRows()) {
        SCOPED_TRACE(row.name);
        Weak<UIViewController> weakB;
        {
            auto b = controller("B");
            b->setModalPresentationStyle(row.style);
            weakB = b;
            log->clear();

            presenter->presentViewController(b, row.animated, logCompletion());
            EXPECT_EQ(events(), row.presentAtOnce);
            EXPECT_EQ(presenter->presentedViewController(), b);
            EXPECT_EQ(b->presentingViewController(), presenter);
            EXPECT_EQ(b->isBeingPresented(), row.animated);
            if (row.animated) {
                // Still running just before the animator's duration ends.
                platform::testing::advance(row.duration - 0.02);
                EXPECT_EQ(events(), row.presentAtOnce);
            }
            settle();
            Events presented = row.presentAtOnce;
            presented.insert(presented.end(), row.presentAfter.begin(), row.presentAfter.end());
            EXPECT_EQ(events(), presented);
            EXPECT_FALSE(b->isBeingPresented());
            EXPECT_TRUE(inWindow(b->view()));
            EXPECT_EQ(b->view()->convertRectToView(b->view()->bounds(), nullptr), window->bounds());
            EXPECT_EQ(inWindow(presenter->view()), !row.presenterLeaves);

            log->clear();
            // Asked of the presented controller, the presenter dismisses it.
            b->dismissViewControllerAnimated(row.animated, logCompletion());
            EXPECT_EQ(events(), row.dismissAtOnce);
            EXPECT_EQ(b->isBeingDismissed(), row.animated);
            EXPECT_TRUE(inWindow(presenter->view()));
            if (row.animated) {
                platform::testing::advance(row.duration - 0.02);
                EXPECT_EQ(events(), row.dismissAtOnce);
            }
            settle();
            Events dismissed = row.dismissAtOnce;
            dismissed.insert(dismissed.end(), row.dismissAfter.begin(), row.dismissAfter.end());
            EXPECT_EQ(events(), dismissed);
            EXPECT_EQ(presenter->presentedViewController(), nullptr);
            EXPECT_EQ(b->presentingViewController(), nullptr);
            EXPECT_FALSE(b->isBeingDismissed());
            EXPECT_FALSE(inWindow(b->view()));
            // Only the presenter's view is left in the window.
            EXPECT_EQ(windowSubviews(), std::vector<Ref<UIView>>{presenter->view()});
        }
        EXPECT_TRUE(weakB.expired()) << "the dismissed controller outlived its dismissal";
    }
}

TEST_F(PresentationTest, FullScreenSlidesUpFromBelowTheScreen) {
    auto b = controller("B");
    presenter->presentViewController(b, true, nullptr);
    platform::testing::advance(0.2);
    // Half way on the virtual clock the presented view is between the
    // bottom edge and its place.
    const CGFloat y = b->view()->layer()->presentationLayer()->frame().origin.y;
    EXPECT_GT(y, 0);
    EXPECT_LT(y, window->bounds().size.height);
    settle();
    EXPECT_EQ(b->view()->layer()->presentationLayer()->frame().origin.y, 0);
}

TEST_F(PresentationTest, PresentingFromAChildPresentsFromTheWindowRoot) {
    auto nav = navigation(controller("R"));
    show(nav);
    auto b = controller("B");
    nav->topViewController()->presentViewController(b, false, logCompletion());
    EXPECT_EQ(b->presentingViewController(), nav);
    EXPECT_EQ(nav->presentedViewController(), b);
    // The navigation controller forwards appearance to the controller it
    // shows.
    EXPECT_EQ(events(), (Events{"B.viewDidLoad", "R.willDisappear", "B.willAppear",
                                "R.didDisappear", "B.didAppear", "completion"}));
}

TEST_F(PresentationTest, PresentingOverAPresentedControllerStacksAndDismissingTheFirstTakesBoth) {
    auto b = controller("B");
    auto c = controller("C");
    presenter->presentViewController(b, false, nullptr);
    presenter->presentViewController(c, false, nullptr);
    EXPECT_EQ(b->presentedViewController(), c);
    EXPECT_EQ(c->presentingViewController(), b);
    Weak<UIViewController> weakB = b, weakC = c;
    b.reset();
    c.reset();
    log->clear();
    presenter->dismissViewControllerAnimated(false, logCompletion());
    // B, covered by C, stays hidden: it neither appears nor disappears.
    EXPECT_EQ(events(), (Events{"C.willDisappear", "C.didDisappear", "A.willAppear", "A.didAppear",
                                "completion"}));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_TRUE(weakB.expired());
    EXPECT_TRUE(weakC.expired());
}

TEST_F(PresentationTest, APresentationWhileOneRunsIsRefused) {
    auto b = controller("B");
    auto c = controller("C");
    presenter->presentViewController(b, true, logCompletion("b shown"));
    presenter->presentViewController(c, true, logCompletion("c shown"));
    settle();
    EXPECT_EQ(presenter->presentedViewController(), b);
    EXPECT_EQ(c->presentingViewController(), nullptr);
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(std::find(log->begin(), log->end(), "c shown"), log->end());
}

}  // namespace
}  // namespace presenttest
