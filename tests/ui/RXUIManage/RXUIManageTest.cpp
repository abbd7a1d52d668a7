// Screen metrics on the screen presets: the key window's safe-area insets
// and the notch test, with and without a key window, and the orientation
// rule.
#include "ui/RXUIManage/RXUIManage.h"

#include <gtest/gtest.h>

#include "Testing/Harness.h"
#include "UIKit/UIScreen.h"

namespace {

TEST(RXUIManageTest, InsetsAndNotchFollowTheKeyWindowsScreen) {
    struct Row {
        const platform::ScreenPreset& screen;
        CGFloat top, bottom;
        bool notch;
    };
    const Row rows[] = {
        {platform::Screen375x667, 20, 0, false},  // a classic status bar: exactly 20 is no notch
        {platform::Screen414x736, 20, 0, false},
        {platform::Screen375x812, 44, 34, true},
        {platform::Screen414x896, 44, 34, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.screen.name);
        platform::testing::Harness harness;
        platform::testing::setScreen(r.screen);
        auto manage = RXUIManage::sharedManager();
        EXPECT_EQ(manage, RXUIManage::sharedManager());
        // Early in start-up there is no key window: zero insets, no notch.
        EXPECT_EQ(manage->keyWindow(), nullptr);
        EXPECT_EQ(manage->safeAreaInset().top, 0);
        EXPECT_FALSE(manage->isHairHead());

        auto window = alloc<UIWindow>();
        window->init();
        window->makeKeyAndVisible();
        EXPECT_EQ(manage->keyWindow(), window);
        EXPECT_EQ(manage->safeAreaInset().top, r.top);
        EXPECT_EQ(manage->safeAreaInset().bottom, r.bottom);
        EXPECT_EQ(manage->isHairHead(), r.notch);
    }
}

TEST(RXUIManageTest, LandscapeLooksAtTheLeftInsetOnly) {
    using O = UIInterfaceOrientation;
    struct Row {
        O orientation;
        UIEdgeInsets insets;
        bool notch;
    };
    const Row rows[] = {
        {O::LandscapeLeft, {44, 0, 21, 0}, false},  // a tall top does not count
        {O::LandscapeRight, {0, 44, 21, 44}, true}, {O::LandscapeLeft, {0, 1, 0, 0}, true},
        {O::Portrait, {21, 0, 0, 0}, true},         {O::PortraitUpsideDown, {20, 44, 0, 0}, false},
        {O::Unknown, {44, 0, 0, 0}, true},
    };
    for (const Row& r : rows) EXPECT_EQ(RXUIManage::isHairHead(r.orientation, r.insets), r.notch);
}

}  // namespace
