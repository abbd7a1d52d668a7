#pragma once
// The application delegate: runs the launch steps, owns the main window,
// knows whether the device is online, plays the new-message prompt and
// brings back the login screen when a request reports a token failure.
// The process entry sets one instance as the shared application's delegate
// and calls didFinishLaunchingWithOptions.
#include <optional>

#include "UIKit/UIApplication.h"
#include "UIKit/UIResponder.h"

class UIWindow;

// Posted on every reachability report with {"network": bool} as object.
inline constexpr const char* kNetworkHaveChanged = "networkHaveChanged";

class AppDelegate : public UIResponder, public UIApplicationDelegate {
    PF_CLASS(AppDelegate, UIResponder)
  public:
    // No prompt within this many seconds of the last one (or of launch).
    static constexpr double kVoiceInterval = 2.0;
    static constexpr const char* kDatabaseName = "RXMSG_Dir";

    // The shared application's delegate when it is an AppDelegate.
    static Ref<AppDelegate> theDelegate();

    bool didFinishLaunchingWithOptions(UIApplication& application,
                                       const JsonValue& launchOptions) override;
    // True for a file URL, false for any other; nothing else is done.
    std::optional<bool> openURL(UIApplication& application, const NSURL& url,
                                const JsonValue& options) override;

    Ref<UIWindow> window() const override { return window_; }
    void setWindow(Ref<UIWindow> window) { window_ = std::move(window); }
    // The online flag kept where the screens read it (ZVAppHooks).
    bool haveInternet() const;
    void setHaveInternet(bool online);

    // Launch steps, in the order the launch runs them.
    void checkNetwork();
    void creatWindowRootVc();
    void setKeyBoard();
    void cofigSQL();

    // The new-message prompt (on "kVoicePlay").
    void voicePaly();
    // The token-failure handler (on "kTokenFailureNotice"); callable from
    // any thread, works on the main one.
    void reloginAction();
    // Empties the in-memory conversation list and closes the socket.
    void clearSql();

  private:
    Ref<UIWindow> window_;
    // Monotonic time of the last prompt (launch counts as one), in ns.
    int64_t lastVoiceNs_ = 0;
};
