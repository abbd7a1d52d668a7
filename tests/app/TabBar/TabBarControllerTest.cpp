// The signed-in shell: five tabs with their roots, titles, colours and
// untinted icons; the current navigation controller; the base screen's
// back button and light appearance; the bar style on a wider screen.
#include "Foundation/NSAttributedString.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarItem.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVBasicVc.h"
#include "app/Base/ZVNavigationStyle.h"
#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"
#include "app/Tabs/ZVTabRoots.h"
#include "modules/me/Applets/ZVAppletsRootVc.h"
#include "modules/friends/Screens/ZVFriendRootVc.h"
#include "modules/groups/Screens/ZVGroupRootVc.h"
#include "modules/me/ZVMeRootVc.h"
#include "devhost/State.h"
#include "tests/app/Shell/AppShellFixture.h"
#include "ui/Category/UIColorHex.h"

namespace shelltest {
namespace {

// Checks the signed-in shell by launching the app with a session token already in the cache, then
// reading the tab bar controller and tapping tabs by title. The token comes from the local service
// host's own state and must be cached before the launch, which otherwise ends on the login screen.
// From there the tests look at the tab roots, the icon pixels, the current navigation controller
// and a pushed base screen. The last test needs no launch: it styles a navigation bar of its own
// on two screen sizes.
class TabBarControllerTest : public AppShellTest {
  protected:
    // A session the host knows: an unknown token would end on the login
    // screen as soon as the chats tab's first request or push socket is
    // refused.
    void cacheLiveToken() {
        std::string live;
        // The token is copied out of the callback, so the host's state is not needed once the call
        // returns.
        server_->withState(
            [&](devhost::State& st) { live = st.createSession("10000001", std::nullopt).token; });
        JTCache::sharedCache()->setObject(live, JTCacheKeys::kToken);
    }
    void launchSignedIn() {
        cacheLiveToken();
        launch();
        ASSERT_TRUE(tabBar());
    }
};

// Made for the table below, where each row names the class its root must have. Subclasses match as
// well; a null screen does not.
template <class T>
bool is(const Ref<UIViewController>& vc) {
    return std::dynamic_pointer_cast<T>(vc) != nullptr;
}

TEST_F(TabBarControllerTest, FiveTabsInOrderEachInAStyledNavigationController) {
    launchSignedIn();
    const auto& tabs = tabBar()->viewControllers();
    ASSERT_EQ(tabs.size(), 5u);
    struct Row {
        const char* title;
        std::function<bool(const Ref<UIViewController>&)> rootIs;
    };
    // The row order is the tab order: the index pairs each row with the tab at the same place.
    const Row rows[] = {{"佐维", is<ZVChatRootVc>},
                        {"佐友", is<ZVFriendRootVc>},
                        {"佐群", is<ZVGroupRootVc>},
                        {"小程序", is<ZVAppletsRootVc>},
                        {"我的", is<ZVMeRootVc>}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].title);
        auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs[i]);
        ASSERT_TRUE(nav);
        // Exactly one screen: a tab starts at its root with nothing pushed.
        ASSERT_EQ(nav->viewControllers().size(), 1u);
        const auto& root = nav->viewControllers().front();
        EXPECT_TRUE(rows[i].rootIs(root));
        EXPECT_EQ(root->tabBarItem()->title(), rows[i].title);
        const auto& bar = nav->navigationBar();
        EXPECT_FALSE(bar->isTranslucent());
        EXPECT_EQ(bar->barTintColor(), ColorWithHexString("#2B2F41"));
    }
    EXPECT_EQ(tabBar()->selectedIndex(), 0u);
    EXPECT_TRUE(shows("佐维"));
    EXPECT_TRUE(shows("我的"));
    screenshot("appshell-tab-shell.png");
}

