// The engine's UI hooks wired to real views: the socket's notice banner,
// the top-most screen of the tools object (and the offline box that stays
// away from the tab roots through it), and the router's host finding the
// navigation controller on top.
#include "ui/Hooks/ZVUIHooks.h"

#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationViews.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "app/Tools/ZVToolsObject.h"
#include "ui/Banner/JMNotifyView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Category/UIViewControllerScreenNode.h"
#include "ui/Hooks/VSARouterUIHost.h"
#include "ui/Present/PresentTestSupport.h"
#include "ui/ZVShowBoxView/ZVShowBoxPrompter.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

class HooksChatRootVc : public UIViewController {
    PF_CLASS(HooksChatRootVc, UIViewController)
};
// Named as the chats tab's root screen.
class ZVChatRootVc : public HooksChatRootVc {
    PF_CLASS(ZVChatRootVc, HooksChatRootVc)
};

// Lets a test choose the window that the application delegate reports; appWindow is null until the
// test fills it in.
class HooksAppDelegate : public NSObject, public UIApplicationDelegate {
    PF_CLASS(HooksAppDelegate, NSObject)
  public:
    Ref<UIWindow> appWindow;
    Ref<UIWindow> window() const override { return appWindow; }
};

namespace presentwidgets {
namespace {

class HooksTest : public WidgetsTest {
  public:
    void SetUp() override {
        WidgetsTest::SetUp();
        ZVUIHooks::install();
    }
    // Also clears the prompter that the offline test installs, whichever test ran. The banner test
    // has already uninstalled the hooks by this point, so uninstall has to bear a second call.
    void TearDown() override {
        ZVUIHooks::uninstall();
        RXTransportAlerts::setPrompter(nullptr);
    }
    // Looks only at direct subviews of the window, so a banner nested any deeper would not be
    // counted.
    std::vector<Ref<JMNotifyView>> banners() const {
        std::vector<Ref<JMNotifyView>> out;
        for (const auto& v : window->subviews())
            if (auto b = std::dynamic_pointer_cast<JMNotifyView>(v)) out.push_back(b);
        return out;
    }
    // Unwraps the screen node that the tools object returns into the controller behind it. Null
    // means there was no node, or one of another type.
    Ref<UIViewController> currentController() const {
        auto node =
            std::dynamic_pointer_cast<UIViewControllerScreenNode>(ZVToolsObject::getCurrentVC());
        return node ? node->viewController() : nullptr;
    }
};

TEST_F(HooksTest, ASocketNoticeBecomesABannerUnderTheTopBarOfTheKeyWindow) {
    struct Row {
        const platform::ScreenPreset& preset;
        CGRect frame;
    };
    // In both rows the banner's top equals its own height, 64 or 108, and it spans the full width.
    // Two screens are needed because one fixed height would satisfy only one of them.
    const Row rows[] = {
        {platform::Screen375x667, CGRectMake(0, 64, 375, 64)},
        {platform::Screen375x812, CGRectMake(0, 108, 375, 108)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preset.name);
        // The screen has to be switched before the notice is raised, since the expected frame
        // depends on it.
        useScreen(row.preset);
        KBMessage::shared()->cofigHUDText("您的账号已在其他设备登录");
        const auto shownBanners = banners();
        ASSERT_EQ(shownBanners.size(), 1u);
        const auto& banner = shownBanners[0];
        EXPECT_EQ(banner->mainView()->frame(), row.frame);
        EXPECT_EQ(banner->mainView()->backgroundColor(), ColorWithHexString("#F7E3B7"));
        EXPECT_EQ(banner->config()->textColor(), ColorWithHexString("#987137"));
        EXPECT_DOUBLE_EQ(banner->config()->textSize(), 16);
        EXPECT_DOUBLE_EQ(banner->config()->textLineSpace(), 4);
        EXPECT_EQ(banner->label()->text(), "您的账号已在其他设备登录");
        // No entrance, a stay of 2 s, then the 0.25 s exit.
        platform::testing::advance(2.2);
        EXPECT_EQ(banners().size(), 1u);
        // The stay and exit end at 2 + 0.25 = 2.25 s: at 2.2 s the banner is still in the window,
        // at 2.3 s it has gone. The next row relies on this, as it expects exactly one banner.
        platform::testing::advance(0.1);
        EXPECT_TRUE(banners().empty());
    }
    // With the hooks gone the same call shows nothing, which proves that the banners above came
    // through them.
    ZVUIHooks::uninstall();
    KBMessage::shared()->cofigHUDText("无人显示");
    EXPECT_TRUE(banners().empty());
}

TEST_F(HooksTest, TheTopMostScreenFollowsTabsNavigationAndPresentation) {
    auto chats = alloc<ZVChatRootVc>();
    chats->init();
    auto nav = navigation(chats);
    auto other = controller("other");
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    tabs->setViewControllers({nav, other});
    show(tabs);
    EXPECT_EQ(currentController(), chats);

    auto pushed = controller("pushed");
    nav->pushViewController(pushed, false);
    settle();
    EXPECT_EQ(currentController(), pushed);

    // Presented from the pushed screen, so the lookup has to go through tab, navigation stack and
    // presentation to reach it.
    auto presented = controller("presented");
    pushed->presentViewController(presented, false);
    settle();
    EXPECT_EQ(currentController(), presented);
    presented->dismissViewControllerAnimated(false);
    settle();
    // The first tab still has its pushed screen on top, so this passes only if the lookup follows
    // the selected tab. The second tab has no navigation controller and is itself the answer.
    tabs->setSelectedIndex(1);
    settle();
    EXPECT_EQ(currentController(), other);
}

TEST_F(HooksTest, TheOfflineBoxStaysAwayFromATabRootFoundThroughTheRealTree) {
    ZVShowBoxPrompter::install();
    auto chats = alloc<ZVChatRootVc>();
    chats->init();
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    tabs->setViewControllers({navigation(chats)});
    show(tabs);
    // Each view adds 0 or 1, so this is the number of boxes lying directly in the window.
    auto boxes = [&] {
        size_t n = 0;
        for (const auto& v : window->subviews()) n += isKind<ZVShowBoxView>(v);
        return n;
    };
    RXTransportAlerts::deviceNoInternet();
    EXPECT_EQ(boxes(), 0u);
    // The cast holds because the only tab is a navigation controller. With a detail screen pushed
    // the same alert does show a box, so the earlier zero came from the tab root and not from a
    // prompter that was never installed.
    static_cast<UINavigationController&>(*tabs->selectedViewController())
        .pushViewController(controller("detail"), false);
    settle();
    RXTransportAlerts::deviceNoInternet();
    EXPECT_EQ(boxes(), 1u);
}

TEST_F(HooksTest, TheRouterHostFindsTheFrontNavigationControllerOfTheAppWindow) {
    auto delegate = alloc<HooksAppDelegate>();
    delegate->appWindow = window;
    UIApplication::sharedApplication()->setDelegate(delegate);

    VSARouterUIHost host;
    // The window still shows the fixture's plain screen, so there is a root controller but no
    // navigation controller to find.
    EXPECT_EQ(host.findTopmostNavigationController(), nullptr);
    EXPECT_EQ(host.rootViewController(), screen);

    auto first = navigation(controller("a"));
    auto second = navigation(controller("b"));
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    tabs->setViewControllers({first, second});
    show(tabs);
    // Only the selected tab's navigation is in the window.
    auto stack = host.findTopmostNavigationController();
    ASSERT_TRUE(stack);
    // Pushing through the returned stack shows which one it is: the screen must arrive on the
    // first tab's controller, making two with its root.
    auto pushed = controller("pushed");
    stack->pushViewController(pushed, false);
    settle();
    EXPECT_EQ(first->topViewController(), pushed);
    EXPECT_EQ(stack->viewControllers().size(), 2u);

    // The search takes the front-most subview first.
    auto root = alloc<UIView>();
    root->init();
    auto back = alloc<UINavigationTransitionView>();
    back->init();
    auto front = alloc<UINavigationTransitionView>();
    front->init();
    auto holder = alloc<UIView>();
    holder->init();
    // The match inside holder lies one level deeper than back, yet it is the one expected: holder
    // was added last, so its whole branch is searched before back. A strict level-by-level search
    // would return back instead.
    holder->addSubview(front);
    root->addSubview(back);
    root->addSubview(holder);
    EXPECT_EQ(VSARouterUIHost::BFSSearchView(UINavigationTransitionView::classInfo(), root), front);
    EXPECT_EQ(VSARouterUIHost::BFSSearchView(UINavigationTransitionView::classInfo(), nullptr),
              nullptr);
    // The starting view is itself a candidate, not just its descendants.
    EXPECT_EQ(VSARouterUIHost::BFSSearchView(UIView::classInfo(), root), root);

    // The router itself, through the host.
    auto router = alloc<VSARouter>();
    router->initWithRegistry(
        {{"chat",
          [&](const VSARouterOptions&) -> VSARouterScreen { return controller("routed"); }}},
        std::make_shared<VSARouterUIHost>());
    router->openURL("module://chat/push");
    settle();
    // The registry entry "chat" supplies the screen, and it lands on the same stack: "a", "pushed"
    // and now "routed" make three.
    EXPECT_EQ(first->viewControllers().size(), 3u);
}

}  // namespace
}  // namespace presentwidgets
