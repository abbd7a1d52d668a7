#pragma once
// The application: its delegate, its windows (kept alive here, in creation
// order), the key window, the state (foreground, background), the status
// bar, the badge number and opening URLs (recorded, never leaving the
// process). After every run-loop turn the windows are laid out, top-down.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIResponder.h"

class UIApplication;
class UIWindow;
class UIEvent;

// How UIApplication::snapshotPNG draws the screen.
struct UISnapshotOptions {
    // Pixels per point; empty: the screen's scale.
    std::optional<CGFloat> scale;
};

namespace platform::detail {
// Writes the screen (every visible window) as a PNG. The renderer sits above
// this library and installs it; until then UIApplication::snapshotPNG fails.
using ApplicationSnapshotHook = bool (*)(const std::string& path, const UISnapshotOptions& options);
void setApplicationSnapshotHook(ApplicationSnapshotHook hook);
ApplicationSnapshotHook applicationSnapshotHook();
}  // namespace platform::detail

enum class UIApplicationState : int64_t { Active = 0, Inactive = 1, Background = 2 };
enum class UIStatusBarStyle : int64_t { Default = 0, LightContent = 1, DarkContent = 3 };
enum class UIInterfaceOrientation : int64_t {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 3,
};

inline constexpr const char* UIApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
// Opens the app's page of the system settings.
inline constexpr const char* UIApplicationOpenSettingsURLString = "app-settings:";

namespace platform::testing {
void setApplicationState(UIApplicationState state);
}

// What the application tells its delegate. Every method is optional.
class UIApplicationDelegate {
  public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions(UIApplication& application,
                                               const JsonValue& launchOptions) {
        return true;
    }
    virtual void applicationWillResignActive(UIApplication& application) {}
    virtual void applicationDidEnterBackground(UIApplication& application) {}
    virtual void applicationWillEnterForeground(UIApplication& application) {}
    virtual void applicationDidBecomeActive(UIApplication& application) {}
    // Empty: the delegate does not handle URLs.
    virtual std::optional<bool> openURL(UIApplication& application, const NSURL& url,
                                        const JsonValue& options) {
        return std::nullopt;
    }
    virtual Ref<UIWindow> window() const { return nullptr; }
};

class UIApplication : public UIResponder {
    PF_CLASS(UIApplication, UIResponder)
  public:
    UIApplication() = default;
    ~UIApplication() override;

    // Made on first use; the test harness drops it (and its windows)
    // between tests.
    static Ref<UIApplication> sharedApplication();
    // The application if it was made, without making it.
    static Ref<UIApplication> existingApplication();

    // Held strongly: the delegate lives as long as the application.
    const Ref<UIApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(Ref<UIApplicationDelegate> delegate);

    // Every initialised window, first made first.
    const std::vector<Ref<UIWindow>>& windows() const { return windows_; }
    Ref<UIWindow> keyWindow() const { return keyWindow_.lock(); }

    // Active unless a test or the app's life cycle says otherwise.
    UIApplicationState applicationState() const { return state_; }

    // (0, 0, screen width, status-bar height), or zero while hidden.
    CGRect statusBarFrame() const;
    UIInterfaceOrientation statusBarOrientation() const { return UIInterfaceOrientation::Portrait; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden);

    int64_t applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int64_t number);

    // http, https and the settings URL; nothing else is installed.
    bool canOpenURL(const NSURL& url) const;
    // Records the URL (nothing leaves the process) and answers, on the main
    // queue, whether it could be opened.
    void openURL(const NSURL& url, const JsonValue& options,
                 std::function<void(bool success)> completion);
    // The older synchronous form.
    bool openURL(const NSURL& url);

    // Hands each touch of the event to its window. nullptr does nothing.
    void sendEvent(UIEvent* event);

    // The commit-phase layout: layoutIfNeeded over the windows, in order.
    void layoutWindows();

    // Writes the screen with every visible window, laid out, as a PNG (the
    // folder must exist). False, with an error logged, when the renderer is
    // not installed; false when the file cannot be written.
    [[nodiscard]] bool snapshotPNG(const std::string& path, const UISnapshotOptions& options = {});

    // Used by UIWindow.
    void addWindow(const Ref<UIWindow>& window);
    void setKeyWindow(const Ref<UIWindow>& window);

  private:
    friend void platform::testing::setApplicationState(UIApplicationState state);
    void moveToState(UIApplicationState state);
    void post(const char* name);

    Ref<UIApplicationDelegate> delegate_;
    std::vector<Ref<UIWindow>> windows_;
    Weak<UIWindow> keyWindow_;
    UIApplicationState state_ = UIApplicationState::Active;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyle::Default;
    bool statusBarHidden_ = false;
    int64_t badgeNumber_ = 0;
};

namespace platform::testing {
// Moves the application to `state` the way the system would, step by step:
// each step calls the delegate, then posts its notification (will resign
// active, did enter background, will enter foreground, did become active).
void setApplicationState(UIApplicationState state);
// Every URL passed to openURL since the test began, oldest first.
std::vector<std::string> openedURLs();
}  // namespace platform::testing