// Each tab shows its icon over its title: grey while another tab is
// selected, the tint colour while it is; the icons are drawn untinted.
TEST_F(TabBarControllerTest, EachTabShowsItsIconGreyOrInTheTint) {
    launchSignedIn();
    const auto& tabs = tabBar()->viewControllers();
    ASSERT_EQ(tabs.size(), 5u);
    // The icon's darkest-inked pixel, as a colour.
    auto inkOf = [](const UIImageRef& image) {
        // EXPECT only records the failure, so the next line must still keep a missing image from
        // being read.
        EXPECT_TRUE(image && image->CGImage());
        uint32_t best = 0;
        if (!image || !image->CGImage()) return best;
        // Alpha is the top byte, so the pixel with the highest alpha wins and the first one is
        // kept on a tie. Soft edges, with their lower alpha, do not disturb the result; a fully
        // transparent image gives 0.
        for (uint32_t p : image->CGImage()->argb32())
            if ((p >> 24) > (best >> 24)) best = p;
        return best;
    };
    // Both have alpha FF, so an icon needs at least one fully opaque pixel to match.
    const uint32_t grey = 0xFF8A8E99, tint = 0xFF68BB1E;
    // Both images of each item are checked again under each selection, so selecting a tab must not
    // change them.
    for (size_t selected = 0; selected < tabs.size(); ++selected) {
        ASSERT_TRUE(tapText(tabs[selected]->tabBarItem()->title()));
        settle();
        ASSERT_EQ(tabBar()->selectedIndex(), selected);
        for (size_t i = 0; i < tabs.size(); ++i) {
            const auto& item = tabs[i]->tabBarItem();
            SCOPED_TRACE(item->title());
            ASSERT_TRUE(item->image());
            ASSERT_TRUE(item->selectedImage());
            // This mode makes the bar draw the icon's own pixels; a template image would be
            // recoloured and the grey lost.
            EXPECT_EQ(item->image()->renderingMode(), UIImageRenderingMode::AlwaysOriginal);
            EXPECT_EQ(item->image()->size(), CGSizeMake(25, 25));
            EXPECT_EQ(inkOf(item->image()), grey);
            EXPECT_EQ(inkOf(item->selectedImage()), tint);
        }
        screenshot("appshell-tab-" + std::to_string(selected) + ".png");
    }
}

TEST_F(TabBarControllerTest, CurrentNavFollowsTheSelectedTabAndIsNilOnTheLoginScreen) {
    launch();
    ASSERT_TRUE(loginScreen());
    EXPECT_EQ(ZVTabBarController::currentNav(), nullptr);
    EXPECT_EQ(ZVAppHooks::currentNav(), nullptr);

    // The second launch differs from the first only by the cached token, and that brings up the
    // tab bar instead of the login screen.
    cacheLiveToken();
    launch();
    ASSERT_TRUE(tabBar());
    // Starts with the tab already selected, then moves both forwards and backwards: 0, 3, 1, 4.
    for (uint64_t i : {0u, 3u, 1u, 4u}) {
        ASSERT_TRUE(tapText(tabBar()->viewControllers()[i]->tabBarItem()->title()));
        EXPECT_EQ(tabBar()->selectedIndex(), i);
        EXPECT_EQ(ZVTabBarController::currentNav(), tabBar()->viewControllers()[i]);
        // The screens' answer is the same one.
        EXPECT_EQ(ZVAppHooks::currentNav(), tabBar()->viewControllers()[i]);
    }
}

TEST_F(TabBarControllerTest, PushedScreenShowsTheArrowOnlyAndStaysLight) {
    launchSignedIn();
    auto nav = ZVTabBarController::currentNav();
    ASSERT_TRUE(nav);
    auto root = nav->viewControllers().front();
    // UIKit takes a pushed screen's back button from the item of the screen beneath it, so the
    // empty title has to be set on the root.
    auto back = root->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "");
    auto next = alloc<ZVBasicVc>();
    next->init();
    // Pushed without animation; settling still gives the bar time to lay out its back button
    // before it is read.
    nav->pushViewController(next, false);
    settle();
    EXPECT_EQ(next->overrideUserInterfaceStyle(), UIUserInterfaceStyle::Light);
    EXPECT_EQ(next->view()->backgroundColor(), UIColor::whiteColor());
    // The app's arrow alone.
    const auto& bar = nav->navigationBar();
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->backIndicatorImage(), UIImage::imageNamed("icon_left_return"));
    EXPECT_EQ(bar->backButton()->title(), "");
    screenshot("appshell-navigation-bar.png");
}

TEST_F(TabBarControllerTest, TitleFontScalesWithTheScreenWidth) {
    struct Case {
        const platform::ScreenPreset& preset;
        CGFloat points;
    };
    // 17 points belong to a width of 375, and other widths scale in proportion: 17 × 414 / 375 =
    // 18.768.
    for (const Case& c :
         {Case{platform::Screen375x667, 17}, Case{platform::Screen414x896, 17 * 414 / 375.0}}) {
        // The screen is set before the bar is styled, because the font size is worked out from the
        // width at that time.
        platform::testing::setScreen(c.preset);
        auto nav = alloc<UINavigationController>();
        auto root = alloc<ZVBasicVc>();
        root->init();
        nav->initWithRootViewController(root);
        zv::styleNavigationBar(nav);
        auto attributes = nav->navigationBar()->titleTextAttributes();
        // A missing attribute or one that is not a UIFont throws here, which fails the test.
        auto font = std::any_cast<UIFont>(attributes.at(NSFontAttributeName));
        EXPECT_NEAR(font.pointSize(), c.points, 1e-6) << c.preset.name;
    }
}

}  // namespace
}  // namespace shelltest
