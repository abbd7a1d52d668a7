#pragma once
// Fixture of the floating window tests: a key window whose root is a
// navigation controller (or a tab bar of them), the applet page as the page
// the bubble keeps, a finger on the virtual clock, and helpers that open
// the page and drag the bubble.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Automation/Automation.h"
#include "Testing/Http/HttpFixture.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/UIImpactFeedbackGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "platform/Render/RenderTestSupport.h"
#include "ui/FloatingWindow/XWFloatingAnimator.h"
#include "ui/FloatingWindow/XWFloatingWindowContentView.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

namespace floatingtest {

class FloatingTest : public rendertest::RenderTest {
  protected:
    // The app's images (the bubble, the remove icon) from the repository's
    // resources, found from the test program inside the build folder.
    FloatingTest() {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        for (auto dir = exe.parent_path(); !ec && dir.has_relative_path();
             dir = dir.parent_path()) {
            if (std::filesystem::exists(dir / "resources/images/icon_bt_default@2x.png")) {
                ::setenv("PHONECLIENT_RESOURCES", (dir / "resources").c_str(), 1);
                break;
            }
        }
    }
    // A window on `screen` with a navigation controller at its root.
    void start(const platform::ScreenPreset& screen = platform::Screen375x667) {
        platform::testing::setScreen(screen);
        // Avatars are asked of a loopback file service that has none.
        files.route("/api/file/v2/get",
                    platform::testing::HttpReply{.status = 404, .body = "none"});
        ASSERT_TRUE(files.start());
        JTCache::sharedCache()->setObject(files.url(""), JTCacheKeys::kConfigAppHost);
        platform::testing::Haptics::shared().clear();
        window = alloc<UIWindow>();
        window->init();
        window->makeKeyAndVisible();
        home = alloc<UIViewController>();
        home->init();
        home->setTitle("首页");
        nav = alloc<UINavigationController>();
        nav->initWithRootViewController(home);
        window->setRootViewController(nav);
        finger = std::make_unique<platform::Automation>(
            window, [](double s) { platform::testing::advance(s); });
        page = alloc<ZVAppletsWebVc>();
        page->init();
        settle();
    }
    // The avatar's load ends before the test does, so it never reaches into
    // the next test.
    void TearDown() override { platform::testing::runUntilIdle(); }
    void settle(double seconds = 1) {
        platform::testing::advance(seconds);
        window->layoutIfNeeded();
    }
    // Pushes the page the way the applet list does; the page attaches the
    // bubble as it appears.
    void openPage() {
        nav->pushViewController(page, true);
        settle();
        page->view()->setBackgroundColor(UIColor(0.2, 0.5, 0.9, 1));
    }
    Ref<XWFloatingWindowView> bubble() const { return XWFloatingWindowView::sharedBubble(); }
    Ref<XWFloatingWindowContentView> corner() const { return XWFloatingWindowView::sharedCorner(); }
    CGPoint bubbleCentre() const { return bubble()->center(); }
    void tapBubble() {
        finger->tap(bubbleCentre());
        settle();
    }
    // Touches the bubble at its centre and moves the finger through
    // `points` (window coordinates) without lifting.
    void dragBubbleThrough(const std::vector<CGPoint>& points) {
        finger->touchDown(bubbleCentre());
        for (const CGPoint& p : points) finger->touchMove(p);
    }
    CGFloat scaled(CGFloat n) const {
        return n * UIScreen::mainScreen()->bounds().size.width / 375;
    }
    CGSize screenSize() const { return UIScreen::mainScreen()->bounds().size; }

    platform::testing::HttpFixture files;
    Ref<UIWindow> window;
    Ref<UIViewController> home;
    Ref<UINavigationController> nav;
    Ref<ZVAppletsWebVc> page;
    std::unique_ptr<platform::Automation> finger;
};

}  // namespace floatingtest
