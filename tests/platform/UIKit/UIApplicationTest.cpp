/*
 * Checks the screen, the windows, the application object and the pasteboard on a simulated device
 * whose screen and application state the tests change through platform::testing. The tests with
 * several cases walk a table, bring the device into the state of a row and compare what UIKit then
 * reports. For state changes, the delegate and the notification observers write to one shared
 * list, so the order between the two can be compared as well as the order within each. An openURL
 * answer is queued, so that test has to call runUntilIdle before it can read it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIScreen.h"
#include "UIKitTestSupport.h"

namespace {

using namespace uikittest;
using platform::ScreenPreset;

class UIApplicationTest : public UIKitTest {};

TEST_F(UIApplicationTest, ScreenPresetsGiveSizeScaleAndInsets) {
    struct Case {
        // A reference, not a copy: the screenPresetNamed check at the end of the loop compares
        // addresses, and a copied preset would have a different one.
        const ScreenPreset& preset;
        CGSize points;
        CGFloat scale;
        // Points times scale: 375x812 at 3 gives 1125x2436.
        CGSize pixels;
        CGFloat statusBar;
        // In the order top, left, bottom, right. The top inset equals the status bar height in
        // each row; 34 is a bottom inset.
        UIEdgeInsets safeArea;
    } cases[] = {
        {platform::Screen375x667, {375, 667}, 2, {750, 1334}, 20, {20, 0, 0, 0}},
        {platform::Screen375x812, {375, 812}, 3, {1125, 2436}, 44, {44, 0, 34, 0}},
        {platform::Screen414x896, {414, 896}, 2, {828, 1792}, 44, {44, 0, 34, 0}},
        {platform::Screen414x896x3, {414, 896}, 3, {1242, 2688}, 44, {44, 0, 34, 0}},
        {platform::Screen414x736, {414, 736}, 3, {1242, 2208}, 20, {20, 0, 0, 0}},
    };
    // Has to come before the loop, whose first setScreen call replaces the default.
    EXPECT_EQ(platform::currentScreenPreset(), platform::Screen375x667) << "the default";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset.name));
        platform::testing::setScreen(c.preset);
        auto screen = UIScreen::mainScreen();
        EXPECT_EQ(screen->bounds(), CGRectMake(0, 0, c.points.width, c.points.height));
        EXPECT_EQ(screen->scale(), c.scale);
        EXPECT_EQ(screen->nativeScale(), c.scale);
        EXPECT_EQ(screen->currentMode().size, c.pixels);
        EXPECT_EQ(UIApplication::sharedApplication()->statusBarFrame(),
                  CGRectMake(0, 0, c.points.width, c.statusBar));
        // Made after setScreen and without a frame, so its size and insets have to come from the
        // screen now in place.
        auto w = alloc<UIWindow>();
        w->init();
        EXPECT_EQ(w->frame(), screen->bounds());
        EXPECT_EQ(w->safeAreaInsets(), c.safeArea);
        EXPECT_EQ(platform::detail::imageContextScreenScale(), c.scale);
        EXPECT_EQ(platform::screenPresetNamed(c.preset.name), &c.preset);
    }
    // An unknown name gives null, not a fallback to the default preset.
    EXPECT_EQ(platform::screenPresetNamed("320x480"), nullptr);
}

TEST_F(UIApplicationTest, WindowsKeepCreationOrderWhileTheKeyWindowMoves) {
    auto app = UIApplication::sharedApplication();
    // Outlives the inner scope without owning the window. Once the local references are gone, only
    // another owner can keep it from expiring.
    Weak<UIWindow> firstWeak;
    {
        auto first = makeWindow(CGRectMake(0, 0, 10, 10), "first");
        auto second = makeWindow(CGRectMake(0, 0, 10, 10), "second");
        firstWeak = first;
        // Creating a window makes it neither key nor visible; the first window is still hidden a
        // few lines down, after the second has been shown.
        EXPECT_EQ(app->keyWindow(), nullptr);
        second->makeKeyAndVisible();
        EXPECT_TRUE(second->isKeyWindow());
        EXPECT_FALSE(second->isHidden());
        EXPECT_TRUE(first->isHidden());
        first->makeKeyWindow();
        EXPECT_TRUE(first->isKeyWindow());
        EXPECT_FALSE(second->isKeyWindow());
        // Leaves the key window different from the first one created. The key moved second, first,
        // second, yet windows() must still list first, then second.
        second->makeKeyWindow();
    }
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(app->windows().size(), 2u);
    EXPECT_FALSE(firstWeak.expired()) << "the application keeps its windows";
    EXPECT_EQ(app->windows()[0]->accessibilityIdentifier(), "first");
    EXPECT_EQ(app->keyWindow()->accessibilityIdentifier(), "second");
}

// Writes each call as its name and the numeric application state at that moment. The list is
// borrowed: log must be set before the first callback, which dereferences it unchecked.
class Delegate : public UIApplicationDelegate {
  public:
    std::vector<std::string>* log = nullptr;
    void applicationWillResignActive(UIApplication& app) override { add("willResignActive", app); }
    void applicationDidEnterBackground(UIApplication& app) override {
        add("didEnterBackground", app);
    }
    void applicationWillEnterForeground(UIApplication& app) override {
        add("willEnterForeground", app);
    }
    void applicationDidBecomeActive(UIApplication& app) override { add("didBecomeActive", app); }

  private:
    void add(const std::string& what, UIApplication& app) {
        log->push_back(what + "@" + std::to_string(static_cast<int>(app.applicationState())));
    }
};

TEST_F(UIApplicationTest, StateChangesCallTheDelegateThenPostInOrder) {
    using S = UIApplicationState;
    // The number after @ shows when the state flips: 0 is Active, 2 is Background. On the way out,
    // willResignActive still sees 0 and didEnterBackground already sees 2; on the way back,
    // willEnterForeground still sees 2 and didBecomeActive sees 0.
    struct Case {
        const char* name;
        S from, to;
        std::vector<std::string> events;  // "<what>@<state during the call>"
    } cases[] = {
        {"to the background",
         S::Active,
         S::Background,
         {"willResignActive@0", "note:UIApplicationWillResignActiveNotification@0",
          "didEnterBackground@2", "note:UIApplicationDidEnterBackgroundNotification@2"}},
        {"back to the foreground",
         S::Background,
         S::Active,
         {"willEnterForeground@2", "note:UIApplicationWillEnterForegroundNotification@2",
          "didBecomeActive@0", "note:UIApplicationDidBecomeActiveNotification@0"}},
        {"an interruption",
         S::Active,
         S::Inactive,
         {"willResignActive@0", "note:UIApplicationWillResignActiveNotification@0"}},
        {"after an interruption",
         S::Inactive,
         S::Active,
         {"didBecomeActive@0", "note:UIApplicationDidBecomeActiveNotification@0"}},
        {"no change", S::Active, S::Active, {}},
    };
    auto app = UIApplication::sharedApplication();
    auto delegate = std::make_shared<Delegate>();
    std::vector<std::string> log;
    delegate->log = &log;
    app->setDelegate(delegate);
    std::vector<NotificationToken> tokens;
    for (const char* name :
         {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
          UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}) {
        // The observers share the delegate's list, which is what proves that each delegate call
        // comes before its notification.
        tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [&log, app](const NSNotification& n) {
                EXPECT_EQ(n.objectRef(), app);
                log.push_back("note:" + n.name + "@" +
                              std::to_string(static_cast<int>(app->applicationState())));
            }));
    }
    EXPECT_EQ(app->applicationState(), S::Active);
    for (const auto& c : cases) {
        // Moving to the starting state may itself log events, so the list is cleared after it. As
        // the rows stand, each starts where the one before ended; setting the state anyway lets a
        // row be moved or added alone.
        platform::testing::setApplicationState(c.from);
        log.clear();
        platform::testing::setApplicationState(c.to);
        EXPECT_EQ(log, c.events) << c.name;
        EXPECT_EQ(app->applicationState(), c.to) << c.name;
    }
}

TEST_F(UIApplicationTest, OpenURLIsRecordedAndAnswersOnTheMainQueue) {
    auto app = UIApplication::sharedApplication();
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {"http://example.com", true},
        {UIApplicationOpenSettingsURLString, true},
        {"weixin://dl/business", false},
        {"tel:10086", false},
    };
    std::vector<std::string> urls;
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(app->canOpenURL(*url), c.opens) << c.url;
        // Optional, to tell "not answered yet" from "answered false".
        std::optional<bool> answer;
        app->openURL(*url, JsonValue::object(), [&answer](bool ok) { answer = ok; });
        EXPECT_FALSE(answer.has_value()) << "never inline";
        // Must run within this iteration: the callback writes to answer by reference, and answer
        // is gone at the end of the loop body.
        platform::testing::runUntilIdle();
        EXPECT_EQ(answer, c.opens) << c.url;
        // Refused URLs are expected in the record too, in call order.
        urls.push_back(c.url);
    }
    EXPECT_TRUE(app->openURL(*NSURL::URLWithString("https://x.test")));
    urls.push_back("https://x.test");
    EXPECT_EQ(platform::testing::openedURLs(), urls);
}

TEST_F(UIApplicationTest, StatusBarBadgeAndPasteboardAreStored) {
    auto app = UIApplication::sharedApplication();
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    app->setStatusBarStyle(UIStatusBarStyle::LightContent, true);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::LightContent);
    app->setStatusBarHidden(true);
    // A hidden status bar has an empty frame, not just an invisible one.
    EXPECT_EQ(app->statusBarFrame(), CGRectZero);
    app->setApplicationIconBadgeNumber(12);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 12);

    auto board = UIPasteboard::generalPasteboard();
    // Nothing set reads as no value, which differs from an empty string; setting nullopt below
    // returns to this state.
    EXPECT_FALSE(board->string().has_value());
    board->setString("复制的文字");
    EXPECT_EQ(board->string(), "复制的文字");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "复制的文字") << "one pasteboard";
    board->setString(std::nullopt);
    EXPECT_FALSE(board->string().has_value());
}

}  // namespace
