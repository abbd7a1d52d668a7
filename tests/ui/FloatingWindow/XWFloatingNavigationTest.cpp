// The bubble as the page's navigation delegate: taps pop the page into it
// and push it back out with the floating animator (and only for the page),
// a pan on the pushed page pops it interactively (completing from half the
// screen width), the kept pop snapshot and when it is reused or dropped,
// the looks of the bubble, and what removal clears.
#include <algorithm>

#include "FloatingTestSupport.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "ui/FloatingWindow/XWFloatingAnimationView.h"
#include "ui/FloatingWindow/XWInteractiveTransition.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

namespace floatingtest {
namespace {

class XWFloatingNavigationTest : public FloatingTest {
  protected:
    Ref<UIViewController> top() const { return nav->topViewController(); }
    bool bubbleIsDelegate() const {
        const UINavigationControllerDelegate* b = bubble().get();
        return nav->delegate().lock().get() == b;
    }
    // The snapshot views over the page during a transition.
    std::vector<Ref<XWFloatingAnimationView>> snapshotViews() const {
        std::vector<Ref<XWFloatingAnimationView>> found;
        std::function<void(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
            if (auto s = cast<XWFloatingAnimationView>(v)) found.push_back(s);
            for (const auto& sub : v->subviews()) walk(sub);
        };
        walk(window);
        return found;
    }
    size_t pansOnPage() const {
        return std::count_if(page->view()->gestureRecognizers().begin(),
                             page->view()->gestureRecognizers().end(),
                             [](const auto& g) { return isKind<UIPanGestureRecognizer>(g); });
    }
    // Leaves the page with a tap, then brings it back with another.
    void tapOutAndBackIn() {
        tapBubble();
        ASSERT_EQ(top(), home);
        tapBubble();
        ASSERT_EQ(top(), page);
    }
    // A finger on the pushed page drags it `dx` to the right, one step per
    // frame, and lets go.
    void panPage(CGFloat dx) {
        const CGPoint from{60, 300};
        std::vector<CGPoint> points;
        for (int i = 0; i <= 10; ++i) points.push_back(CGPointMake(from.x + dx * i / 10, 300));
        finger->drag(points, 1.0 / 60);
        settle();
    }
};

TEST_F(XWFloatingNavigationTest, TheDelegateAnimatesOnlyThePagesOwnPushAndPop) {
    start();
    openPage();
    auto other = alloc<UIViewController>();
    other->init();
    struct Row {
        const char* name;
        UINavigationControllerOperation op;
        Ref<UIViewController> from, to;
        bool animated;
    };
    const Row rows[] = {
        {"push of the page", UINavigationControllerOperation::Push, home, page, true},
        {"pop of the page", UINavigationControllerOperation::Pop, page, home, true},
        {"push of another", UINavigationControllerOperation::Push, home, other, false},
        {"pop of another", UINavigationControllerOperation::Pop, other, home, false},
        {"push from the page", UINavigationControllerOperation::Push, page, other, false},
        {"pop onto the page", UINavigationControllerOperation::Pop, other, page, false},
    };
    for (const Row& row : rows) {
        const auto animator = cast<XWFloatingAnimator>(std::dynamic_pointer_cast<NSObject>(
            bubble()->animationControllerForOperation(*nav, row.op, row.from, row.to)));
        EXPECT_EQ(animator != nullptr, row.animated) << row.name;
        if (!animator) continue;
        EXPECT_EQ(animator->operation(), static_cast<int64_t>(row.op)) << row.name;
        EXPECT_TRUE(
            CGPointEqualToPoint(animator->currentFloatingCenter(), bubble()->frame().origin));
        EXPECT_FALSE(animator->isInteractive());
        EXPECT_DOUBLE_EQ(animator->transitionDuration(nullptr), 1.0);
    }
}

TEST_F(XWFloatingNavigationTest, TapsPopThePageIntoTheBubbleAndPushItBack) {
    start();
    openPage();
    ASSERT_TRUE(bubbleIsDelegate());
    EXPECT_FALSE(bubble()->isSelfView());

    // A tap pops the page with the floating animator: its snapshot is kept.
    tapBubble();
    EXPECT_EQ(top(), home);
    EXPECT_TRUE(bubble()->isSelfView());
    EXPECT_NE(XWFloatingAnimator::keptPopSnapshot(), nullptr);
    EXPECT_TRUE(snapshotViews().empty()) << "the snapshot view goes when its mask stops";
    EXPECT_TRUE(bubble()->nameLable()->isHidden());
    EXPECT_DOUBLE_EQ(bubble()->alpha(), 1);
    EXPECT_TRUE(XWFloatingWindowView::removalAllowed());

    // A tap pushes it back out of the bubble, a pan ready on its view.
    finger->tap(bubbleCentre());
    platform::testing::advance(0.05);
    const auto growing = snapshotViews();
    ASSERT_EQ(growing.size(), 1u);
    EXPECT_TRUE(page->view()->isHidden()) << "the real page waits under its snapshot";
    settle();
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(page->view()->isHidden());
    EXPECT_FALSE(bubble()->isSelfView());
    EXPECT_FALSE(bubble()->nameLable()->isHidden());
    EXPECT_DOUBLE_EQ(bubble()->alpha(), 1) << "the bubble shows again over the page";
    EXPECT_TRUE(bubbleIsDelegate());
    EXPECT_EQ(pansOnPage(), 1u);
    EXPECT_FALSE(XWFloatingWindowView::removalAllowed());
    EXPECT_TRUE(snapshotViews().empty());
}

TEST_F(XWFloatingNavigationTest, TheBubbleFindsTheNavigationControllerOfTheSelectedTab) {
    start();
    auto second = alloc<UINavigationController>();
    auto secondRoot = alloc<UIViewController>();
    secondRoot->init();
    second->initWithRootViewController(secondRoot);
    auto plain = alloc<UIViewController>();
    plain->init();
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    tabs->setViewControllers({nav, second, plain});
    window->setRootViewController(tabs);
    settle();
    openPage();
    struct Row {
        int64_t tab;
        Ref<UINavigationController> expected;
    };
    for (const Row& row : {Row{0, nav}, Row{1, second}, Row{2, nullptr}}) {
        tabs->setSelectedIndex(row.tab);
        settle();
        EXPECT_EQ(bubble()->navigationViewControllerss(), row.expected) << row.tab;
    }
    window->setRootViewController(nav);
    settle();
    EXPECT_EQ(bubble()->navigationViewControllerss(), nav);
    window->setRootViewController(home);
    EXPECT_EQ(bubble()->navigationViewControllerss(), nullptr);
}

struct PanRow {
    const char* name;
    double share;  // of the screen width, rightwards
    bool completes;
};

class XWFloatingPanTest : public XWFloatingNavigationTest,
                          public ::testing::WithParamInterface<PanRow> {};

TEST_P(XWFloatingPanTest, APanPopsThePageFromHalfTheScreenWidth) {
    const PanRow& row = GetParam();
    start();
    openPage();
    tapOutAndBackIn();
    const auto kept = XWFloatingAnimator::keptPopSnapshot();
    ASSERT_NE(kept, nullptr);

    panPage(row.share * 375);
    EXPECT_EQ(top(), row.completes ? home : page) << row.name;
    EXPECT_FALSE(bubble()->weakInteractiveTransition()->isInteractive());
    // A completed pan leaves the navigation controller without a delegate
    // until the next tap; a cancelled one leaves the bubble in place.
    EXPECT_EQ(nav->delegate().expired(), row.completes) << row.name;
    // Only a tap's pop replaces the kept snapshot.
    EXPECT_EQ(XWFloatingAnimator::keptPopSnapshot(), kept);
    EXPECT_TRUE(snapshotViews().empty());
    EXPECT_FALSE(page->view()->isHidden());
    if (row.completes) {
        EXPECT_DOUBLE_EQ(bubble()->alpha(), 1);
        EXPECT_TRUE(bubble()->isSelfView());
        // Until the next tap, the page's pushes use the system's slide.
        nav->pushViewController(page, true);
        platform::testing::advance(0.05);
        EXPECT_TRUE(snapshotViews().empty());
        settle();
        nav->popViewControllerAnimated(true);
        settle();
        EXPECT_EQ(XWFloatingAnimator::keptPopSnapshot(), kept);
        // The next tap sets the delegate again.
        tapBubble();
        EXPECT_EQ(top(), page);
        EXPECT_TRUE(bubbleIsDelegate());
    } else {
        EXPECT_TRUE(CGRectEqualToRect(page->view()->frame(), nav->contentFrameFor(page)));
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, XWFloatingPanTest,
                         ::testing::Values(PanRow{"half the width", 0.5, true},
                                           PanRow{"most of the width", 0.8, true},
                                           PanRow{"just short of half", 0.49, false},
                                           PanRow{"a little", 0.2, false},
                                           PanRow{"leftwards", -0.6, false}));

TEST_F(XWFloatingNavigationTest, APushShowsTheKeptSnapshotElseAFreshOne) {
    start();
    openPage();
    tapBubble();
    const auto kept = XWFloatingAnimator::keptPopSnapshot();
    ASSERT_NE(kept, nullptr);

    // The page changes while it is away; the push still shows the snapshot
    // of the last tap's pop.
    page->view()->setBackgroundColor(UIColor(0.9, 0.2, 0.2, 1));
    finger->tap(bubbleCentre());
    platform::testing::advance(0.05);
    ASSERT_EQ(snapshotViews().size(), 1u);
    EXPECT_EQ(snapshotViews()[0]->screenImage(), kept);
    settle();

    // Signing out drops the kept snapshot: the next push shows the page as
    // it is now.
    panPage(0.6 * 375);
    ASSERT_EQ(top(), home);
    XWFloatingAnimator::dropKeptPopSnapshot();
    finger->tap(bubbleCentre());
    platform::testing::advance(0.05);
    ASSERT_EQ(snapshotViews().size(), 1u);
    const auto fresh = snapshotViews()[0]->screenImage();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, kept);
    // Scale 1: one pixel per point of the page.
    EXPECT_EQ(fresh->size().width, page->view()->bounds().size.width);
    EXPECT_EQ(fresh->scale(), 1);
    settle();
    EXPECT_EQ(XWFloatingAnimator::keptPopSnapshot(), nullptr);
}

TEST_F(XWFloatingNavigationTest, ANewTapTakesTheReplacedPansOffThePage) {
    start();
    openPage();
    tapOutAndBackIn();
    const Weak<XWInteractiveTransition> first = bubble()->weakInteractiveTransition();
    const Weak<UIPanGestureRecognizer> firstPan = first.lock()->pan();
    tapOutAndBackIn();
    EXPECT_TRUE(first.expired()) << "the replaced transition is gone";
    EXPECT_TRUE(firstPan.expired() || !firstPan.lock()->view());
    EXPECT_EQ(pansOnPage(), 1u);
    EXPECT_EQ(bubble()->weakInteractiveTransition()->pan().lock()->view(), page->view());
    // The one pan left drives the newest transition.
    panPage(0.7 * 375);
    EXPECT_EQ(top(), home);
}

TEST_F(XWFloatingNavigationTest, RemovalClearsTheDelegateThePanAndTheKeptSnapshot) {
    start();
    openPage();
    tapOutAndBackIn();
    ASSERT_NE(XWFloatingAnimator::keptPopSnapshot(), nullptr);
    XWFloatingWindowView::remove();
    EXPECT_FALSE(bubble()->isShowing());
    EXPECT_EQ(bubble()->superview(), nullptr);
    EXPECT_TRUE(nav->delegate().expired());
    EXPECT_EQ(bubble()->weakInteractiveTransition(), nullptr);
    EXPECT_EQ(bubble()->containerVC(), nullptr);
    EXPECT_EQ(pansOnPage(), 0u);
    EXPECT_EQ(XWFloatingAnimator::keptPopSnapshot(), nullptr);
    EXPECT_FALSE(XWFloatingWindowView::isShowingWithViewController(page));
    // Pages move with the system's slide now.
    nav->popViewControllerAnimated(true);
    platform::testing::advance(0.05);
    EXPECT_TRUE(snapshotViews().empty());
    settle();
    EXPECT_EQ(XWFloatingAnimator::keptPopSnapshot(), nullptr);
    // Showing the page again attaches the same bubble.
    const auto before = bubble();
    openPage();
    EXPECT_EQ(bubble(), before);
    EXPECT_TRUE(XWFloatingWindowView::isShowingWithViewController(page));
    EXPECT_TRUE(bubbleIsDelegate());
}

TEST_F(XWFloatingNavigationTest, RemovalWhileThePageIsAwayClearsTheTabsDelegate) {
    start();
    openPage();
    tapBubble();
    ASSERT_TRUE(bubbleIsDelegate());
    XWFloatingWindowView::remove();
    EXPECT_TRUE(nav->delegate().expired());
}

struct LookRow {
    const char* name;
    bool profile;
    std::vector<RXText> unread;
    std::string letters;
    std::optional<std::string> avatarOwner;
    std::optional<std::string> badge;  // nullopt: hidden
};

class XWFloatingLookTest : public XWFloatingNavigationTest,
                           public ::testing::WithParamInterface<LookRow> {};

TEST_P(XWFloatingLookTest, ThePageOnScreenLookShowsTheOwnAvatarAndTheBadge) {
    const LookRow& row = GetParam();
    {
        start();
        if (row.profile) {
            auto profile = alloc<KBAccountGetModel>();
            profile->user_name = "王小明";
            profile->user_id = "u-77";
            profile->saveData();
        }
        std::vector<RXListItemRef> list;
        int n = 0;
        for (const auto& u : row.unread) {
            auto c = alloc<KBMSGConversation>();
            c->chatroom = "room-" + std::to_string(n++);
            c->unread = u;
            list.push_back(c);
        }
        KBChatManager::sharedManager()->setAllItems(list);
        openPage();
        const auto avatar = bubble()->nameLable();
        EXPECT_FALSE(avatar->isHidden()) << row.name;
        EXPECT_EQ(avatar->text(), row.letters) << row.name;
        EXPECT_EQ(avatar->userId(), row.avatarOwner) << row.name;
        const auto url = kits::imageURL(*avatar->headImage());
        EXPECT_EQ(url.has_value(), row.avatarOwner.has_value()) << row.name;
        if (url) {
            EXPECT_NE(url->absoluteString().find("owner=u-77&"), std::string::npos);
        }
        const auto badge = bubble()->nuberLa();
        EXPECT_EQ(badge->alpha() == 1, row.badge.has_value()) << row.name;
        if (row.badge) {
            EXPECT_EQ(badge->text(), *row.badge) << row.name;
        }

        // The away look hides both.
        tapBubble();
        EXPECT_TRUE(avatar->isHidden()) << row.name;
        EXPECT_EQ(badge->alpha(), 0) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, XWFloatingLookTest,
    ::testing::Values(
        // Without a profile: the placeholder letters and no avatar at all.
        LookRow{"no profile", false, {}, "用户", std::nullopt, std::nullopt},
        LookRow{"profile", true, {std::string("3"), std::string("4")}, "王小", "u-77", "7"},
        LookRow{"many", true, {std::string("150")}, "王小", "u-77", "99+"}));

TEST_F(XWFloatingNavigationTest, AttachingRefusesAPageOutsideANavigationController) {
    start();
    auto loose = alloc<ZVAppletsWebVc>();
    loose->init();
    XWFloatingWindowView::showWithViewController(loose);
    EXPECT_EQ(bubble(), nullptr);
    XWFloatingWindowView::showxw_floatingWindowView();
    XWFloatingWindowView::remove();
    EXPECT_EQ(bubble(), nullptr);

    openPage();
    const auto first = bubble();
    // A second attach of the same page changes nothing.
    XWFloatingWindowView::showWithViewController(page);
    EXPECT_EQ(bubble(), first);
    EXPECT_EQ(bubble()->containerVC(), page);
}

TEST_F(XWFloatingNavigationTest, TheFixUpAfterATapMovesAScreenUnderTheTopDown) {
    start();
    openPage();
    auto next = alloc<UIViewController>();
    next->init();
    nav->pushViewController(next, false);
    settle();
    next->view()->setFrame(CGRectMake(0, 0, 375, 600));
    bubble()->toChengViewFrame();
    EXPECT_TRUE(CGRectEqualToRect(next->view()->frame(), CGRectMake(0, 50, 375, 650)));
    // The page itself is never moved.
    nav->popViewControllerAnimated(false);
    settle();
    page->view()->setFrame(CGRectMake(0, 0, 375, 667));
    bubble()->toChengViewFrame();
    EXPECT_TRUE(CGRectEqualToRect(page->view()->frame(), CGRectMake(0, 0, 375, 667)));
}

}  // namespace
}  // namespace floatingtest
