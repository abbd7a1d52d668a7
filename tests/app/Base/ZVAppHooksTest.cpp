// The shell's answers to the screens: the selected tab's navigation
// controller, found from the key window with UIKit alone, inside and
// outside a tab bar; and the online flag, set in tests as the network watch
// sets it, and offline again after a runtime reset.
#include "app/Base/ZVAppHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Runtime.h"
#include "Testing/Harness.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

namespace {

// Builds small UIKit trees of windows, tab bars and screens, then checks what ZVAppHooks reads
// back from them. The static builders make the pieces, and window() decides whether a tree becomes
// the key one. Two tests compare currentNav() with the navigation controller the tree was built
// around, or with null; the third sets and reads the online flag, then clears the runtime. The
// harness member is built before each test body runs.
class ZVAppHooksTest : public ::testing::Test {
  protected:
    static Ref<UIViewController> screen() {
        auto vc = alloc<UIViewController>();
        vc->init();
        return vc;
    }
    static Ref<UINavigationController> navigation() {
        auto nav = alloc<UINavigationController>();
        nav->initWithRootViewController(screen());
        return nav;
    }
    static Ref<UITabBarController> tabs(std::vector<Ref<UIViewController>> children,
                                        uint64_t selected) {
        auto bar = alloc<UITabBarController>();
        bar->init();
        // The children go in before the index, so an index of 1 already has a second tab to name
        // when it is set.
        bar->setViewControllers(std::move(children));
        bar->setSelectedIndex(selected);
        return bar;
    }
    // The table's cases drop the returned Ref, so there currentNav() can reach the window only
    // through the application.
    static Ref<UIWindow> window(const Ref<UIViewController>& root, bool key) {
        auto w = alloc<UIWindow>();
        w->init();
        w->setRootViewController(root);
        if (key) w->makeKeyAndVisible();
        return w;
    }

    platform::testing::Harness harness_;
};

TEST_F(ZVAppHooksTest, CurrentNavIsTheSelectedTabsNavigationOfTheKeyWindowOnly) {
    // In order: each case makes its window the key one, replacing the last.
    struct Case {
        const char* name;
        // Builds the windows; answers the navigation controller expected.
        std::function<Ref<UINavigationController>()> build;
    };
    // The first two rows need a runtime without a key window, so they must stay ahead of the rows
    // that make one.
    const Case cases[] = {
        {"no application", [] { return nullptr; }},
        {"no key window",
         [] {
             UIApplication::sharedApplication();
             // This tab bar would yield a navigation controller if a window that is not key were
             // counted.
             window(tabs({navigation()}, 0), false);
             return nullptr;
         }},
        {"a plain screen at the root",
         [] {
             window(screen(), true);
             return nullptr;
         }},
        {"a navigation controller at the root, outside a tab bar",
         [] {
             window(navigation(), true);
             return nullptr;
         }},
        {"the first tab selected",
         [] {
             auto first = navigation();
             window(tabs({first, navigation()}, 0), true);
             return first;
         }},
        {"the second tab selected",
         [] {
             auto second = navigation();
             window(tabs({navigation(), second}, 1), true);
             return second;
         }},
        {"a selected tab that is no navigation controller",
         [] {
             window(tabs({navigation(), screen()}, 1), true);
             return nullptr;
         }},
        {"a tab bar in a window that is no longer the key one",
         [] {
             // On its own this window would answer its navigation controller; making the plain one
             // key must turn that into null.
             window(tabs({navigation()}, 0), true);
             window(screen(), true);
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = c.build();
        EXPECT_EQ(ZVAppHooks::currentNav(), expected);
    }
}

TEST_F(ZVAppHooksTest, CurrentNavFollowsTheSelection) {
    auto first = navigation();
    auto second = navigation();
    auto bar = tabs({first, second}, 0);
    auto w = window(bar, true);
    EXPECT_EQ(ZVAppHooks::currentNav(), first);
    bar->setSelectedIndex(1);
    EXPECT_EQ(ZVAppHooks::currentNav(), second);
    // The window stays key and only its root changes, so an answer remembered from the calls above
    // would fail here.
    w->setRootViewController(screen());
    EXPECT_EQ(ZVAppHooks::currentNav(), nullptr);
}

TEST_F(ZVAppHooksTest, TheOnlineFlagIsWhatWasLastSetAndOfflineAfterAReset) {
    EXPECT_FALSE(ZVAppHooks::haveInternet());
    // Setting true twice shows that a repeat does not toggle, and ending on true gives the reset
    // below something to undo.
    for (bool online : {true, true, false, true}) {
        ZVAppHooks::setHaveInternet(online);
        EXPECT_EQ(ZVAppHooks::haveInternet(), online);
    }
    platform::Runtime::current().clear();
    EXPECT_FALSE(ZVAppHooks::haveInternet());
}

}  // namespace
